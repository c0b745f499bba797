// The scripted user as the families' waiting members see it: a clicked point (a point, a corner, or
// the point of a picked element), or a picked element with its point; anything else is a cancel.
#pragma once

#include "cadsim/objects/SimState.h"

#include <optional>

namespace cadsim {

struct PickedElement {
    const Element* element = nullptr;
    const Raster* raster = nullptr; // a raster picked in place of an element
    Point3 point;
};

// The next click; nullopt for Escape, Enter, Reset, typed input or an empty queue. Motion is skipped.
std::optional<Point3> TakeClick(SimState& sim, const char* member);
// The next pick of an element of the active document; nullopt when the user did anything else.
std::optional<PickedElement> TakeElementPick(SimState& sim, const char* member);
// The next pick of an element or a raster (by its handle) of the active document.
std::optional<PickedElement> TakeEntityPick(SimState& sim, const char* member);

} // namespace cadsim
