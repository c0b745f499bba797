/*
 * Executes an already parsed program by walking its statement and expression trees. Run fills the
 * globals, calls the main procedure and turns whatever ends the run into a RunResult; below it
 * CallProc builds a Frame, ExecBlock and Exec run the statements, and Eval computes values, while
 * Ref finds the storage behind a name so that callees can write through their arguments. Jumps
 * travel upward as Flow values, script errors as exceptions that a block may handle, and exhausted
 * limits as separate types that no block catches. Frames, argument lists and output lines come
 * from stacks of reused objects, and open files stay in one map until they are closed.
 */
#include "cadsim/basic/Interpreter.h"

#include "cadsim/basic/Builtins.h"
#include "platform/os/TempFolder.h"
#include "platform/os/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <string>

namespace cadsim::basic {

namespace {

// An error with the line of the statement it happened in.
struct LocatedError {
    // Set where the error first leaves a block. Enclosing blocks and callers pass it on unchanged,
    // so the report names the innermost statement and not the call that led to it.
    int line;
    QString text;
};

// The limit types share no base with RuntimeError, and ExecBlock does not catch them, so a
// program's On Error cannot swallow them; they unwind straight to Run.
struct StepLimit {};
struct MemoryLimit {};
struct DepthLimit {
    int line;
};

// How a statement or block ended. Next goes on with the following statement; the others leave
// block after block until something takes them: a loop its own Exit, a block holding the label a
// Goto, CallProc the rest.
enum class Flow { Next, ExitFor, ExitDo, ExitProc, Goto, End };

// The first limit is for a single array, the second for the sum of all arrays of a run, so ten
// arrays of the largest size use the budget up.
constexpr int64_t kMaxArrayElements = 100'000;
constexpr int64_t kArrayBudget = 1'000'000;
constexpr qsizetype kMaxText = 1 << 20; // characters of one text

// Steps of work handed to the memory budget at once.
constexpr int64_t kMemoryBatch = 256;

// Output waits in a file's own buffer until it holds this much, or the file is closed.
constexpr size_t kFlushBytes = 64 * 1024;

// Concatenation goes through here, since a text that is joined to itself doubles each time: from
// one character, twenty doublings reach the limit exactly and pass, and the next one fails.
Value LimitedText(QString s)
{
    if (s.size() > kMaxText)
        throw RuntimeError(QStringLiteral("Out of string space"));
    return Value::Text(std::move(s));
}

// One open file number. Files opened for input sit in the same map, so their numbers count as
// taken, but FileOf refuses to print to them.
struct OutFile {
    std::unique_ptr<QFile> file;
    QString path;
    // Characters since the last line break, carried from one Print to the next so that comma zones
    // line up across statements that end in a separator.
    int column = 0;
    bool input = false;
    std::string pending; // written, not yet handed to the file

    // False when the file took less than it was given.
    bool Flush()
    {
        // The buffer is emptied even after a short write, so the same bytes are not offered to the
        // file a second time.
        const auto size = static_cast<qint64>(pending.size());
        const bool ok = pending.empty() || file->write(pending.data(), size) == size;
        pending.clear();
        return ok;
    }
};

// The variables and error state of one running call. Parameters take the first places of both
// vectors, the other locals follow.
struct Frame {
    const Proc* proc = nullptr;
    std::vector<Value> store;
    // Where each local really lives: its own place in `store`, or the caller's variable for a
    // by-reference argument. The pointers into `store` hold only while it is not resized, so
    // CallProc sizes it once, before taking them.
    std::vector<Value*> slot;
    // This flag and errorLabel are the On Error state. It belongs to the call, so a callee starts
    // with no handler, whatever its caller has set.
    bool resumeNext = false;
    QString errorLabel;
    QString gotoLabel;
};

// The text of one Print or Write # statement. While it is plain ASCII, the usual case, it is kept as
// the bytes it is written as; from the first other character on, the rest is kept as text and
// converted at the end, which gives the bytes that converting the whole line gives.
struct Line {
    // The ASCII bytes: room that grows and stays for the next line, the first `used` of it taken.
    std::vector<char> room;
    size_t used = 0;
    QString rest;

