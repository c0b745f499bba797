// AutoLISP's values: integers, reals, strings, symbols, lists, functions, entity names, selection sets,
// files and automation objects. nil is the empty pointer; symbols are interned and hold their value.
#pragma once

#include "platform/automation/Object.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace cadsim::lisp {

enum class Type : uint8_t { Int, Real, Str, Sym, Cons, Subr, Special, Usubr, Ename, PickSet, File, VlaObject };

struct Cell;
using Value = std::shared_ptr<Cell>; // nullptr is nil
using Args = std::vector<Value>;

class Interpreter;
using SubrFn = Value (*)(Interpreter&, Args&);
using SpecialFn = Value (*)(Interpreter&, const Value& form);

// An open file of `open`: its text is written, in Windows-1250, when it is closed (or the interpreter ends).
struct LispFile {
    QString path;
    QString text;
    bool append = false;
    bool open = true;
};

struct PickSet {
    int serial = 0;           // the document it belongs to
    std::vector<int> entities; // entity-table indexes
};

// An AutoLISP error: the message AutoCAD gives ("bad argument type: consp 1", "Function cancelled").
struct LispError {
    QString message;
};

struct Cell {
    explicit Cell(Type t);
    ~Cell();
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;

    Type type;
    int32_t i = 0;  // Int; Ename: entity-table index; Subr: the fewest arguments
    int32_t j = 0;  // Ename: document serial; Subr: the most arguments (-1 any)
    double r = 0;   // Real
    QString s;      // Str text, Sym and Subr name
    Value car, cdr; // Cons; Sym: car is the value; Usubr: car is (parameters . locals), cdr the body
    union {
        SubrFn subr = nullptr;
        SpecialFn special;
    };
    std::shared_ptr<void> ext; // File: LispFile; PickSet: PickSet; VlaObject: automation::Object

    LispFile* file() const { return type == Type::File ? static_cast<LispFile*>(ext.get()) : nullptr; }
    PickSet* pickset() const { return type == Type::PickSet ? static_cast<PickSet*>(ext.get()) : nullptr; }
    automation::ObjectPtr object() const
    {
        return type == Type::VlaObject ? std::static_pointer_cast<automation::Object>(ext) : nullptr;
    }
};

Value MakeInt(int32_t v);
Value MakeReal(double v);
Value MakeStr(QString s);
Value Cons(Value car, Value cdr);
Value MakeEname(int serial, int index);

inline bool Is(const Value& v, Type t) { return v && v->type == t; }
inline bool IsList(const Value& v) { return !v || v->type == Type::Cons; }
inline bool IsNumber(const Value& v) { return v && (v->type == Type::Int || v->type == Type::Real); }
inline double NumberOf(const Value& v) { return v->type == Type::Int ? v->i : v->r; }


// A list of the values in order; nil for none.
Value ListOf(const std::vector<Value>& items);
// The elements of a proper list (a dotted end is dropped).
std::vector<Value> ItemsOf(const Value& list);
int64_t LengthOf(const Value& list);

} // namespace cadsim::lisp
