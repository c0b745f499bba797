// Runs a MicroStation BASIC macro over the simulated CAD: compiles it (a compile error is journalled
// with its line and nothing runs), runs Sub main with the Mbe library, journals a runtime error or the
// step limit, and every file the macro wrote.
#pragma once

#include "cadsim/basic/Interpreter.h"
#include "cadsim/basic/Session.h"
#include "cadsim/objects/SimState.h"

namespace cadsim::basic {

struct MacroResult {
    bool compiled = false;
    int errorLine = 0; // of the compile or runtime error
    QString error;     // empty when the macro ran to its end
    RunResult::Status status = RunResult::Status::Done;
    int64_t steps = 0;
};

// `name` names the macro in the journal ("basic NAME ...").
MacroResult RunMacroSource(SimState& sim, UstnSession& session, const QString& source, const QString& name,
                           const RunLimits& limits = {});
// The macro file's text: UTF-8, or Windows-1250 when it is not valid UTF-8.
MacroResult RunMacroFile(SimState& sim, UstnSession& session, const QString& path, const RunLimits& limits = {});

} // namespace cadsim::basic