    // Gives room for `count` bytes but does not count them; the caller raises `used` once it has
    // decided to keep them. The pointer is good only until the next Take, which may move the room.
    char* Take(size_t count)
    {
        if (used + count > room.size())
            room.resize(std::max(2 * room.size(), used + count));
        return room.data() + used;
    }
    void Add(const char* first, const char* last)
    {
        // Once `rest` holds something, plain ASCII must go there as well, or it would land before
        // text that was added earlier.
        if (rest.isEmpty()) {
            std::copy(first, last, Take(static_cast<size_t>(last - first)));
            used += static_cast<size_t>(last - first);
        } else {
            rest.append(QLatin1String(first, last - first));
        }
    }
    void Add(const char* text) { Add(text, text + std::strlen(text)); }
    void Add(const QString& text)
    {
        if (!rest.isEmpty()) {
            rest += text;
            return;
        }
        // The texts are short: one pass that copies and looks for other characters at once.
        const auto count = static_cast<size_t>(text.size());
        const auto* from = reinterpret_cast<const char16_t*>(text.constData());
        char* out = Take(count);
        // Collects the bits of every character, so one comparison at the end tells whether any was
        // outside ASCII. With "a" (0x61) and U+0142 the result is 0x163, which is over the limit;
        // the narrowed bytes are then left uncounted, later text overwrites them, and the whole
        // text goes to `rest`.
        char16_t all = 0;
        for (size_t k = 0; k < count; ++k) {
            all |= from[k];
            out[k] = static_cast<char>(from[k]);
        }
        if (all >= 0x80)
            rest = text;
        else
            used += count;
    }
    // In characters.
    qsizetype Size() const { return static_cast<qsizetype>(used) + rest.size(); }
    // The characters after the last line break, or -1 when there is none.
    qsizetype AfterLastBreak() const
    {
        // `rest` comes after the ASCII bytes, so a break found there is the later one. For "ab",
        // CR, LF, "c" the break is at index 3 of 5 characters, which leaves 5 - 3 - 1 = 1.
        if (const qsizetype k = rest.lastIndexOf(QLatin1Char('\n')); k >= 0)
            return rest.size() - k - 1;
        for (size_t k = used; k-- > 0;)
            if (room[k] == '\n')
                return Size() - static_cast<qsizetype>(k) - 1;
        return -1;
    }
    void AppendTo(std::string& out) const
    {
        out.append(room.data(), used);
        if (!rest.isEmpty()) {
            const QByteArray bytes = os::ToCp1250(rest);
            out.append(bytes.constData(), static_cast<size_t>(bytes.size()));
        }
    }
};

// What a reused object lets go of when it is given back (its room stays).
void Clear(Frame& f)
{
    f.proc = nullptr;
    // Destroys the values of the locals at the end of the call, so arrays and objects are not kept
    // alive by a frame that waits for its next use.
    f.store.clear();
    f.slot.clear();
    f.resumeNext = false;
    f.errorLabel.clear();
    f.gotoLabel.clear();
}

void Clear(Args& args)
{
    args.clear();
}

void Clear(Line& line)
{
    line.used = 0;
    if (!line.rest.isEmpty())
        line.rest.resize(0); // a null text would take room here
}

// Objects the interpreter reuses instead of making one per call or statement: a stack of them, since
// a call's arguments may call again before it runs. References stay valid while the stack grows.
template<typename T> class Reused {
public:
    // Holds one object for a scope and gives it back at the end, also when an exception passes
    // through. Give always returns the top of the stack, so leases must end in the reverse order
    // of their start, as nested scopes do.
    class Lease {
    public:
        explicit Lease(Reused& r) : r_(r), item_(r.Take()) {}
        ~Lease() { r_.Give(); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        T& operator*() const { return item_; }
        T* operator->() const { return &item_; }

    private:
        Reused& r_;
        T& item_;
    };

private:
    T& Take()
    {
        // Makes a new object only when every existing one is in use. The vector holds pointers, so
        // its growth moves those and not the objects that leases refer to.
        if (inUse_ == items_.size())
            items_.push_back(std::make_unique<T>());
        return *items_[inUse_++];
    }
    void Give() { Clear(*items_[--inUse_]); }

    std::vector<std::unique_ptr<T>> items_;
    size_t inUse_ = 0;
};

} // namespace

// The state of a run and the tree walker itself. The program and the library are held by reference
// and must outlive it.
struct Interpreter::Impl {
    const Program& program;
    Library& lib;
    RunLimits limits;
    std::function<void(const QString&)>* fileWritten = nullptr;
    // Grows only while Run sets up, before main starts, so the pointers VariableOf hands out
    // during main stay valid.
    std::vector<Value> globals;
    std::map<int64_t, OutFile> files;
    int64_t steps = 0;
    // The value of the TextWork counter already charged. Step adds only the growth since then, and
    // Run reads it afresh so that texts made before the run do not count.
    int64_t textWorkSeen = TextWork();
    MemoryBudget memory;
    int64_t memoryWork = 0; // not yet handed to the budget
    int depth = 0;
    int64_t arrayBudget = kArrayBudget; // array elements a run may make in all
    int64_t written = 0;
    Reused<Frame> frames;
    Reused<Args> argLists;
    Reused<Line> lines;

    Impl(const Program& p, Library& l, RunLimits lim) : program(p), lib(l), limits(std::move(lim)) {}

    // A statement, with the texts made since the last one.
    void Step()
    {
        // If the counter went from 500 to 530 since the last statement, the work is 31: one for
        // the statement and 30 for the texts. The baseline then moves by 30, without the one.
        const int64_t work = 1 + TextWork() - textWorkSeen;
        textWorkSeen += work - 1;
        steps += work;
        if (steps > limits.maxSteps)
            throw StepLimit{};
        // the budget is asked in batches: it reads the process's size only every few thousand anyway
        memoryWork += work;
        // A statement that makes no text counts one, so the budget is asked after 256 such
        // statements; a long text can fill the batch by itself.
        if (memoryWork >= kMemoryBatch) {
            const int64_t batch = memoryWork;
            memoryWork = 0;
            if (memory.Exceeded(batch))
                throw MemoryLimit{};
        }
    }

    // ---- variables

    Value MakeVariable(const VarDecl& d, Frame* frame)
    {
        // A variable declared with New gets its object here, at the declaration and not at first
        // use.
        if (!d.isArray) {
            if (d.type.makeNew)
                return Value::Obj(lib.New(d.type.objectClass));
            return Initial(d.type);
        }
        if (d.bounds.empty())
            return Value::Arr(); // a dynamic array gets its elements from the member that fills it
        auto a = std::make_shared<Array>();
        a->element = d.type;
        size_t count = 1;
        // Bounds are expressions evaluated in the new call's frame, so they may use its
        // parameters. A missing lower bound takes the option base: with base 0 an upper bound of 5
        // gives six elements.
        for (const auto& [low, high] : d.bounds) {
            const int64_t lo = low ? Eval(*low, frame).Whole() : program.optionBase;
            const int64_t hi = Eval(*high, frame).Whole();
            if (hi < lo || hi - lo >= kMaxArrayElements)
                throw RuntimeError(QStringLiteral("bad array bounds"));
            a->lower.push_back(lo);
            a->upper.push_back(hi);
            // Dimensions multiply: 0 to 9 by 1 to 3 makes 30 elements. Both the count so far and
            // each factor are at most 100,000 here, so the product is at most 10^10 before the
            // check, far from wrapping a 64-bit size_t.
            count *= static_cast<size_t>(hi - lo + 1);
            if (count > static_cast<size_t>(kMaxArrayElements))
                throw RuntimeError(QStringLiteral("array too large"));
        }
        // Charged before the elements are made and not given back when the array dies. A procedure
        // with a local array of 1,000 elements can therefore be entered 1,000 times in a run, and
        // the next entry fails.
        arrayBudget -= static_cast<int64_t>(count);
        if (arrayBudget < 0)
            throw RuntimeError(QStringLiteral("Out of memory"));
        a->items.assign(count, Initial(d.type));
        return Value::Arr(std::move(a));
    }

    const TypeSpec& TypeOf(const Expr& e, Frame* f) const
    {
        // Static because the function returns a reference, which must outlive the call.
        static const TypeSpec variant;
        if (e.kind == Expr::Kind::Local && f)
            return f->proc->locals[static_cast<size_t>(e.slot)].type;
        if (e.kind == Expr::Kind::Global)
            return program.globals[static_cast<size_t>(e.slot)].type;
        return variant;
    }

    Value* VariableOf(const Expr& e, Frame* f)
    {
        // Without a frame, as when Run sets up the globals, a local has no storage and the result
        // is nullptr.
        if (e.kind == Expr::Kind::Local && f)
            return f->slot[static_cast<size_t>(e.slot)];
        if (e.kind == Expr::Kind::Global)
            return &globals[static_cast<size_t>(e.slot)];
        return nullptr;
    }

