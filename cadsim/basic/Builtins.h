// The language's own functions and operators, shared by the compiler and the interpreter.
#pragma once

namespace cadsim::basic {

enum class Builtin {
    Str, Trim, LTrim, RTrim, LBound, UBound, Sgn, Atn, Int, Fix, Abs, Sqr, Sin, Cos, Tan, Exp, Log, Len, Left,
    Right, Mid, UCase, LCase, Chr, Asc, Val, CInt, CLng, CDbl, CStr, FileExists, Space, Count
};

enum class Op { Add, Sub, Mul, Div, IntDiv, Pow, Mod, Concat, Eq, Ne, Lt, Gt, Le, Ge, And, Or, Xor, Not, Neg };

} // namespace cadsim::basic
