// The raster macros of MicroStation's project module "ReraviVaze", played on the drawing's rasters:
// each reads its request from and writes its answer to the exchange files of the private temporary
// folder.
#pragma once

#include "cadsim/objects/SimState.h"

namespace cadsim {

// "Sheetsmith_out.tmp": seven lines a raster (file, easting, northing, extent north, extent east,
// rotation, then the pixel size).
void PlayGenerateRasterList3(SimState& sim, const QString& macro);
// Attaches the raster that "Sheetsmith_out.tmp" describes at its placement.
void PlayAttachRaster(SimState& sim, const QString& macro);
// Detaches every raster of the file that "Sheetsmith_out.tmp" names in double quotes.
void PlayDelRaster(SimState& sim, const QString& macro);
// Answers in "Sheetsmith_out.tmp" the description of the raster at the position "Sheetsmith_in.tmp" holds.
void PlayGetRaster(SimState& sim, const QString& macro);
// "SetRedrRas <path>": redraws the rasters of that file.
void PlaySetRedrRas(SimState& sim, const QString& macro);

} // namespace cadsim