    // The element of the array variable that an index list names; the array is looked at after the
    // indexes are evaluated, since they may call what replaces it. Up to eight without a heap list.
    Value* ElementOf(Value& variable, const std::vector<ExprPtr>& args, Frame* f, const TypeSpec** type)
    {
        std::vector<int64_t> many;
        int64_t few[8];
        int64_t* index = few;
        if (args.size() > 8) {
            many.resize(args.size());
            index = many.data();
        }
        for (size_t k = 0; k < args.size(); ++k)
            index[k] = Eval(*args[k], f).Whole();
        // Ref has already checked this, but evaluating the indexes may have run code that changed
        // the variable.
        if (variable.kind != Value::Kind::Array || !variable.array())
            throw RuntimeError(QStringLiteral("Subscript out of range"));
        // The returned pointer and the type both point into this array, so they are good only as
        // long as it lives and keeps its items.
        Array& a = *variable.array();
        *type = &a.element;
        return &a.items[a.Offset(index, args.size())];
    }

    // The storage an expression names (a variable or an array element) and its declared type, or nullptr.
    Value* Ref(const Expr& e, Frame* f, const TypeSpec** type)
    {
        Value* v = VariableOf(e, f);
        if (!v)
            return nullptr;
        // A name without an index list means the whole variable, even when it holds an array.
        // Callers that cannot take an array have to check for it, as Assign does.
        if (!e.parens) {
            *type = &TypeOf(e, f);
            return v;
        }
        if (v->kind != Value::Kind::Array)
            throw RuntimeError(QStringLiteral("%1 is not an array").arg(e.name));
        if (!v->array())
            throw RuntimeError(QStringLiteral("Subscript out of range"));
        return ElementOf(*v, e.args, f, type);
    }

    // ---- expressions

    // A constant or a plain variable in place (nothing to evaluate), else nullptr.
    const Value* Peek(const Expr& e, Frame* f)
    {
        // An array element gives nullptr because its indexes would have to be evaluated first. The
        // pointer is to the live variable, so whatever changes the variable later shows through
        // it.
        switch (e.kind) {
        case Expr::Kind::Const: return &e.constant;
        case Expr::Kind::Local: return !e.parens && f ? f->slot[static_cast<size_t>(e.slot)] : nullptr;
        case Expr::Kind::Global: return !e.parens ? &globals[static_cast<size_t>(e.slot)] : nullptr;
        default: return nullptr;
        }
    }

    // The expression's value, read in place where it can be, else evaluated into `scratch`; for values
    // used before anything else is evaluated.
    const Value& Read(const Expr& e, Frame* f, Value& scratch)
    {
        if (const Value* v = Peek(e, f))
            return *v;
        scratch = Eval(e, f);
        return scratch;
    }

    Value Eval(const Expr& e, Frame* f)
    {
        switch (e.kind) {
        case Expr::Kind::Const: return e.constant;
        case Expr::Kind::Local:
        case Expr::Kind::Global: {
            const TypeSpec* type = nullptr;
            const Value* v = Ref(e, f, &type);
            if (!v)
                throw RuntimeError(QStringLiteral("%1 is not available here").arg(e.name));
            return *v;
        }
        case Expr::Kind::Object: return Value::Obj(lib.Global(e.slot));
        case Expr::Kind::Call: return CallProc(*e.proc, e.args, f, e.line);
        case Expr::Kind::Builtin: {
            // Ids below kLibraryFunctions are the Builtin values, and those from it upward are the
            // library's functions counted from 0: kLibraryFunctions + 3 calls function 3. Library
            // functions get their arguments ready made, CallBuiltin evaluates its own.
            if (e.id >= kLibraryFunctions) {
                const Reused<Args>::Lease args(argLists);
                MakeArgs(e.args, f, *args);
                return lib.Call(e.id - kLibraryFunctions, *args);
            }
            return CallBuiltin(static_cast<Builtin>(e.id), e.args, f);
        }
        case Expr::Kind::Member: {
            // Reading the base in place saves a copy of the value. Member takes its own hold of
            // the object before it evaluates arguments, which might reassign the variable.
            if (const Value* base = Peek(*e.base, f))
                return Member(e, *base, f);
            const Value base = Eval(*e.base, f);
            return Member(e, base, f);
        }
        case Expr::Kind::Unary: {
            if (const Value* v = Peek(*e.base, f))
                return Unary(static_cast<Op>(e.id), *v);
            return Unary(static_cast<Op>(e.id), Eval(*e.base, f));
        }
        case Expr::Kind::Binary: {
            // left to right: the left side may fill what the right reads, and a right side that calls
            // may change what the left one read
            const Op op = static_cast<Op>(e.id);
            // Peek only finds where the right side lives; Binary reads it after the left side has
            // run. In f() + g, where f sets g to 5, the sum uses 5.
            if (const Value* right = Peek(*e.right, f)) {
                if (const Value* left = Peek(*e.base, f))
                    return Binary(op, *left, *right);
                return Binary(op, Eval(*e.base, f), *right);
            }
            // The left value is a copy taken before the right side runs. In g + f(), where g is 1
            // and f sets it to 5, the sum uses 1.
            const Value left = Eval(*e.base, f);
            return Binary(op, left, Eval(*e.right, f));
        }
        // A name that was not resolved fails only when it is evaluated, so one in a branch that is
        // never taken does no harm.
        case Expr::Kind::Name: break;
        }
        throw RuntimeError(QStringLiteral("unresolved name %1").arg(e.name));
    }

    // A record's field, or an object's member run on the arguments.
    Value Member(const Expr& e, const Value& base, Frame* f)
    {
        // Record fields are numbers addressed by position, so reading one gives a Real whatever
        // was assigned to it, and a field cannot take an argument list.
        if (base.kind == Value::Kind::Record) {
            const int field = base.record->FieldOf(e.id);
            if (field < 0 || e.parens)
                throw RuntimeError(QStringLiteral("%1 has no member %2").arg(base.record->name, e.name));
            return Value::Real(base.f()[static_cast<size_t>(field)]);
        }
        if (base.kind != Value::Kind::Object || !base.object())
            throw RuntimeError(QStringLiteral("Object variable not set"));
        if (e.args.empty()) {
            // nothing is evaluated before it runs, and it has no argument to write through
            Args none;
            return base.object()->Invoke(e.id, none);
        }
        // the object as it was before the arguments are evaluated, alive while it runs
        const std::shared_ptr<Object> object = base.object();
        const Reused<Args>::Lease args(argLists);
        MakeArgs(e.args, f, *args);
        return object->Invoke(e.id, *args);
    }

