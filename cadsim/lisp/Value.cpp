#include "cadsim/lisp/Value.h"

namespace cadsim::lisp {

namespace {

// Cells whose last owner went away while another cell was being destroyed; freed one at a time, so a
// long or deeply nested list never recurses through the destructors.
thread_local std::vector<Value> tGraveyard;
thread_local bool tDraining = false;

// Cells alive at once; a program that grows its data without end fails here instead of exhausting memory.
constexpr int64_t kMaxLiveCells = 1'000'000;
thread_local int64_t tLive = 0;

void Bury(Value& v)
{
    if (v && v.use_count() == 1)
        tGraveyard.push_back(std::move(v));
}

} // namespace

Cell::Cell(Type t) : type(t)
{
    if (++tLive > kMaxLiveCells) {
        --tLive;
        throw LispError{QStringLiteral("insufficient memory")};
    }
}

Cell::~Cell()
{
    --tLive;
    Bury(car);
    Bury(cdr);
    if (tDraining)
        return;
    tDraining = true;
    while (!tGraveyard.empty()) {
        Value next = std::move(tGraveyard.back());
        tGraveyard.pop_back();
        next.reset();
    }
    tDraining = false;
}

Value MakeInt(int32_t v)
{
    auto c = std::make_shared<Cell>(Type::Int);
    c->i = v;
    return c;
}

Value MakeReal(double v)
{
    auto c = std::make_shared<Cell>(Type::Real);
    c->r = v;
    return c;
}

Value MakeStr(QString s)
{
    auto c = std::make_shared<Cell>(Type::Str);
    c->s = std::move(s);
    return c;
}

Value Cons(Value car, Value cdr)
{
    auto c = std::make_shared<Cell>(Type::Cons);
    c->car = std::move(car);
    c->cdr = std::move(cdr);
    return c;
}

Value MakeEname(int serial, int index)
{
    auto c = std::make_shared<Cell>(Type::Ename);
    c->i = index;
    c->j = serial;
    return c;
}

Value ListOf(const std::vector<Value>& items)
{
    Value list;
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        list = Cons(*it, std::move(list));
    return list;
}

std::vector<Value> ItemsOf(const Value& list)
{
    std::vector<Value> out;
    for (Value p = list; Is(p, Type::Cons); p = p->cdr)
        out.push_back(p->car);
    return out;
}

int64_t LengthOf(const Value& list)
{
    int64_t n = 0;
    for (const Cell* p = list.get(); p && p->type == Type::Cons; p = p->cdr.get())
        ++n;
    return n;
}

} // namespace cadsim::lisp
