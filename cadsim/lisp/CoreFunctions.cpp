// Lists, comparison, numbers and strings.
#include "cadsim/lisp/Interpreter.h"
#include "cadsim/lisp/Printer.h"

namespace cadsim::lisp {

namespace {

// The longest string a program may build (a runaway strcat stops here).
constexpr qsizetype kMaxStringLength = 4 * 1024 * 1024;

// nil has nil as its car, which lets chains such as caddr run off the end of a short list quietly.
// Any other value that is not a cons is an error.
Value CarOf(Interpreter& in, const Value& v)
{
    if (!v)
        return nullptr;
    if (v->type != Type::Cons)
        in.BadType("consp", v);
    return v->car;
}

Value CdrOf(Interpreter& in, const Value& v)
{
    if (!v)
        return nullptr;
    if (v->type != Type::Cons)
        in.BadType("consp", v);
    return v->cdr;
}

// c[ad]+r, applied right to left.
template<char... Path> Value CxR(Interpreter& in, Args& a)
{
    Value v = a[0];
    constexpr char path[] = {Path...};
    // Path holds the letters between c and r as written, so the walk starts at the last one. caddr
    // is {a, d, d}: on (1 2 3) it takes cdr, cdr, then car, and gives 3.
    for (int k = static_cast<int>(sizeof path) - 1; k >= 0; --k)
        v = path[k] == 'a' ? CarOf(in, v) : CdrOf(in, v);
    return v;
}

Value Nth(Interpreter& in, Args& a)
{
    const int32_t n = IntArg(in, a[0]);
    if (!IsList(a[1]))
        in.BadType("consp", a[1]);
    if (n < 0)
        return nullptr;
    Value p = a[1];
    // Stops at the first value that is not a cons, so an index past the end gives nil. For n = 1
    // on (7 8) it steps once and returns 8.
    for (int32_t k = 0; k < n && Is(p, Type::Cons); ++k)
        p = p->cdr;
    return Is(p, Type::Cons) ? p->car : nullptr;
}

Value List(Interpreter&, Args& a)
{
    return ListOf(a);
}

Value ConsFn(Interpreter&, Args& a)
{
    return Cons(a[0], a[1]);
}

Value Append(Interpreter& in, Args& a)
{
    if (a.empty())
        return nullptr;
    for (const Value& v : a)
        if (!IsList(v))
            in.BadType("listp", v);
    // The last argument becomes the tail of the result without being copied. Earlier lists are
    // consed on from last to first, each backwards, which keeps their order: for (1 2) and (3) it
    // starts from (3), then puts 2 and then 1 in front.
    Value result = a.back();
    // The test comes before the decrement, so the unsigned k runs from size - 2 down to 0, and a
    // single argument skips the body.
    for (size_t k = a.size() - 1; k-- > 0;) {
        std::vector<Value> items = ItemsOf(a[k]);
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            result = Cons(*it, std::move(result));
    }
    return result;
}

Value Reverse(Interpreter& in, Args& a)
{
    if (!IsList(a[0]))
        in.BadType("listp", a[0]);
    Value out;
    for (Value p = a[0]; Is(p, Type::Cons); p = p->cdr)
        out = Cons(p->car, std::move(out));
    return out;
}

} // namespace

// Compares by content: numbers by value, so 1 equals 1.0, and lists cell by cell. It loops along
// the cdr and recurses only for a car and the final tail, so a long flat list does not use up
// depth.
bool Equal(const Value& x, const Value& y, int depth)
{
    if (x == y)
        return true;
    // The depth limit makes extremely nested lists count as unequal instead of exhausting the
    // stack.
    if (!x || !y || depth > 1000)
        return false;
    if (IsNumber(x) && IsNumber(y))
        return NumberOf(x) == NumberOf(y);
    if (x->type != y->type)
        return false;
    switch (x->type) {
    case Type::Str: return x->s == y->s;
    case Type::Ename: return x->i == y->i && x->j == y->j;
    case Type::Cons: {
        Value p = x, q = y;
        while (Is(p, Type::Cons) && Is(q, Type::Cons)) {
            if (!Equal(p->car, q->car, depth + 1))
                return false;
            p = p->cdr;
            q = q->cdr;
        }
        // At least one side is no longer a cons here. Two nil ends are equal; (1 2) against (1 2
        // 3) leaves nil against (3), which is not; dotted tails are compared by value.
        return Equal(p, q, depth + 1);
    }
    // The remaining types are equal only as the same cell, which the first test has already
    // settled.
    default: return false;
    }
}

namespace {

Value Assoc(Interpreter& in, Args& a)
{
    if (!IsList(a[1]))
        in.BadType("listp", a[1]);
    for (Value p = a[1]; Is(p, Type::Cons); p = p->cdr) {
        const Value& item = p->car;
        // Items that are not pairs are skipped. The key goes through Equal, so 1 finds (1.0 . x),
        // and the list's own pair is returned, not a copy.
        if (Is(item, Type::Cons) && Equal(item->car, a[0]))
            return item;
    }
    return nullptr;
}

Value Listp(Interpreter& in, Args& a)
{
    return in.Truth(IsList(a[0]));
}

Value Mapcar(Interpreter& in, Args& a)
{
    std::vector<Value> lists(a.begin() + 1, a.end());
    for (const Value& l : lists)
        if (!IsList(l))
            in.BadType("listp", l);
    std::vector<Value> out;
    while (true) {
        Args call;
        for (Value& l : lists) {
            // The shortest list ends the mapping, and arguments gathered for the unfinished round
            // are dropped: mapping list over (1 2 3) and (4 5) gives ((1 4) (2 5)). This is the
            // loop's only normal exit, so it relies on at least one list being passed.
            if (!Is(l, Type::Cons))
                return ListOf(out);
            call.push_back(l->car);
            l = l->cdr;
        }
        out.push_back(in.Apply(a[0], call));
    }
}

Value TypeFn(Interpreter& in, Args& a)
{
    return a[0] ? in.TypeSymbol(a[0]->type) : nullptr;
}

// Stricter than Equal: numbers must also share a type, so 1 and 1.0 differ, and strings or lists
// match only as the same cell.
bool Same(const Value& x, const Value& y)
{
    if (x == y)
        return true;
    if (!x || !y || x->type != y->type)
        return false;
    switch (x->type) {
    case Type::Int: return x->i == y->i;
    case Type::Real: return x->r == y->r;
    case Type::Ename: return x->i == y->i && x->j == y->j;
    default: return false;
    }
}

Value Eq(Interpreter& in, Args& a)
{
    return in.Truth(Same(a[0], a[1]));
}

Value NumEq(Interpreter& in, Args& a)
{
    // Each later argument is compared with the first, not with its neighbour, and a lone argument
    // is true. Mixed kinds, such as a string and a number, go to Same and give nil rather than an
    // error.
    for (size_t k = 1; k < a.size(); ++k) {
        const Value& x = a[0];
        const Value& y = a[k];
        bool equal = false;
        if (IsNumber(x) && IsNumber(y))
            equal = NumberOf(x) == NumberOf(y);
        else if (Is(x, Type::Str) && Is(y, Type::Str))
            equal = x->s == y->s;
        else
            equal = Same(x, y);
        if (!equal)
            return nullptr;
    }
    return in.T();
}

Value Less(Interpreter& in, Args& a)
{
    bool ok = true;
    // Compares neighbours, so (< 1 3 2) fails on 3 and 2. Once ok is false, the && skips the
    // number checks of later pairs.
    for (size_t k = 0; k + 1 < a.size(); ++k) {
        const Value& x = a[k];
        const Value& y = a[k + 1];
        if (Is(x, Type::Str) && Is(y, Type::Str)) {
            ok = ok && x->s < y->s;
            continue;
        }
        ok = ok && NumberArg(in, x) < NumberArg(in, y);
    }
    // A single argument forms no pair, so this call is there for its type check alone.
    if (a.size() == 1)
        NumberArg(in, a[0]);
    return in.Truth(ok);
}

Value OnePlus(Interpreter& in, Args& a)
{
    // Adding as unsigned makes the largest integer wrap, 2147483647 to -2147483648, where signed
    // addition would be undefined. A real, or any other argument, goes through NumberArg below.
    if (Is(a[0], Type::Int))
        return MakeInt(static_cast<int32_t>(static_cast<uint32_t>(a[0]->i) + 1U));
    return MakeReal(NumberArg(in, a[0]) + 1.0);
}

Value Strcat(Interpreter& in, Args& a)
{
    QString out;
    for (const Value& v : a) {
        out += StringArg(in, v);
        // Checked after each piece, so a runaway string stops at the argument that crosses the
        // limit; exactly the limit is still allowed.
        if (out.size() > kMaxStringLength)
            in.Fail(QStringLiteral("insufficient memory"));
    }
    return MakeStr(out);
}

int IntVariable(Interpreter& in, const QString& name, int fallback)
{
    const std::optional<Variant> v = in.sim().drawing.Variable(name);
    if (!v || !v->isNumeric())
        return fallback;
    return v->toInt32();
}

Value Rtos(Interpreter& in, Args& a)
{
    const double v = NumberArg(in, a[0]);
    // The mode is checked for its type only; the result is decimal whatever its value.
    if (a.size() > 1 && a[1])
        IntArg(in, a[1]);
    static const QString luprec = QStringLiteral("LUPREC"), dimzin = QStringLiteral("DIMZIN");
    // A nil precision counts as absent: LUPREC then decides, and 4 applies if that variable is
    // missing or not numeric.
    const int decimals = a.size() > 2 && a[2] ? IntArg(in, a[2]) : IntVariable(in, luprec, 4);
    if (decimals < 0)
        in.Fail(QStringLiteral("bad argument value: ") + PrintValue(a[2], PrintStyle::Prin1));
    return MakeStr(RtosDecimal(v, decimals, IntVariable(in, dimzin, 0)));
}

Value Strcase(Interpreter& in, Args& a)
{
    const QString& s = StringArg(in, a[0]);
    return MakeStr(a.size() > 1 && a[1] ? s.toLower() : s.toUpper());
}

} // namespace

void DefineCoreFunctions(Interpreter& in)
{
    // The handlers lean on the lower counts given here: NumEq and Less read a[0] unchecked and
    // Mapcar needs one list. Optional arguments are tested through a.size() instead.
    in.Define("car", CxR<'a'>, 1, 1);
    in.Define("cdr", CxR<'d'>, 1, 1);
    in.Define("cadr", CxR<'a', 'd'>, 1, 1);
    in.Define("caddr", CxR<'a', 'd', 'd'>, 1, 1);
    in.Define("cadddr", CxR<'a', 'd', 'd', 'd'>, 1, 1);
    in.Define("caadr", CxR<'a', 'a', 'd'>, 1, 1);
    in.Define("cdadr", CxR<'d', 'a', 'd'>, 1, 1);
    in.Define("cdar", CxR<'d', 'a'>, 1, 1);
    in.Define("cddr", CxR<'d', 'd'>, 1, 1);
    in.Define("nth", Nth, 2, 2);
    in.Define("list", List, 0, -1);
    in.Define("cons", ConsFn, 2, 2);
    in.Define("append", Append, 0, -1);
    in.Define("reverse", Reverse, 1, 1);
    in.Define("assoc", Assoc, 2, 2);
    in.Define("listp", Listp, 1, 1);
    in.Define("mapcar", Mapcar, 2, -1);
    in.Define("type", TypeFn, 1, 1);
    in.Define("eq", Eq, 2, 2);
    in.Define("=", NumEq, 1, -1);
    in.Define("<", Less, 1, -1);
    in.Define("1+", OnePlus, 1, 1);
    in.Define("strcat", Strcat, 0, -1);
    in.Define("rtos", Rtos, 1, 3);
    in.Define("strcase", Strcase, 1, 2);
}

} // namespace cadsim::lisp
