// A compiled MicroStation BASIC program: its procedures, module-level variables and statements, with
// every name resolved to a variable slot, constant, procedure, built-in or library object.
#pragma once

#include "cadsim/basic/Value.h"

#include <QString>
#include <map>
#include <memory>
#include <vector>

namespace cadsim::basic {

struct Proc;

struct Expr {
    enum class Kind { Const, Local, Global, Object, Call, Builtin, Member, Unary, Binary, Name };
    Kind kind = Kind::Const;
    int line = 0;
    Value constant;                     // Const
    int slot = -1;                      // Local, Global, Object (the library object's number)
    int id = -1;                        // Builtin: its number; Member: the member id; Unary/Binary: the operator
    Proc* proc = nullptr;               // Call
    QString name;                       // Name before resolution (lower case, without suffix)
    QChar suffix;
    std::vector<std::unique_ptr<Expr>> args;
    bool parens = false;                // written with an argument list in parentheses
    int height = 1;                     // of the expression's tree, bounded by the compiler
    std::unique_ptr<Expr> base;         // Member: the object; Unary: the operand; Binary: the left side
    std::unique_ptr<Expr> right;        // Binary
};
using ExprPtr = std::unique_ptr<Expr>;

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

struct CaseTest {
    int op = 0;      // 0: equal (or the range), else a comparison operator of "Is"
    ExprPtr value, upTo;
};

struct CaseBranch {
    std::vector<CaseTest> tests; // empty: Case Else
    Block body;
};

struct PrintItem {
    ExprPtr value; // may be empty: an empty item
    QChar separator; // ';' or ',' after it, null at the end
};

struct Stmt {
    enum class Kind { Nop, Assign, Call, If, For, Do, Select, Goto, Label, OnError, Open, Print, Write, Close, Exit, End };
    Kind kind = Kind::Nop;
    int line = 0;
    ExprPtr target, value;                                  // Assign; Call: value; For: target
    std::vector<std::pair<ExprPtr, Block>> branches;        // If: conditions and blocks
    Block otherwise;                                        // If: Else; For and Do: the body
    ExprPtr from, to, step;                                 // For
    ExprPtr condition; bool conditionFirst = true; bool until = false; // Do
    std::vector<CaseBranch> cases;                          // Select
    QString label;                                          // Goto, Label, OnError (empty: Resume Next, "0": GoTo 0)
    ExprPtr file;                                           // Open, Print, Write: the file number
    std::vector<ExprPtr> files;                             // Close: none means all
    int mode = 0;                                           // Open: 0 output, 1 append, 2 input; Exit: 0 For 1 Do 2 Sub/Function
    std::vector<PrintItem> items;                           // Print, Write
};

struct VarDecl {
    QString name;
    TypeSpec type;
    bool isArray = false;
    std::vector<std::pair<ExprPtr, ExprPtr>> bounds; // fixed arrays; empty bounds: dynamic
};

struct Param {
    QString name;
    TypeSpec type;
    bool byValue = false;
    bool isArray = false;
};

struct Proc {
    QString name; // as written
    bool isFunction = false;
    int line = 0;
    std::vector<Param> params;      // slots 0..n-1
    int resultSlot = -1;            // a function's own name
    std::vector<VarDecl> locals;    // every slot: parameters first
    Block body;
};

struct Program {
    int optionBase = 0;
    std::vector<VarDecl> globals;
    std::map<QString, std::unique_ptr<Proc>> procs; // by lower-case name
    Proc* main = nullptr;
};

// The compile error of the source, or the program; libraryObjects names the library's global objects
// (MbeState, MbeSession, ...) in the numbering that Expr::Object slots use.
struct CompileResult {
    std::unique_ptr<Program> program;
    int errorLine = 0;
    QString error;
};

} // namespace cadsim::basic
