// Runs a compiled program from its Sub main: statements, expressions, the language's functions, the
// program's files (closed at its end), On Error Resume Next, and the limits that keep any program
// finite: a step limit, a call-depth limit and, when set, a folder outside of which no file is written.
#pragma once

#include "cadsim/basic/Compiler.h"
#include "cadsim/basic/Object.h"
#include "cadsim/model/MemoryBudget.h"

#include <functional>

namespace cadsim::basic {

// What the library behind a program provides at run time.
class Library {
public:
    virtual ~Library() = default;
    virtual const LibraryNames& Names() const = 0;
    virtual std::shared_ptr<Object> Global(int slot) = 0;
    virtual Value Call(int function, Args& args) = 0;
    virtual std::shared_ptr<Object> New(const QString& objectClass) = 0;
    // The library's answer to the Option Base of the program (arrays it makes start there).
    virtual void SetOptionBase(int) {}
};

// Steps count statements and the characters of the texts made; memory counts from the run's start.
struct RunLimits {
    int64_t maxSteps = 50'000'000;
    int64_t maxMemoryBytes = MemoryBudget::kDefaultBytes; // past it the run ends with "Out of memory"
    int maxDepth = 200;
    int64_t maxOutputBytes = int64_t(1) << 30; // written to files in all
    QString fileRoot; // empty: files anywhere
};

struct RunResult {
    enum class Status { Done, RuntimeError, StepLimit, DepthLimit };
    Status status = Status::Done;
    int line = 0;
    QString error;
    int64_t steps = 0;
};

class Interpreter {
public:
    Interpreter(const Program& program, Library& library, RunLimits limits);
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // Each file the program closed (also at its end), by its path.
    void OnFileWritten(std::function<void(const QString&)> f) { fileWritten_ = std::move(f); }
    RunResult Run();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::function<void(const QString&)> fileWritten_;
};

} // namespace cadsim::basic
