/*
 * Takes a macro from file or text through decoding, compiling and running, and turns each outcome
 * into a MacroResult and journal lines.
 */
#include "cadsim/basic/Macro.h"

#include "cadsim/basic/MbeLibrary.h"
#include "platform/os/TextCodec.h"

#include <QFile>
#include <QFileInfo>

namespace cadsim::basic {

MacroResult RunMacroSource(SimState& sim, UstnSession& session, const QString& source, const QString& name,
                           const RunLimits& limits)
{
    MacroResult result;
    const CompileResult compiled = Compile(source, MbeNames());
    // After a compile error the status still reads Done, so a caller has to look at compiled or
    // error first.
    if (!compiled.program) {
        result.errorLine = compiled.errorLine;
        result.error = compiled.error;
        sim.journal.Add(QStringLiteral("basic %1 compile error line %2: %3").arg(name).arg(compiled.errorLine).arg(compiled.error));
        return result;
    }
    result.compiled = true;
    sim.journal.Add(QStringLiteral("basic %1 run").arg(name));
    MbeLibrary library(sim, session);
    // The interpreter is given references to the program and the library; both are declared before
    // it and so outlive it.
    Interpreter interpreter(*compiled.program, library, limits);
    // Has to be set before Run, which reports files while the program runs.
    interpreter.OnFileWritten([&sim](const QString& path) { sim.NoteFileWritten(path); });
    const RunResult run = interpreter.Run();
    result.status = run.status;
    result.steps = run.steps;
    if (run.status != RunResult::Status::Done) {
        result.errorLine = run.line;
        result.error = run.error;
        // A depth limit takes the other branch and is journalled like a runtime error, with its
        // line.
        if (run.status == RunResult::Status::StepLimit)
            sim.journal.Add(QStringLiteral("basic %1 stopped after %2 steps").arg(name).arg(run.steps - 1));
        else
            sim.journal.Add(QStringLiteral("basic %1 runtime error line %2: %3").arg(name).arg(run.line).arg(run.error));
    }
    return result;
}

MacroResult RunMacroFile(SimState& sim, UstnSession& session, const QString& path, const RunLimits& limits)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        sim.journal.Add(QStringLiteral("basic %1 cannot be read").arg(QFileInfo(path).fileName()));
        MacroResult result;
        result.error = QStringLiteral("cannot read %1").arg(path);
        return result;
    }
    return RunMacroSource(sim, session, os::DecodeText(f.readAll()), QFileInfo(path).fileName(), limits);
}

} // namespace cadsim::basic
