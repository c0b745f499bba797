// MicroStation's drawing: the active settings that keyins and the V8 object model share, the
// stamping of new elements with them, and the V8 members that create, find and remove elements
// (line, text, text node and cell elements, levels, line styles, the element caches, extended data).
#pragma once

#include "cadsim/objects/SimObject.h"

namespace cadsim {

// An immediate keyin's setting ("LV", "CO", "WT", "LC", "TH", "TW", "AS", "ACTIVE TXJ",
// "TEXTSTYLESET SINGLELINEJUST", "ACTIVE ANGLE") into the active settings; false when refused (a
// level that the design file lacks).
bool NoteUstnSetting(SimState& sim, const QString& key, const QString& value);
// The active level, colour, weight, style and, for texts and cells, height, justification, angle, scale.
void StampUstnElement(const SimState& sim, Element& element);
// The justification names of the keyins and the object model's numbers as one name ("centercenter").
QString UstnJustificationName(const QString& keyinOrValue);

void AddUstnApplicationMembers(SimObject& application, const std::shared_ptr<SimState>& state);
void AddUstnDesignFileMembers(SimObject& file, const std::shared_ptr<SimState>& state, int serial);

} // namespace cadsim
