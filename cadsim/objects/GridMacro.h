// The drawing module's grid macro: draws the nodes of a coordinate grid from the request file.
#pragma once

#include "cadsim/objects/SimState.h"

namespace cadsim {

// "Hookplane_in.tmp" holds "DrawGrid", the kind (0 blocks, 1 crosses, 2 numbers), the step, X min,
// Y min, X max, Y max (X the northing, drawn as the CAD's y), the block, the text prefix and the break
// file (which may be left out). Nodes go row by row (constant X), numbered 1, 2, 3, ...; the macro
// stops once the break file exists at every fifth number. A request it cannot read draws nothing.
void PlayDrawGrid(SimState& sim, const QString& name);

} // namespace cadsim
