// What the raster record and the GeoTIFF writer need of the CAD link. The link installs its own
// functions at start; until then there is no CAD: placements compare with their pixel counts, and
// no raster is detached or attached.
#pragma once

#include <functional>

struct TRas;

struct TRasCadLink {
    // The connected CAD (the IntelliCAD family with its point objects) places rasters by corner and
    // extents only, so records of different pixel counts may still hold the same placement.
    std::function<bool()> IcadPointObjectsConnected;
    // Detaches the raster from the drawing (its file is held open there); answers whether it was.
    std::function<bool(TRas&)> DetachRaster;
    // Attaches a raster detached before at the record's placement.
    std::function<void(TRas&)> AttachRaster;
};

void SetRasCadLink(TRasCadLink link);
const TRasCadLink& RasCadLink();

// Through the installed link; without one nothing is detached (false) or attached.
bool LinkDetachRaster(TRas& Ras);
void LinkAttachRaster(TRas& Ras);
