// The drawing members of TurboCAD (Graphics, Blocks, Properties), DesignCAD (SilentMode, Line, Text,
// CmdPoints) and CorelDRAW (ActiveLayer, ActiveShape) on their document objects.
#pragma once

#include "cadsim/objects/SimObject.h"

namespace cadsim {

void AddTurboCadDrawingMembers(SimObject& drawing, const std::shared_ptr<SimState>& state, int serial);
void AddDesignCadDrawingMembers(SimObject& document, const std::shared_ptr<SimState>& state, int serial);
void AddCorelDrawingMembers(SimObject& document, const std::shared_ptr<SimState>& state, int serial);

} // namespace cadsim