    static Value Unary(Op op, const Value& v)
    {
        // Works on the bits of the whole number: Not 0 is -1 and Not -1 is 0, but Not 1 is -2.
        if (op == Op::Not)
            return Value::Int(~v.Whole());
        if (v.kind == Value::Kind::Int)
            return Value::Int(-v.i);
        return Value::Real(-v.Number());
    }

    // A variable or array element is passed as a pointer to its storage with its declared type
    // beside it, which lets the callee write to it. Anything else is evaluated and passed as a
    // value.
    void MakeArgs(const std::vector<ExprPtr>& exprs, Frame* f, Args& args)
    {
        args.resize(exprs.size());
        for (size_t k = 0; k < exprs.size(); ++k) {
            const Expr& a = *exprs[k];
            if (a.kind == Expr::Kind::Local || a.kind == Expr::Kind::Global) {
                const TypeSpec* type = nullptr;
                args[k].ref = Ref(a, f, &type);
                args[k].refType = type;
            } else {
                args[k].value = Eval(a, f);
            }
        }
    }

    static Value Compare(Op op, const Value& a, const Value& b)
    {
        int c = 0;
        // Two texts compare by character code, so case matters and "10" comes before "9". In any
        // other pairing both sides are read as numbers, so "10" against 9 is greater.
        if (a.kind == Value::Kind::Text && b.kind == Value::Kind::Text) {
            c = a.s().compare(b.s());
        } else {
            const double x = a.Number(), y = b.Number();
            c = x < y ? -1 : x > y ? 1 : 0;
        }
        switch (op) {
        case Op::Eq: return Value::Bool(c == 0);
        case Op::Ne: return Value::Bool(c != 0);
        case Op::Lt: return Value::Bool(c < 0);
        case Op::Gt: return Value::Bool(c > 0);
        case Op::Le: return Value::Bool(c <= 0);
        default: return Value::Bool(c >= 0);
        }
    }

    static QString Joined(const Value& v)
    {
        // The conversion is the one for a String variable, so joining, Len, Left and the like see
        // the text that assigning the value to such a variable would give.
        return Convert(v, TypeSpec{VType::String, nullptr, {}, false}).s();
    }

    static Value Binary(Op op, const Value& a, const Value& b)
    {
        const bool ints = a.kind == Value::Kind::Int && b.kind == Value::Kind::Int;
        switch (op) {
        case Op::Add:
            // Plus joins only when both sides are texts: "3" + "4" is "34", while "3" + 4 falls
            // through to arithmetic and gives 7.
            if (a.kind == Value::Kind::Text && b.kind == Value::Kind::Text)
                return LimitedText(a.s() + b.s());
            [[fallthrough]];
        case Op::Sub:
        case Op::Mul: {
            // Two Ints stay Int as long as the result fits 64 bits. On overflow the operation is
            // done again in floating point and gives a Real instead of a wrapped number.
            if (ints) {
                int64_t r = 0;
                const bool overflow = op == Op::Add   ? __builtin_add_overflow(a.i, b.i, &r)
                                      : op == Op::Sub ? __builtin_sub_overflow(a.i, b.i, &r)
                                                      : __builtin_mul_overflow(a.i, b.i, &r);
                if (!overflow)
                    return Value::Int(r);
            }
            const double x = a.Number(), y = b.Number();
            return Value::Real(op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y);
        }
        case Op::Div: {
            const double y = b.Number();
            if (y == 0)
                throw RuntimeError(QStringLiteral("Division by zero"));
            return Value::Real(a.Number() / y);
        }
        // Both follow C++ division, which cuts toward zero, so the remainder takes the sign of the
        // left side: -7 gives -3 and -1 for a divisor of 2.
        case Op::IntDiv:
        case Op::Mod: {
            const int64_t x = a.Whole(), y = b.Whole();
            if (y == 0)
                throw RuntimeError(QStringLiteral("Division by zero"));
            // The quotient would be 2^63, one more than int64_t holds, and C++ leaves both the
            // division and the remainder undefined for this pair.
            if (x == INT64_MIN && y == -1)
                throw RuntimeError(QStringLiteral("Overflow"));
            return Value::Int(op == Op::IntDiv ? x / y : x % y);
        }
        case Op::Pow: return Value::Real(std::pow(a.Number(), b.Number()));
        case Op::Concat: return LimitedText(Joined(a) + Joined(b));
        // The logical operators work on bits, so 1 And 2 is 0. Both sides have been evaluated by
        // now: there is no short circuit, and a test on the left does not guard a call on the
        // right.
        case Op::And: return Value::Int(a.Whole() & b.Whole());
        case Op::Or: return Value::Int(a.Whole() | b.Whole());
        case Op::Xor: return Value::Int(a.Whole() ^ b.Whole());
        default: return Compare(op, a, b);
        }
    }

    // Turns the NaN or infinity that the math library returns outside a function's domain, as for
    // Sqr(-1) or Log(0), into a script error.
    static double Finite(double v)
    {
        if (!std::isfinite(v))
            throw RuntimeError(QStringLiteral("Illegal function call"));
        return v;
    }

