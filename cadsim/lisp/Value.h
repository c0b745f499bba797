// AutoLISP's values: integers, reals, strings, symbols, lists, functions, entity names, selection sets,
// files and automation objects. nil is the empty handle; symbols are interned and hold their value.
//
// Cells are counted by the handles that point at them (one thread owns them, so the count is a plain
// integer) and come from a per-thread free list: making and dropping list cells is the interpreter's
// most frequent work.
#pragma once

#include "platform/automation/Object.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace cadsim::lisp {

enum class Type : uint8_t { Int, Real, Str, Sym, Cons, Subr, Special, Usubr, Ename, PickSet, File, VlaObject };

struct Cell;

// A counted handle to a cell; the empty handle is nil.
class Value {
public:
    constexpr Value() noexcept = default;
    constexpr Value(std::nullptr_t) noexcept {}
    Value(const Value& other) noexcept;
    Value(Value&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    ~Value();
    Value& operator=(const Value& other) noexcept
    {
        Value(other).Swap(*this);
        return *this;
    }
    Value& operator=(Value&& other) noexcept
    {
        Value(std::move(other)).Swap(*this);
        return *this;
    }
    Value& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }

    // A fresh cell's first handle.
    static Value Adopt(Cell* fresh) noexcept
    {
        Value v;
        v.p_ = fresh;
        return v;
    }
    Cell* get() const noexcept { return p_; }
    Cell* operator->() const noexcept { return p_; }
    Cell& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void reset() noexcept;
    // Gives up the handle without dropping the count; the caller owns that reference.
    Cell* release() noexcept
    {
        Cell* p = p_;
        p_ = nullptr;
        return p;
    }
    long use_count() const noexcept;
    void Swap(Value& other) noexcept
    {
        Cell* p = p_;
        p_ = other.p_;
        other.p_ = p;
    }

    friend bool operator==(const Value& a, const Value& b) noexcept { return a.p_ == b.p_; }
    friend bool operator==(const Value& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
    Cell* p_ = nullptr;
};

using Args = std::vector<Value>;

class Interpreter;
using SubrFn = Value (*)(Interpreter&, Args&);
using SpecialFn = Value (*)(Interpreter&, const Value& form);

// An open file of `open`: its text, in Windows-1250, is written when it is closed (or the interpreter ends).
struct LispFile {
    QString path;
    QByteArray bytes;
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
    explicit Cell(Type t) : type(t) {}
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;

    uint32_t refs = 1; // handles that point here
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

// Frees a cell whose last handle went away, and what only it held, without recursing through long or
// deeply nested lists.
void FreeCell(Cell* cell) noexcept;

inline Value::Value(const Value& other) noexcept : p_(other.p_)
{
    if (p_)
        ++p_->refs;
}

inline Value::~Value()
{
    if (p_ && --p_->refs == 0)
        FreeCell(p_);
}

inline void Value::reset() noexcept
{
    Cell* p = p_;
    p_ = nullptr;
    if (p && --p->refs == 0)
        FreeCell(p);
}

inline long Value::use_count() const noexcept
{
    return p_ ? static_cast<long>(p_->refs) : 0;
}

// A new cell of the type; "insufficient memory" (LispError) when a program holds too many at once.
Value NewCell(Type t);
Value MakeInt(int32_t v);
Value MakeReal(double v);
Value MakeStr(QString s);
Value Cons(Value car, Value cdr);
Value MakeEname(int serial, int index);

inline bool Is(const Value& v, Type t) { return v && v->type == t; }
inline bool IsList(const Value& v) { return !v || v->type == Type::Cons; }
inline bool IsNumber(const Value& v) { return v && (v->type == Type::Int || v->type == Type::Real); }
inline double NumberOf(const Value& v) { return v->type == Type::Int ? v->i : v->r; }


// The work done with this thread's values so far, in steps: a step for every 16 cells made or list
// elements walked and for every 64 characters of a string made. The interpreter charges it.
int64_t WorkDone();

// A list of the values in order; nil for none.
Value ListOf(const std::vector<Value>& items);
// The elements of a proper list (a dotted end is dropped).
std::vector<Value> ItemsOf(const Value& list);
int64_t LengthOf(const Value& list);

} // namespace cadsim::lisp
