// MicroStation's rasters: the V8 raster manager of the object model (collection, raster, its
// information, georeference, display and extended information), and the attach and detach that the
// keyins, the object model and the VBA macros share.
#pragma once

#include "cadsim/objects/SimObject.h"

#include <optional>

namespace cadsim {

// Attaches the file to the active document (its pixels read from the file) and journals it; nullptr
// without a document or when the file is missing.
Raster* UstnAttach(SimState& sim, Raster raster);
// Detaches the active document's raster at that index and journals it.
void UstnDetach(SimState& sim, size_t index);

// Application.RasterManager.
void AddUstnRasterMembers(SimObject& application, const std::shared_ptr<SimState>& state);

} // namespace cadsim
