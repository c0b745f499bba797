// The drawing members of TurboCAD (Graphics, Blocks, Properties), DesignCAD (SilentMode, Line, Text,
// CmdPoints) and CorelDRAW (ActiveLayer, ActiveShape) on their document objects.
#pragma once

#include "cadsim/objects/SimObject.h"

namespace cadsim {

// The open document of the serial number; the CAD's disconnection error once it was closed.
Document& OtherDocument(SimState& sim, int serial);

void AddTurboCadDrawingMembers(SimObject& drawing, const std::shared_ptr<SimState>& state, int serial);
void AddDesignCadDrawingMembers(SimObject& document, const std::shared_ptr<SimState>& state, int serial);
void AddCorelDrawingMembers(SimObject& document, const std::shared_ptr<SimState>& state, int serial);

} // namespace cadsim
