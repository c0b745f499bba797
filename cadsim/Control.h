// "CadSim.Control": what a test drives the program's simulator with. Its calls are neither journalled
// nor subject to the simulator's member faults; a busy state of all calls rejects them too, since the
// incoming-call filter cannot tell them apart (SIGTERM still ends the program then).
//   Script(line), Input(line), Fault(line)  run one script statement (E_INVALIDARG with the reason)
//   Free()                                  ends every busy state
//   Journal                                 the journal's text, LF after each line
//   Rasters                                 the active drawing's rasters, one a line: the file, the insertion
//                                           corner's x and y, width, height and rotation (radians), TAB apart
//   TakeInput()                             the next input event as a script line, as a waiting member takes it
//   Quit()                                  ends the program after the call
#pragma once

#include "cadsim/Simulator.h"
#include "platform/automation/Object.h"

#include <functional>

namespace cadsim {

inline constexpr const char* kControlProgId = "CadSim.Control";

class ControlObject final : public automation::DispatchObject {
public:
    ControlObject(Simulator& simulator, std::function<void()> quit);
};

} // namespace cadsim