    Value CallBuiltin(Builtin b, const std::vector<ExprPtr>& exprs, Frame* f)
    {
        // Checked before any argument is evaluated, so a call with the wrong number of arguments
        // has no side effects.
        auto need = [&](size_t min, size_t max) {
            if (exprs.size() < min || exprs.size() > max)
                throw RuntimeError(QStringLiteral("wrong number of arguments"));
        };
        // Evaluates the argument anew at each use, so a case must call it once per position and
        // keep the result.
        auto arg = [&](size_t k) { return Eval(*exprs[k], f); };
        switch (b) {
        case Builtin::LBound:
        case Builtin::UBound: {
            need(1, 2);
            const Value a = arg(0);
            if (a.kind != Value::Kind::Array)
                throw RuntimeError(QStringLiteral("Type mismatch"));
            const int64_t dim = exprs.size() > 1 ? arg(1).Whole() : 1;
            // Dimensions count from 1. A dynamic array that nothing has filled has no dimensions,
            // so asking for its bounds is an error.
            if (!a.array() || a.array()->lower.empty() || dim < 1 || dim > static_cast<int64_t>(a.array()->lower.size()))
                throw RuntimeError(QStringLiteral("Subscript out of range"));
            const auto k = static_cast<size_t>(dim - 1);
            return Value::Int(b == Builtin::LBound ? a.array()->lower[k] : a.array()->upper[k]);
        }
        case Builtin::Mid: {
            need(2, 3);
            const QString s = Joined(arg(0));
            const int64_t start = arg(1).Whole();
            const int64_t len = exprs.size() > 2 ? arg(2).Whole() : s.size();
            // The start counts from 1: Mid of "ABCDE" with 2 and 3 is "BCD". Both numbers are cut
            // to the text's length before they are narrowed, so a start past the end gives an
            // empty text and a length that is too long gives the rest.
            if (start < 1 || len < 0)
                throw RuntimeError(QStringLiteral("Illegal function call"));
            return Value::Text(s.mid(static_cast<qsizetype>(std::min<int64_t>(start - 1, s.size())),
                                     static_cast<qsizetype>(std::min<int64_t>(len, s.size()))));
        }
        case Builtin::Left:
        case Builtin::Right: {
            need(2, 2);
            const QString s = Joined(arg(0));
            const int64_t n = arg(1).Whole();
            if (n < 0)
                throw RuntimeError(QStringLiteral("Illegal function call"));
            // A count beyond the text's length gives the whole text; only a negative one is an
            // error.
            const auto k = static_cast<qsizetype>(std::min<int64_t>(n, s.size()));
            return Value::Text(b == Builtin::Left ? s.left(k) : s.right(k));
        }
        default: break;
        }
        // Every function below takes exactly one argument, which is evaluated here once.
        need(1, 1);
        const Value v = arg(0);
        switch (b) {
        case Builtin::Str:
            // An Empty value is spelled out here as zero. A text is read as a number first, so one
            // that is no number fails instead of coming back unchanged.
            if (v.kind == Value::Kind::Empty)
                return Value::Text(QStringLiteral(" 0"));
            return Value::Text(v.kind == Value::Kind::Text ? Value::Real(v.Number()).Str() : v.Str());
        // Takes tabs and line breaks off both ends as well, while LTrim and RTrim below remove
        // blanks only.
        case Builtin::Trim: return Value::Text(Joined(v).trimmed());
        case Builtin::LTrim: {
            QString s = Joined(v);
            qsizetype k = 0;
            while (k < s.size() && s[k] == QLatin1Char(' '))
                ++k;
            return Value::Text(s.mid(k));
        }
        case Builtin::RTrim: {
            QString s = Joined(v);
            while (!s.isEmpty() && s.back() == QLatin1Char(' '))
                s.chop(1);
            return Value::Text(s);
        }
        case Builtin::Sgn: {
            const double x = v.Number();
            return Value::Int(x > 0 ? 1 : x < 0 ? -1 : 0);
        }
        case Builtin::Atn: return Value::Real(std::atan(v.Number()));
        // Int rounds down and Fix cuts toward zero: -2.5 becomes -3 and -2. A value that is
        // already Int is returned as it is, since a double cannot hold every 64-bit integer.
        case Builtin::Int: return v.kind == Value::Kind::Int ? v : Value::Real(std::floor(v.Number()));
        case Builtin::Fix: return v.kind == Value::Kind::Int ? v : Value::Real(std::trunc(v.Number()));
        // The smallest 64-bit integer has no positive counterpart, so its absolute value is given
        // as a Real.
        case Builtin::Abs: return v.kind == Value::Kind::Int && v.i != INT64_MIN ? Value::Int(std::llabs(v.i)) : Value::Real(std::fabs(v.Number()));
        case Builtin::Sqr: return Value::Real(Finite(std::sqrt(v.Number())));
        case Builtin::Sin: return Value::Real(std::sin(v.Number()));
        case Builtin::Cos: return Value::Real(std::cos(v.Number()));
        case Builtin::Tan: return Value::Real(std::tan(v.Number()));
        case Builtin::Exp: return Value::Real(std::exp(v.Number()));
        case Builtin::Log: return Value::Real(Finite(std::log(v.Number())));
        case Builtin::Len: return Value::Int(Joined(v).size());
        case Builtin::UCase: return Value::Text(Joined(v).toUpper());
        case Builtin::LCase: return Value::Text(Joined(v).toLower());
        case Builtin::Chr: {
            const int64_t c = v.Whole();
            // Codes are single bytes of code page 1250, hence the range: 179 gives U+0142, and Asc
            // turns that back into 179.
            if (c < 0 || c > 255)
                throw RuntimeError(QStringLiteral("Illegal function call"));
            return Value::Text(os::FromCp1250(QByteArray(1, static_cast<char>(c))));
        }
        case Builtin::Asc: {
            const QByteArray bytes = os::ToCp1250(Joined(v));
            // Asc looks at the first character only, and an empty text has none to give.
            if (bytes.isEmpty())
                throw RuntimeError(QStringLiteral("Illegal function call"));
            return Value::Int(static_cast<unsigned char>(bytes[0]));
        }
        case Builtin::Val: {
            const QString s = Joined(v).trimmed();
            qsizetype k = 0;
            // Takes the longest run of characters that may occur in a number, without checking
            // their order.
            while (k < s.size() && (s[k].isDigit() || QStringLiteral("+-.eE").contains(s[k])))
                ++k;
            // Shortens the run until it reads as a number: "12e" fails, then "12" gives 12. A text
            // with no number in front gives 0 and no error.
            for (; k > 0; --k) {
                Value t = Value::Text(s.left(k));
                try {
                    return Value::Real(t.Number());
                } catch (const RuntimeError&) {
                }
            }
            return Value::Real(0);
        }
        case Builtin::CInt: return Convert(v, TypeSpec{VType::Integer, nullptr, {}, false});
        case Builtin::CLng: return Convert(v, TypeSpec{VType::Long, nullptr, {}, false});
        case Builtin::CDbl: return Value::Real(v.Number());
        case Builtin::CStr: return Value::Text(Joined(v));
        case Builtin::FileExists: return Value::Bool(QFileInfo(NativePath(Joined(v))).isFile());
        case Builtin::Space: {
            const int64_t n = v.Whole();
            if (n < 0 || n > 100000)
                throw RuntimeError(QStringLiteral("Illegal function call"));
            return Value::Text(QString(static_cast<qsizetype>(n), QLatin1Char(' ')));
        }
        default: break;
        }
        throw RuntimeError(QStringLiteral("unknown function"));
    }

    // ---- procedures

