// What the raster record and the GeoTIFF writer need of the CAD link. The link installs its own
// function at start; until then there is no CAD, and placements compare with their pixel counts.
#pragma once

#include <functional>

struct TRas;

struct TRasCadLink {
    // The connected CAD (the IntelliCAD family with its point objects) places rasters by corner and
    // extents only, so records of different pixel counts may still hold the same placement.
    std::function<bool()> IcadPointObjectsConnected;
};

void SetRasCadLink(TRasCadLink link);
const TRasCadLink& RasCadLink();

// The drawing as the one who moves or rewrites a raster sees it (the calibration's host, which the
// main window implements).
class TDrawingRasters {
public:
    virtual ~TDrawingRasters() = default;
    // Detaches the raster from the drawing (its file is held open there); answers whether it was.
    virtual bool DetachRaster(TRas& Ras) = 0;
    // Attaches a raster detached before at the record's placement; answers whether the drawing holds it.
    virtual bool AttachRaster(TRas& Ras) = 0;
};
