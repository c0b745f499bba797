// The drawing commands of the AutoCAD and IntelliCAD families' command line as prompt machines:
// _LINE, _RECTANGLE, _.UNDO, _TEXT and _-TEXT, _INSERT and _-INSERT, _-LAYER, _-COLOR and _COLOR,
// CELWEIGHT, CELTYPE, _TEXTSIZE, _EXPLODE, _-IMAGE and .STYLE. A command the faults refuse ("command NAME")
// takes its answers and does nothing.
#pragma once

#include "cadsim/CommandLine.h"

namespace cadsim {

// Starts the command of that name (upper-cased, without "_" and "."); false when it is none of these.
bool StartDrawingCommand(CommandLine& line, const QString& name, std::unique_ptr<CommandLine::Prompt>& prompt);

} // namespace cadsim
