#include "cadsim/lisp/Value.h"

#include <new>

namespace cadsim::lisp {

namespace {

// Cells alive at once; a program that grows its data without end fails here instead of exhausting memory.
constexpr int64_t kMaxLiveCells = 1'000'000;
constexpr size_t kCellsPerChunk = 4096;
// Work in 1/64 of a step: a character copied is one, a cell made or a list element walked four.
constexpr int64_t kWorkPerStep = 64;
constexpr int64_t kCellWork = 4;

union Slot {
    Slot* next;
    alignas(Cell) unsigned char bytes[sizeof(Cell)];
};

// The cells of one thread: chunks carved into slots, a free list of returned slots, and the cells
// whose last handle went while another was being freed (freed in turn, so nothing recurses).
struct Pool {
    std::vector<std::unique_ptr<Slot[]>> chunks;
    Slot* free = nullptr;
    size_t carved = kCellsPerChunk; // slots handed out of the newest chunk
    int64_t live = 0;
    int64_t work = 0;
    std::vector<Cell*> dying;
    bool draining = false;

    ~Pool()
    {
        // Cells still held elsewhere (a leak of their owner) keep their memory.
        if (live != 0)
            for (std::unique_ptr<Slot[]>& c : chunks)
                (void)c.release();
    }

    void* Take()
    {
        if (free) {
            Slot* s = free;
            free = s->next;
            return s;
        }
        if (carved == kCellsPerChunk) {
            chunks.push_back(std::make_unique<Slot[]>(kCellsPerChunk));
            carved = 0;
        }
        return &chunks.back()[carved++];
    }

    void Give(Cell* c) noexcept
    {
        c->~Cell();
        Slot* s = reinterpret_cast<Slot*>(c);
        s->next = free;
        free = s;
        --live;
    }
};

thread_local Pool tPool;

// Drops a handle's reference; a cell that loses its last one waits in `dying`.
inline void Let(Pool& pool, Value& v)
{
    Cell* c = v.release();
    if (c && --c->refs == 0)
        pool.dying.push_back(c);
}

} // namespace

void FreeCell(Cell* cell) noexcept
{
    Pool& pool = tPool;
    if (pool.draining) {
        pool.dying.push_back(cell);
        return;
    }
    pool.draining = true;
    Cell* c = cell;
    while (true) {
        Let(pool, c->car);
        Cell* next = c->cdr.release(); // a list's tail is followed here, not stacked
        pool.Give(c);
        if (next && --next->refs == 0) {
            c = next;
            continue;
        }
        if (pool.dying.empty())
            break;
        c = pool.dying.back();
        pool.dying.pop_back();
    }
    pool.draining = false;
}

Value NewCell(Type t)
{
    Pool& pool = tPool;
    if (pool.live >= kMaxLiveCells)
        throw LispError{QStringLiteral("insufficient memory")};
    Cell* c = new (pool.Take()) Cell(t);
    ++pool.live;
    pool.work += kCellWork;
    return Value::Adopt(c);
}

int64_t WorkDone()
{
    return tPool.work / kWorkPerStep;
}

Value MakeInt(int32_t v)
{
    Value c = NewCell(Type::Int);
    c->i = v;
    return c;
}

Value MakeReal(double v)
{
    Value c = NewCell(Type::Real);
    c->r = v;
    return c;
}

Value MakeStr(QString s)
{
    Value c = NewCell(Type::Str);
    tPool.work += s.size();
    c->s = std::move(s);
    return c;
}

Value Cons(Value car, Value cdr)
{
    Value c = NewCell(Type::Cons);
    c->car = std::move(car);
    c->cdr = std::move(cdr);
    return c;
}

Value MakeEname(int serial, int index)
{
    Value c = NewCell(Type::Ename);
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
    for (const Cell* p = list.get(); p && p->type == Type::Cons; p = p->cdr.get())
        out.push_back(p->car);
    tPool.work += kCellWork * static_cast<int64_t>(out.size());
    return out;
}

int64_t LengthOf(const Value& list)
{
    int64_t n = 0;
    for (const Cell* p = list.get(); p && p->type == Type::Cons; p = p->cdr.get())
        ++n;
    tPool.work += kCellWork * n;
    return n;
}

} // namespace cadsim::lisp