    Value CallProc(const Proc& p, const std::vector<ExprPtr>& args, Frame* caller, int line)
    {
        if (args.size() != p.params.size())
            throw RuntimeError(QStringLiteral("wrong number of arguments to %1").arg(p.name));
        // Stops runaway recursion before it uses up the native stack, since each script call nests
        // several C++ calls. The line reported is that of the calling expression.
        if (depth >= limits.maxDepth)
            throw DepthLimit{line};
        const Reused<Frame>::Lease lease(frames);
        Frame& f = *lease;
        f.proc = &p;
        f.store.resize(p.locals.size());
        f.slot.resize(p.locals.size());
        for (size_t k = 0; k < p.locals.size(); ++k)
            f.slot[k] = &f.store[k];
        for (size_t k = 0; k < p.params.size(); ++k) {
            const Param& param = p.params[k];
            const Expr& a = *args[k];
            Value* ref = nullptr;
            const TypeSpec* type = nullptr;
            // A by-reference variable or array element shares the caller's storage, so what the
            // callee assigns shows up in the caller, and the value is not converted to the
            // parameter's type.
            if (!param.byValue && (a.kind == Expr::Kind::Local || a.kind == Expr::Kind::Global))
                ref = Ref(a, caller, &type);
            if (ref) {
                f.slot[k] = ref;
            } else {
                Value scratch;
                // By-value parameters and computed arguments get a converted copy, and changes to
                // it end with the call.
                f.store[k] = Convert(Read(a, caller, scratch), param.type);
            }
        }
        // Made in order after the parameters, so array bounds can use these and any locals before
        // them. The body has not started, so an error here goes to the caller's handler.
        for (size_t k = p.params.size(); k < p.locals.size(); ++k)
            f.store[k] = MakeVariable(p.locals[k], &f);
        ++depth;
        // Lowers the depth on exceptions too. An error that the caller handles must not leave it
        // counting calls that are gone.
        struct Leave {
            int& d;
            ~Leave() { --d; }
        } leave{depth};
        const Flow flow = ExecBlock(p.body, f);
        // A call can sit deep inside an expression, where only a Value can be returned, so End
        // travels on as an exception. ExecBlock does not catch it and Run ends the program on it.
        if (flow == Flow::End)
            throw Flow::End;
        // A Goto that comes out of the outermost block found its label nowhere in the blocks
        // around it.
        if (flow == Flow::Goto)
            throw RuntimeError(QStringLiteral("no label %1").arg(f.gotoLabel));
        // The result is copied before the lease gives the frame back. A procedure without a result
        // slot yields an Empty value.
        return p.resultSlot >= 0 ? *f.slot[static_cast<size_t>(p.resultSlot)] : Value();
    }

    // ---- statements

    Flow ExecBlock(const Block& block, Frame& f)
    {
        for (size_t i = 0; i < block.size(); ++i) {
            Flow flow = Flow::Next;
            try {
                flow = Exec(*block[i], f);
            } catch (const RuntimeError& e) {
                // A RuntimeError has no line, so it gets that of this statement. A LocatedError
                // comes from a nested block or a call and keeps the line it already has.
                flow = OnError(f, block[i]->line, QString::fromStdString(e.what()));
            } catch (const LocatedError& e) {
                flow = OnError(f, e.line, e.text);
            }
            if (flow == Flow::Next)
                continue;
            if (flow != Flow::Goto)
                return flow;
            bool found = false;
            // Only this block's own labels are searched, and a miss hands the Goto to the block
            // around it. A jump can therefore leave nested blocks but not enter one.
            for (size_t k = 0; k < block.size(); ++k)
                if (block[k]->kind == Stmt::Kind::Label && block[k]->label == f.gotoLabel) {
                    i = k; // the loop's ++i goes on after the label
                    found = true;
                    break;
                }
            if (!found)
                return Flow::Goto;
        }
        return Flow::Next;
    }

    Flow OnError(Frame& f, int line, const QString& text)
    {
        // Runs in the innermost block around the failing statement, so execution resumes right
        // after that statement, even within a loop or branch.
        if (f.resumeNext)
            return Flow::Next;
        if (!f.errorLabel.isEmpty()) {
            f.gotoLabel = f.errorLabel;
            // A handler serves once. An error inside the handler code then goes to the caller,
            // unless the code has run another On Error.
            f.errorLabel.clear();
            return Flow::Goto;
        }
        // Blocks further out in the same call meet the same empty error state and throw again,
        // until a caller's frame has a handler or Run reports the error.
        throw LocatedError{line, text};
    }

    void Assign(const Expr& target, const Value& v, Frame& f)
    {
        if (target.kind == Expr::Kind::Member) {
            const Expr& base = *target.base;
            const TypeSpec* type = nullptr;
            // A record variable has to be changed in its own storage; evaluating the base would
            // give a copy, and the new field value would be lost with it.
            Value* record = (base.kind == Expr::Kind::Local || base.kind == Expr::Kind::Global) ? Ref(base, &f, &type) : nullptr;
            if (record && record->kind == Value::Kind::Record) {
                const int field = record->record->FieldOf(target.id);
                if (field < 0)
                    throw RuntimeError(QStringLiteral("%1 has no member %2").arg(record->record->name, target.name));
                record->f()[static_cast<size_t>(field)] = v.Number();
                return;
            }
            const Value object = record ? *record : Eval(base, &f);
            if (object.kind != Value::Kind::Object || !object.object())
                throw RuntimeError(QStringLiteral("Object variable not set"));
            object.object()->Put(target.id, v);
            return;
        }
        const TypeSpec* type = nullptr;
        Value* slot = Ref(target, &f, &type);
        if (!slot)
            throw RuntimeError(QStringLiteral("cannot assign to this"));
        // Without an index list Ref returns the variable that holds the whole array, and storing
        // here would replace the array with one value.
        if (slot->kind == Value::Kind::Array && !target.parens)
            throw RuntimeError(QStringLiteral("cannot assign to an array"));
        *slot = Convert(v, *type);
    }

