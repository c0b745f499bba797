/*
 * Evaluates AutoLISP by walking the cons cells of its forms. EvaluateText reads forms and hands
 * them to EvaluateTop, which resets the limits, calls Eval and turns a thrown error into a run of
 * *ERROR*. Eval gives a special form its unevaluated list, and gives other functions a vector of
 * evaluated arguments through Apply. A symbol's value, function or not, lives in its own cell, so
 * binding is dynamic: Scope saves the old value on one shared stack and Unbind puts it back. This
 * relies on a name being a single interned cell.
 */
#include "cadsim/lisp/Interpreter.h"

#include "cadsim/lisp/Printer.h"
#include "cadsim/lisp/Reader.h"

#include <new>

namespace cadsim::lisp {

namespace {

// What a person at the CAD does with a program that never ends: presses Escape.
const char kCancelled[] = "Function cancelled";
// Console tests the count before adding to it, so the text that crosses the limit is still shown
// whole.
constexpr int64_t kMaxConsoleChars = 1024 * 1024;

// Counts how deeply Eval is nested and takes the count back on leaving, also when an error is
// thrown through it.
class DepthGuard {
public:
    DepthGuard(int& depth, int limit, Interpreter& in) : depth_(depth)
    {
        if (++depth_ > limit) {
            // A constructor that throws gets no destructor call, so the count is taken back here.
            --depth_;
            in.Fail(QStringLiteral("internal stack limit reached (simulated)"));
        }
    }
    ~DepthGuard() { --depth_; }

private:
    int& depth_;
};

// Gives the value of the last form, or nil when there are none. The loop variable owns the cell it
// stands on, so the list survives a form that redefines the function being run.
Value Body(Interpreter& in, const Value& forms)
{
    Value last;
    for (Value p = forms; Is(p, Type::Cons); p = p->cdr)
        last = in.Eval(p->car);
    return last;
}

// The first N arguments of a special form and how many it has in all, read in place: the form's list
// outlives the call, and no list the evaluator reads is changed.
template<size_t N> class FormArgs {
public:
    // Counts beyond N but keeps just the first N, so an if with four arguments reports size 4 and
    // can be refused.
    explicit FormArgs(const Value& form)
    {
        for (const Cell* p = form->cdr.get(); p && p->type == Type::Cons; p = p->cdr.get()) {
            if (count_ < N)
                at_[count_] = &p->car;
            ++count_;
        }
    }
    // Not range checked: k must be below both N and size().
    const Value& operator[](size_t k) const { return *at_[k]; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

private:
    std::array<const Value*, N> at_{};
    size_t count_ = 0;
};

// Returns the form's own data, not a copy, so evaluating the same quote twice gives the same
// cells.
Value Quote(Interpreter& in, const Value& form)
{
    const FormArgs<1> a(form);
    if (a.size() != 1)
        in.Fail(a.empty() ? QStringLiteral("too few arguments") : QStringLiteral("too many arguments"));
    return a[0];
}

// Assigns pair by pair, so (setq a 1 b a) sets b to 1. With an odd count, as in (setq a 1 b), a is
// already set when the error comes.
Value Setq(Interpreter& in, const Value& form)
{
    Value last;
    Value p = form->cdr;
    if (!p)
        in.Fail(QStringLiteral("too few arguments"));
    while (Is(p, Type::Cons)) {
        const Value symbol = p->car;
        if (!Is(symbol, Type::Sym))
            in.BadType("symbolp", symbol);
        if (!Is(p->cdr, Type::Cons))
            in.Fail(QStringLiteral("too few arguments"));
        // Both constants are single cells, so comparing pointers is enough.
        if (symbol == in.T() || symbol == in.NullSymbol())
            in.Fail(QStringLiteral("attempt to set a constant: ") + symbol->s);
        last = in.Eval(p->cdr->car);
        symbol->car = last;
        p = p->cdr->cdr;
    }
    return last;
}

// Evaluates just the branch that is chosen; a false test without a third argument gives nil.
Value If(Interpreter& in, const Value& form)
{
    const FormArgs<3> a(form);
    if (a.size() < 2)
        in.Fail(QStringLiteral("too few arguments"));
    if (a.size() > 3)
        in.Fail(QStringLiteral("too many arguments"));
    if (in.Eval(a[0]))
        return in.Eval(a[1]);
    return a.size() == 3 ? in.Eval(a[2]) : nullptr;
}

Value Progn(Interpreter& in, const Value& form)
{
    return Body(in, form->cdr);
}

// The value is that of the last round's body, or nil when the test fails at once.
Value While(Interpreter& in, const Value& form)
{
    if (!Is(form->cdr, Type::Cons))
        in.Fail(QStringLiteral("too few arguments"));
    const Value test = form->cdr->car;
    Value last;
    // A test and body of atoms evaluate no list, so each round counts as a step of its own.
    while (in.Eval(test)) {
        in.CountStep();
        last = Body(in, form->cdr->cdr);
    }
    return last;
}

Value Foreach(Interpreter& in, const Value& form)
{
    const FormArgs<2> a(form);
    if (a.size() < 2)
        in.Fail(QStringLiteral("too few arguments"));
    if (!Is(a[0], Type::Sym))
        in.BadType("symbolp", a[0]);
    // Evaluated before the variable is bound, so the list expression may use an outer variable of
    // the same name.
    const Value list = in.Eval(a[1]);
    if (!IsList(list))
        in.BadType("listp", list);
    Interpreter::Scope scope(in);
    scope.Bind(a[0], nullptr);
    Value last;
    for (Value p = list; Is(p, Type::Cons); p = p->cdr) {
        // Overwrites the value directly. The one Bind above has saved the outer value, so a long
        // list does not make the binding stack grow.
        a[0]->car = p->car;
        last = Body(in, form->cdr->cdr);
    }
    return last;
}

// A clause with nothing after its test gives the test's value: (cond ((+ 1 2))) gives 3. No clause
// that holds gives nil.
Value Cond(Interpreter& in, const Value& form)
{
    for (Value p = form->cdr; Is(p, Type::Cons); p = p->cdr) {
        const Value clause = p->car;
        if (!Is(clause, Type::Cons))
            in.BadType("consp", clause);
        Value test = in.Eval(clause->car);
        if (test)
            return clause->cdr ? Body(in, clause->cdr) : test;
    }
    return nullptr;
}

// Stops at the first nil and gives T otherwise, not the last value; (and) is T.
Value And(Interpreter& in, const Value& form)
{
    for (Value p = form->cdr; Is(p, Type::Cons); p = p->cdr)
        if (!in.Eval(p->car))
            return nullptr;
    return in.T();
}

// Stops at the first true value and gives T, not that value; (or) is nil.
Value Or(Interpreter& in, const Value& form)
{
    for (Value p = form->cdr; Is(p, Type::Cons); p = p->cdr)
        if (in.Eval(p->car))
            return in.T();
    return nullptr;
}

// No surrounding variables are captured; names in the body are looked up when it runs.
Value Lambda(Interpreter& in, const Value& form)
{
    if (!Is(form->cdr, Type::Cons))
        in.Fail(QStringLiteral("too few arguments"));
    return in.MakeLambda(form->cdr->car, form->cdr->cdr, QString());
}

Value Defun(Interpreter& in, const Value& form)
{
    const FormArgs<2> a(form);
    if (a.size() < 2)
        in.Fail(QStringLiteral("too few arguments"));
    if (!Is(a[0], Type::Sym))
        in.BadType("symbolp", a[0]);
    // Variables and functions share the symbol's one value, so a defun replaces whatever the name
    // held. The body starts after the name and the parameter list.
    a[0]->car = in.MakeLambda(a[1], form->cdr->cdr->cdr, a[0]->s);
    return a[0];
}

// Quote checks that there is exactly one argument. A lambda list is made into a function now,
// which spares Apply from building it at every call; a symbol is returned as it is.
Value Function(Interpreter& in, const Value& form)
{
    const Value x = Quote(in, form);
    if (Is(x, Type::Cons) && Is(x->car, Type::Sym) && x->car->s == QLatin1String("LAMBDA"))
        return in.Eval(x);
    return x;
}

} // namespace

// The reference points into the cell, so it holds only as long as the value does.
const QString& StringArg(Interpreter& in, const Value& v)
{
    if (!Is(v, Type::Str))
        in.BadType("stringp", v);
    return v->s;
}

// A real is refused, even 2.0; nothing is rounded.
int32_t IntArg(Interpreter& in, const Value& v)
{
    if (!Is(v, Type::Int))
        in.BadType("fixnump", v);
    return v->i;
}

double NumberArg(Interpreter& in, const Value& v)
{
    if (!IsNumber(v))
        in.BadType("numberp", v);
    return NumberOf(v);
}

Interpreter::Interpreter(SimState& sim, Host host) : sim_(sim), host_(std::move(host)), entities_(sim)
{
    t_ = Intern(QStringLiteral("T"));
    // T holds itself, so evaluating it gives T. The destructor has to break this cycle.
    t_->car = t_;
    // Not interned, so Intern with an empty name gives a different cell.
    null_ = NewCell(Type::Sym);
    errorSym_ = Intern(QStringLiteral("*ERROR*"));
    quote_ = Intern(QStringLiteral("QUOTE"));
    lambda_ = Intern(QStringLiteral("LAMBDA"));
    // The loop below is bounded by typeSymbols_, so this list must have at least as many names, in
    // the order of that array's index.
    const char* typeNames[] = {"INT", "REAL", "STR", "SYM", "LIST", "SUBR", "SUBR", "USUBR", "ENAME", "PICKSET", "FILE", "VLA-OBJECT"};
    for (size_t k = 0; k < typeSymbols_.size(); ++k)
        typeSymbols_[k] = Intern(QString::fromLatin1(typeNames[k]));
    // Eval uses the nesting depth as index, from 1 up to the limit, so at least limit + 1 entries
    // are needed. It also holds references into the pool while it runs, so the pool must not be
    // resized then.
    argPool_.resize(static_cast<size_t>(depthLimit_) + 2);
    DefineSpecial("quote", Quote);
    DefineSpecial("setq", Setq);
    DefineSpecial("if", If);
    DefineSpecial("progn", Progn);
    DefineSpecial("while", While);
    DefineSpecial("foreach", Foreach);
    DefineSpecial("cond", Cond);
    DefineSpecial("and", And);
    DefineSpecial("or", Or);
    DefineSpecial("lambda", Lambda);
    DefineSpecial("defun", Defun);
    DefineSpecial("function", Function);
    DefineCoreFunctions(*this);
    DefineFileFunctions(*this);
    DefineDrawingFunctions(*this);
    DefineAutomationFunctions(*this);
    DefineImageFunctions(*this);
}

// Closes the files still open first, so that text they have buffered gets written.
Interpreter::~Interpreter()
{
    for (const std::weak_ptr<LispFile>& weak : files_)
        if (const std::shared_ptr<LispFile> f = weak.lock())
            CloseFile(*f);
    // Symbols may hold lists that hold them; let go of every value first.
    for (Value& symbol : symbols_)
        symbol->car.reset();
    null_->car.reset();
}

// The name must already be in upper case, as nothing is converted here. A new symbol starts with
// the value nil.
Value Interpreter::Intern(const QString& upperName)
{
    auto it = symbols_.find(upperName);
    if (it != symbols_.end())
        return *it;
    auto symbol = NewCell(Type::Sym);
    symbol->s = upperName;
    symbols_.insert(upperName, symbol);
    return symbol;
}

// A built-in function is just its symbol's value, so a program can replace it with setq or defun.
// A negative maxArgs means no upper limit.
void Interpreter::Define(const char* name, SubrFn fn, int minArgs, int maxArgs)
{
    const QString upper = QString::fromLatin1(name).toUpper();
    auto subr = NewCell(Type::Subr);
    subr->s = upper;
    subr->subr = fn;
    subr->i = minArgs;
    subr->j = maxArgs;
    Intern(upper)->car = subr;
}

// No argument counts are kept, because a special form gets its raw list and checks it itself.
void Interpreter::DefineSpecial(const char* name, SpecialFn fn)
{
    const QString upper = QString::fromLatin1(name).toUpper();
    auto special = NewCell(Type::Special);
    special->s = upper;
    special->special = fn;
    Intern(upper)->car = special;
}

// Does not return; callers rely on this and go on without a test after it.
void Interpreter::Fail(const QString& message)
{
    throw LispError{message};
}

// The wording differs by predicate: "bad argument type: numberp: " with a colon, but "bad argument
// type: stringp " without one, then the value.
void Interpreter::BadType(const char* predicate, const Value& v)
{
    const QString p = QString::fromLatin1(predicate);
    const bool colon = p == QLatin1String("numberp") || p == QLatin1String("fixnump");
    Fail(QStringLiteral("bad argument type: ") + p + (colon ? QStringLiteral(": ") : QStringLiteral(" ")) +
         PrintValue(v, PrintStyle::Prin1));
}

void Interpreter::Console(const QString& text)
{
    // A runaway loop's output is cut after a generous amount per top-level evaluation.
    if (!host_.console || text.isEmpty() || consoleChars_ > kMaxConsoleChars)
        return;
    consoleChars_ += text.size();
    host_.console(text);
}

// The old value must be on the stack before the new one overwrites it.
void Interpreter::Scope::Bind(const Value& symbol, Value value)
{
    in_.bindings_.push_back({symbol, symbol->car});
    symbol->car = std::move(value);
}

// Goes from the newest binding to the oldest. If x is 1 and is bound to 2 and then 3, the stack
// holds 1 and 2; x becomes 2, then 1 again.
void Interpreter::Unbind(size_t mark)
{
    while (bindings_.size() > mark) {
        Binding& b = bindings_.back();
        b.symbol->car = std::move(b.old);
        bindings_.pop_back();
    }
}

// The parameter list (x y / z) is kept as a pair of lists, (x y) for the arguments and (z) for the
// locals, in the function's car; the body is its cdr.
Value Interpreter::MakeLambda(const Value& params, const Value& body, const QString& name)
{
    if (!IsList(params))
        BadType("listp", params);
    std::vector<Value> formal, locals;
    bool afterSlash = false;
    for (const Value& p : ItemsOf(params)) {
        if (!Is(p, Type::Sym))
            BadType("symbolp", p);
        if (p->s == QLatin1String("/")) {
            afterSlash = true;
            continue;
        }
        (afterSlash ? locals : formal).push_back(p);
    }
    auto fn = NewCell(Type::Usubr);
    fn->s = name;
    fn->car = Cons(ListOf(formal), ListOf(locals));
    fn->cdr = body;
    return fn;
}

// The arguments come already evaluated. Locals start as nil at each call, and functions called
// from the body see these bindings too.
Value Interpreter::CallUser(const Value& fn, Args& args)
{
    Scope scope(*this);
    size_t k = 0;
    for (Value p = fn->car->car; Is(p, Type::Cons); p = p->cdr, ++k) {
        if (k >= args.size())
            Fail(QStringLiteral("too few arguments"));
        scope.Bind(p->car, args[k]);
    }
    if (k < args.size())
        Fail(QStringLiteral("too many arguments"));
    for (Value p = fn->car->cdr; Is(p, Type::Cons); p = p->cdr)
        scope.Bind(p->car, nullptr);
    return Body(*this, fn->cdr);
}

// Takes a function, a symbol that holds one, or a lambda list, which is turned into a function for
// this call. A symbol is followed one step, not through further symbols.
Value Interpreter::Apply(const Value& fnValue, Args& args)
{
    Value fn = fnValue;
    if (Is(fn, Type::Sym))
        fn = fn->car;
    if (Is(fn, Type::Cons) && fn->car == lambda_ && Is(fn->cdr, Type::Cons))
        fn = MakeLambda(fn->cdr->car, fn->cdr->cdr, QString());
    if (Is(fn, Type::Usubr))
        return CallUser(fn, args);
    if (Is(fn, Type::Subr)) {
        if (static_cast<int>(args.size()) < fn->i)
            Fail(QStringLiteral("too few arguments"));
        if (fn->j >= 0 && static_cast<int>(args.size()) > fn->j)
            Fail(QStringLiteral("too many arguments"));
        Value result = fn->subr(*this, args);
        // Adds no step of its own but picks up the work the function has done, so one costly call
        // also counts against the limits.
        Charge(0);
        return result;
    }
    Fail(QStringLiteral("bad function: ") + PrintValue(fnValue, PrintStyle::Prin1));
}

// WorkDone is a running total, so just the growth since the last call is added. With 150 done, 100
// seen and 1 step given, the count rises by 51 and 150 becomes the new mark.
void Interpreter::Charge(int64_t steps)
{
    const int64_t work = WorkDone() - workSeen_;
    workSeen_ += work;
    steps_ += steps + work;
    if (steps_ > stepLimit_) {
        sim_.journal.Add(QStringLiteral("lisp step limit %1 reached").arg(stepLimit_));
        Fail(QString::fromLatin1(kCancelled));
    }
    if (memory_.Exceeded(steps + work)) {
        sim_.journal.Add(QStringLiteral("lisp memory budget reached"));
        Fail(QStringLiteral("insufficient memory"));
    }
}

// Nil and other atoms give themselves, a symbol gives its value, and a list is a call.
Value Interpreter::Eval(const Value& x)
{
    if (!x)
        return nullptr;
    if (x->type == Type::Sym)
        return x->car;
    if (x->type != Type::Cons)
        return x;
    CountStep();
    DepthGuard guard(depth_, depthLimit_, *this);
    const Value& head = x->car;
    Value fn;
    if (Is(head, Type::Sym)) {
        fn = head->car;
        if (!fn)
            Fail(QStringLiteral("no function definition: ") + head->s);
    } else {
        fn = Eval(head);
    }
    // The special form gets the whole list, its own name included, and decides what to evaluate.
    if (Is(fn, Type::Special))
        return fn->special(*this, x);
    // Tested before the arguments are evaluated, so a bad head fails without their side effects.
    if (!Is(fn, Type::Subr) && !Is(fn, Type::Usubr) && !(Is(fn, Type::Cons) && fn->car == lambda_))
        Fail(QStringLiteral("bad function: ") + PrintValue(fn, PrintStyle::Prin1));
    // One argument vector per nesting level, reused, so a call allocates nothing for its arguments.
    Args& args = argPool_[static_cast<size_t>(depth_)];
    // A call ended by an error skips the clearing below and may have left values at this level.
    args.clear();
    for (const Cell* p = x->cdr.get(); p && p->type == Type::Cons; p = p->cdr.get())
        args.push_back(Eval(p->car));
    Value result = Apply(fn, args);
    // Lets go of the values now; otherwise they would live until the next call at this depth.
    args.clear();
    return result;
}

void Interpreter::HandleError(const QString& message)
{
    sim_.journal.Add(QStringLiteral("lisp error ") + message);
    // A copy, so the handler stays alive even if it redefines *ERROR* while running.
    const Value handler = errorSym_->car;
    if (Is(handler, Type::Usubr) || Is(handler, Type::Subr)) {
        // After a step limit error the count is above the limit, and the handler would fail at its
        // first step without this.
        steps_ = 0;
        workSeen_ = WorkDone();
        depth_ = 0;
        try {
            Args args{MakeStr(message)};
            Apply(handler, args);
            return;
        } catch (const LispError& e) {
            // An error inside the handler is just reported, not handed to the handler again, so
            // this cannot loop.
            sim_.journal.Add(QStringLiteral("lisp error ") + e.message);
            Console(QStringLiteral("\n; error: ") + e.message);
            return;
        }
    }
    Console(QStringLiteral("\n; error: ") + message);
}

// Returns false after an error, with the result left untouched. In a nested call the error is
// thrown on to the outermost one instead.
bool Interpreter::EvaluateTop(const Value& form, Value* result)
{
    if (topLevel_ > 0) {
        // Inside another evaluation (a load): its own bounds and handler apply.
        Value v = Eval(form);
        if (result)
            *result = std::move(v);
        return true;
    }
    ++topLevel_;
    steps_ = 0;
    workSeen_ = WorkDone();
    memory_.Start();
    depth_ = 0;
    consoleChars_ = 0;
    commandCalls_ = 0;
    bool ok = true;
    try {
        Value v = Eval(form);
        if (result)
            *result = std::move(v);
    } catch (const LispError& e) {
        // Variables are back to their outer values before the handler runs.
        Unbind(0);
        ok = false;
        HandleError(e.message);
    } catch (const std::bad_alloc&) {
        Unbind(0);
        ok = false;
        HandleError(QStringLiteral("insufficient memory"));
    }
    // Lowered after the handler has run, so an evaluation the handler starts counts as nested.
    --topLevel_;
    return ok;
}

// Stops at the first form that fails, while earlier ones keep their effects. The result ends as
// the last form's value; a text without forms succeeds and leaves it as it was.
bool Interpreter::EvaluateText(const QString& text, Value* result)
{
    Reader reader(text, [this](const QString& name) { return Intern(name); });
    while (true) {
        Value form;
        try {
            if (!reader.Next(form))
                return true;
        } catch (const LispError& e) {
            // Inside another evaluation the reader's error belongs to the outer handler.
            if (topLevel_ > 0)
                throw;
            HandleError(e.message);
            return false;
        }
        if (!EvaluateTop(form, result))
            return false;
    }
}

// Looks the name up without Intern, so asking creates no symbol; "line" is sought as "C:LINE".
// Only a function written in Lisp counts.
bool Interpreter::HasCommandFunction(const QString& name) const
{
    const auto it = symbols_.constFind(QStringLiteral("C:") + name.toUpper());
    return it != symbols_.constEnd() && Is((*it)->car, Type::Usubr);
}

// The return value tells whether the command exists, and failed whether its run ended in an error;
// failed is not written when there is no such command.
bool Interpreter::RunCommandFunction(const QString& name, bool* failed)
{
    if (!HasCommandFunction(name))
        return false;
    const Value form = Cons(Intern(QStringLiteral("C:") + name.toUpper()), nullptr);
    const bool ok = EvaluateTop(form);
    if (failed)
        *failed = !ok;
    return true;
}

} // namespace cadsim::lisp
