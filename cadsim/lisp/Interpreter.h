// The AutoLISP evaluator of the simulated CAD: dynamic scope with locals after "/", the special forms
// and functions the link's generated programs use, `*error*` on errors and Escape, and bounds on the
// steps and the nesting of one top-level evaluation, so no input hangs or overflows the stack.
#pragma once

#include "cadsim/lisp/Entities.h"
#include "cadsim/lisp/Value.h"
#include "cadsim/model/MemoryBudget.h"
#include "cadsim/objects/SimState.h"

#include <QHash>
#include <array>
#include <QStringList>
#include <functional>

namespace cadsim::lisp {

class Interpreter {
public:
    struct Host {
        // Text written to the command line.
        std::function<void(const QString& text)> console;
        // `command`: its arguments as typed tokens; no tokens cancels the active command.
        std::function<void(const QStringList& tokens)> command;
        // The CAD's application object (vlax-get-Acad-Object).
        std::function<automation::ObjectPtr()> application;
    };

    Interpreter(SimState& sim, Host host);
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // One top-level evaluation of each form of the text, in order. An error (or Escape) calls the user's
    // `*error*` with AutoCAD's message, or writes "; error: ..." without one, and ends the text: false.
    // `result` receives the last value.
    bool EvaluateText(const QString& text, Value* result = nullptr);
    bool EvaluateTop(const Value& form, Value* result = nullptr);
    // Runs a command made by (defun C:NAME ...) as one top-level evaluation; false when there is none.
    bool RunCommandFunction(const QString& name, bool* failed = nullptr);
    bool HasCommandFunction(const QString& name) const;

    // Which paths open and load may touch (all when unset).
    void SetFileGuard(std::function<bool(const QString& path)> guard) { fileGuard_ = std::move(guard); }
    bool FileAllowed(const QString& path) const { return !fileGuard_ || fileGuard_(path); }

    // Limits of one top-level evaluation.
    // Steps count evaluations and the work of the functions (cells made, list elements walked, characters
    // copied). Memory is counted from the evaluation's start.
    void SetStepLimit(int64_t steps) { stepLimit_ = steps; }
    void SetMemoryLimit(int64_t bytes) { memory_.SetLimit(bytes); }
    void SetDepthLimit(int depth)
    {
        depthLimit_ = depth;
        argPool_.resize(static_cast<size_t>(depth) + 2);
    }

    // For the functions.
    Value Intern(const QString& upperName);
    Value T() const { return t_; }
    Value NullSymbol() const { return null_; }
    // What `type` answers: INT, REAL, STR, SYM, LIST, SUBR, USUBR, ENAME, PICKSET, FILE, VLA-OBJECT.
    const Value& TypeSymbol(Type t) const { return typeSymbols_[static_cast<size_t>(t)]; }
    Value Eval(const Value& x);
    // One step of the current top-level evaluation and the work done since the last; past the limit it
    // ends as "Function cancelled", past the memory budget as "insufficient memory".
    void CountStep() { Charge(1); }
    void Charge(int64_t steps);
    Value Apply(const Value& fn, Args& args);
    Value Truth(bool b) const { return b ? t_ : nullptr; }
    [[noreturn]] void Fail(const QString& message);
    // "bad argument type: consp 1"; numberp and fixnump are written with a colon, as AutoCAD does.
    [[noreturn]] void BadType(const char* predicate, const Value& v);
    void Console(const QString& text);
    SimState& sim() { return sim_; }
    Host& host() { return host_; }
    Entities& entities() { return entities_; }
    // Reads and evaluates a program file (load).
    Value LoadFile(const QString& name);
    // Files the program opened; written when closed (or when the interpreter ends).
    void TrackFile(const std::shared_ptr<LispFile>& file) { files_.push_back(file); }
    void CloseFile(LispFile& file);

    // Registers a function of evaluated arguments; maxArgs -1 for any number.
    void Define(const char* name, SubrFn fn, int minArgs, int maxArgs);
    void DefineSpecial(const char* name, SpecialFn fn);

    // Dynamic binding: the old value comes back when the scope ends, also on an error.
    class Scope {
    public:
        explicit Scope(Interpreter& in) : in_(in), mark_(in.bindings_.size()) {}
        ~Scope() { in_.Unbind(mark_); }
        void Bind(const Value& symbol, Value value);

    private:
        Interpreter& in_;
        size_t mark_;
    };

    Value CallUser(const Value& fn, Args& args);
    Value MakeLambda(const Value& params, const Value& body, const QString& name);

private:
    struct Binding {
        Value symbol;
        Value old;
    };
    void Unbind(size_t mark);
    void HandleError(const QString& message);

    SimState& sim_;
    Host host_;
    Entities entities_;
    QHash<QString, Value> symbols_;
    Value t_, null_, errorSym_, quote_, lambda_;
    std::array<Value, 12> typeSymbols_;
    std::vector<Binding> bindings_;
    std::vector<Args> argPool_;
    std::vector<std::weak_ptr<LispFile>> files_;
    int64_t steps_ = 0;
    int64_t stepLimit_ = 200'000'000;
    int64_t workSeen_ = 0; // WorkDone() when last charged
    MemoryBudget memory_;
    int depth_ = 0;
    int depthLimit_ = 1500;
    int topLevel_ = 0;
    int64_t consoleChars_ = 0;
    std::function<bool(const QString&)> fileGuard_;

public:
    // (command ...) calls of the current top-level evaluation.
    int64_t commandCalls_ = 0;
};

// The function sets (LispFunctions.cpp and the files beside it).
void DefineCoreFunctions(Interpreter& in);
void DefineFileFunctions(Interpreter& in);
void DefineDrawingFunctions(Interpreter& in);
void DefineAutomationFunctions(Interpreter& in);
// not, member, subst, wcmatch, entdel, entmod and dictnext (ImageFunctions.cpp).
void DefineImageFunctions(Interpreter& in);

// AutoLISP's equal without a fuzz: numbers by value, strings, enames, lists element by element.
bool Equal(const Value& x, const Value& y, int depth = 0);

// Argument helpers for the functions.
const QString& StringArg(Interpreter& in, const Value& v);
// Automation values and back: numbers, strings, T and nil, objects, arrays as lists.
Value FromVariant(Interpreter& in, const Variant& v);
Variant ToVariant(const Value& v);
int32_t IntArg(Interpreter& in, const Value& v);
double NumberArg(Interpreter& in, const Value& v);

} // namespace cadsim::lisp