    Flow Exec(const Stmt& s, Frame& f)
    {
        // Labels and empty statements are charged as well, so a loop made of nothing but a Goto
        // still runs into the step limit.
        Step();
        switch (s.kind) {
        case Stmt::Kind::Nop:
        case Stmt::Kind::Label: return Flow::Next;
        case Stmt::Kind::Assign: {
            // a target found without evaluating anything may take the value in place
            const Expr& t = *s.target;
            const Expr& plain = t.kind == Expr::Kind::Member ? *t.base : t;
            Value scratch;
            // In the other branch the value is computed before the target is located: in a(i) =
            // f(), where f changes i from 1 to 2, element 2 is written.
            if ((plain.kind == Expr::Kind::Local || plain.kind == Expr::Kind::Global) && !plain.parens)
                Assign(t, Read(*s.value, &f, scratch), f);
            else
                Assign(t, Eval(*s.value, &f), f);
            return Flow::Next;
        }
        case Stmt::Kind::Call: {
            const Expr& e = *s.value;
            if (e.kind == Expr::Kind::Local || e.kind == Expr::Kind::Global || e.kind == Expr::Kind::Const ||
                e.kind == Expr::Kind::Object)
                throw RuntimeError(QStringLiteral("%1 is not a procedure").arg(e.name));
            Eval(e, &f);
            return Flow::Next;
        }
        case Stmt::Kind::If:
            for (const auto& [condition, body] : s.branches)
                if (Eval(*condition, &f).Truth())
                    return ExecBlock(body, f);
            return ExecBlock(s.otherwise, f);
        case Stmt::Kind::For: return ExecFor(s, f);
        case Stmt::Kind::Do:
            for (;;) {
                // Charges each round separately, so a loop with an empty body cannot run past the
                // step limit.
                Step();
                // One test serves both forms: While has `until` false and ends when the condition
                // is false, Until has it true and ends when the condition is true. A loop without
                // a condition ends only through a jump, an exit or an error.
                if (s.condition && s.conditionFirst && Eval(*s.condition, &f).Truth() == s.until)
                    return Flow::Next;
                const Flow flow = ExecBlock(s.otherwise, f);
                if (flow == Flow::ExitDo)
                    return Flow::Next;
                if (flow != Flow::Next)
                    return flow;
                if (s.condition && !s.conditionFirst && Eval(*s.condition, &f).Truth() == s.until)
                    return Flow::Next;
            }
        case Stmt::Kind::Select: {
            const Value v = Eval(*s.value, &f);
            for (const CaseBranch& c : s.cases) {
                // A branch without tests is taken at once, so branches after it are never reached.
                bool hit = c.tests.empty();
                for (const CaseTest& t : c.tests) {
                    Value low, high;
                    // t.op counts from 1 at Op::Eq, with 0 for no operator, so it depends on the
                    // comparison operators standing together in Op in the parser's order. A range
                    // includes both ends, and its upper end is read only when the lower one holds.
                    if (t.op > 0)
                        hit = Compare(static_cast<Op>(static_cast<int>(Op::Eq) + t.op - 1), v, Read(*t.value, &f, low)).Truth();
                    else if (t.upTo)
                        hit = Compare(Op::Ge, v, Read(*t.value, &f, low)).Truth() && Compare(Op::Le, v, Read(*t.upTo, &f, high)).Truth();
                    else
                        hit = Compare(Op::Eq, v, Read(*t.value, &f, low)).Truth();
                    if (hit)
                        break;
                }
                if (hit)
                    return ExecBlock(c.body, f);
            }
            return Flow::Next;
        }
        case Stmt::Kind::Goto: f.gotoLabel = s.label; return Flow::Goto;
        case Stmt::Kind::OnError:
            // An empty label means going on after errors, "0" turns handling off, and anything
            // else names the handler. Each On Error replaces the former state as a whole.
            f.resumeNext = s.label.isEmpty();
            f.errorLabel = s.label == QLatin1String("0") ? QString() : s.label;
            return Flow::Next;
        case Stmt::Kind::Open: Open(s, f); return Flow::Next;
        case Stmt::Kind::Print:
        case Stmt::Kind::Write: Output(s, f); return Flow::Next;
        case Stmt::Kind::Close:
            // Without file numbers the statement closes every file, and the loop below has nothing
            // to do.
            if (s.files.empty())
                CloseAll();
            for (const auto& n : s.files)
                Close(Eval(*n, &f).Whole());
            return Flow::Next;
        case Stmt::Kind::Exit: return s.mode == 0 ? Flow::ExitFor : s.mode == 1 ? Flow::ExitDo : Flow::ExitProc;
        case Stmt::Kind::End: return Flow::End;
        }
        return Flow::Next;
    }

    Flow ExecFor(const Stmt& s, Frame& f)
    {
        const TypeSpec* type = nullptr;
        Value* var = Ref(*s.target, &f, &type);
        *var = Convert(Eval(*s.from, &f), *type);
        // The end and the step are evaluated once, so changing their variables in the body does
        // not alter the loop.
        const Value to = Eval(*s.to, &f);
        const Value step = s.step ? Eval(*s.step, &f) : Value::Int(1);
        const double st = step.Number();
        for (;;) {
            Step();
            const double x = var->Number(), limit = to.Number();
            // Tested before the body, so 5 To 1 with the default step runs no round, and 1 To 3
            // leaves the counter at 4. A step of 0 counts as upward and does not end by itself
            // once the first test passes.
            if (st >= 0 ? x > limit : x < limit)
                return Flow::Next;
            const Flow flow = ExecBlock(s.otherwise, f);
            if (flow == Flow::ExitFor)
                return Flow::Next;
            if (flow != Flow::Next)
                return flow;
            // Looked up again because the counter may be an array element, and the body may have
            // changed the index or the array.
            var = Ref(*s.target, &f, &type);
            *var = Convert(Binary(Op::Add, *var, step), *type);
        }
    }

    // ---- files

    static QString NativePath(QString path)
    {
        // Qt takes forward slashes on every platform, so scripts written with Windows paths work
        // elsewhere too.
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return path;
    }

    void Open(const Stmt& s, Frame& f)
    {
        const QString path = NativePath(Joined(Eval(*s.value, &f)));
        const int64_t n = Eval(*s.file, &f).Whole();
        if (n < 1 || n > 255)
            throw RuntimeError(QStringLiteral("Bad file number"));
        if (files.count(n))
            throw RuntimeError(QStringLiteral("File already open"));
        // Must come before the file is opened, since opening for output creates or empties it. An
        // empty root turns the check off.
        if (!limits.fileRoot.isEmpty() && !os::IsPathInside(QFileInfo(path).absoluteFilePath(), limits.fileRoot))
            throw RuntimeError(QStringLiteral("Permission denied: %1").arg(path));
        OutFile out;
        out.path = QFileInfo(path).absoluteFilePath();
        out.file = std::make_unique<QFile>(out.path);
        out.input = s.mode == 2;
        // Mode 2 reads and 1 appends; any other mode empties an existing file at once, before the
        // first Print.
        const QIODevice::OpenMode mode = s.mode == 2   ? QIODevice::ReadOnly
                                         : s.mode == 1 ? QIODevice::WriteOnly | QIODevice::Append
                                                       : QIODevice::WriteOnly | QIODevice::Truncate;
        if (path.isEmpty() || !out.file->open(mode))
            throw RuntimeError(QStringLiteral("Path/File access error: %1").arg(path));
        // Stored only after a successful open, so a failed one leaves the number free for another
        // try.
        files.emplace(n, std::move(out));
    }

    OutFile& FileOf(const Stmt& s, Frame& f)
    {
        if (!s.file)
            throw RuntimeError(QStringLiteral("Print without a file is not supported"));
        Value scratch;
        const auto it = files.find(Read(*s.file, &f, scratch).Whole());
        // A number opened for input gives the same error as one that is not open.
        if (it == files.end() || it->second.input)
            throw RuntimeError(QStringLiteral("Bad file name or number"));
        return it->second;
    }

    void Output(const Stmt& s, Frame& f)
    {
        // The line is put together completely before any of it reaches the file's buffer, so an
        // error in a later item leaves no partial line behind.
        OutFile& out = FileOf(s, f);
        const Reused<Line>::Lease lease(lines);
        Line& line = *lease;
        bool open = false;
        static const Value none{};
        Value scratch;
        for (const PrintItem& item : s.items) {
            const Value& v = item.value ? Read(*item.value, &f, scratch) : none;
            char number[kRealChars + 2];
            // Write sets a comma between items, leaves numbers bare and quotes the rest; an Empty
            // item leaves nothing between its commas. Separators typed in the statement are not
            // looked at, so the line is always ended.
            if (s.kind == Stmt::Kind::Write) {
                if (&item != &s.items.front())
                    line.Add(",");
                if (const char* end = WriteNumberChars(v, number)) {
                    line.Add(number, end);
                } else if (v.kind != Value::Kind::Empty) {
                    line.Add("\"");
                    line.Add(v.Str());
                    line.Add("\"");
                }
                continue;
            }
            if (const char* end = PrintNumberChars(v, number))
                line.Add(number, end);
            else if (v.kind == Value::Kind::Text)
                line.Add(v.s());
            else
                line.Add(v.Str());
            // The last item decides: a separator after it keeps the line open for the next Print.
            open = !item.separator.isNull();
            if (item.separator == QLatin1Char(',')) {
                // Zones are 14 wide and a comma moves to the next one: column 3 gets 11 blanks,
                // and column 14, already at a zone start, gets a full 14.
                const int column = out.column + static_cast<int>(line.Size());
                line.Add(QString(14 - column % 14, QLatin1Char(' ')));
            }
        }
        if (!open)
            line.Add("\r\n");
        const size_t before = out.pending.size();
        line.AppendTo(out.pending);
        written += static_cast<int64_t>(out.pending.size() - before);
        // The limit covers all files of the run together. A line that exceeds it is taken back out
        // of the buffer whole, but it stays in the count, so later output fails as well.
        if (written > limits.maxOutputBytes) {
            out.pending.resize(before);
            throw RuntimeError(QStringLiteral("Disk full"));
        }
        if (out.pending.size() >= kFlushBytes && !out.Flush())
            throw RuntimeError(QStringLiteral("Disk full"));
        // A line that ended with a break leaves 0 characters after it; one without any break goes
        // on from the old column.
        const qsizetype afterBreak = line.AfterLastBreak();
        out.column = afterBreak >= 0 ? static_cast<int>(afterBreak) : out.column + static_cast<int>(line.Size());
    }

    void Close(int64_t n)
    {
        const auto it = files.find(n);
        if (it == files.end())
            return;
        const bool written = !it->second.input;
        // The path and the flag are copied because erasing the entry destroys them.
        const QString path = it->second.path;
        it->second.Flush();
        it->second.file->close();
        files.erase(it);
        // Called last, when the file is closed and its number is free, so the receiver finds the
        // buffered output already handed over.
        if (written && fileWritten && *fileWritten)
            (*fileWritten)(path);
    }

    void CloseAll()
    {
        // Starts from the front each time, because Close erases the entry and would invalidate an
        // iterator held here.
        while (!files.empty())
            Close(files.begin()->first);
    }
};

Interpreter::Interpreter(const Program& program, Library& library, RunLimits limits)
    : impl_(std::make_unique<Impl>(program, library, std::move(limits)))
{
    // A pointer to the member and not a copy, so a callback that is set after construction is the
    // one used.
    impl_->fileWritten = &fileWritten_;
}

Interpreter::~Interpreter()
{
    // Done in the destructor's body, while the callback that Close may call still exists.
    impl_->CloseAll();
}

RunResult Interpreter::Run()
{
    RunResult result;
    Impl& m = *impl_;
    m.lib.SetOptionBase(m.program.optionBase);
    m.memory.SetLimit(m.limits.maxMemoryBytes);
    m.memory.Start();
    m.memoryWork = 0;
    m.textWorkSeen = TextWork();
    try {
        m.globals.clear();
        // No frame exists yet, so an array bound that refers to a local fails here.
        for (const VarDecl& d : m.program.globals)
            m.globals.push_back(m.MakeVariable(d, nullptr));
        m.CallProc(*m.program.main, {}, nullptr, m.program.main->line);
    } catch (const LocatedError& e) {
        result.status = RunResult::Status::RuntimeError;
        result.line = e.line;
        result.error = e.text;
    } catch (const RuntimeError& e) {
        result.status = RunResult::Status::RuntimeError;
        // Errors in statements arrive with a line, so this one arose outside any block, as in
        // setting up the globals or main's own locals, and main's line is the nearest there is.
        result.line = m.program.main->line;
        result.error = QString::fromStdString(e.what());
    } catch (const MemoryLimit&) {
        // Reported as a runtime error, though the program's On Error had no chance to handle it.
        result.status = RunResult::Status::RuntimeError;
        result.error = QStringLiteral("Out of memory");
    } catch (const std::bad_alloc&) {
        result.status = RunResult::Status::RuntimeError;
        result.error = QStringLiteral("Out of memory");
    } catch (const StepLimit&) {
        result.status = RunResult::Status::StepLimit;
        result.error = QStringLiteral("step limit reached");
    } catch (const DepthLimit& d) {
        result.status = RunResult::Status::DepthLimit;
        result.line = d.line;
        result.error = QStringLiteral("calls nested too deeply");
    } catch (Flow) {
        // End: the program stops here
    }
    // Reached however the run ended, so the output printed before an error or a limit still goes
    // to its files and is announced.
    result.steps = m.steps;
    m.CloseAll();
    return result;
}

} // namespace cadsim::basic
