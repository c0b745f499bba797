#include "cadexchange/rasters/OtherRasters.h"

#include "cadexchange/RasterPortCalls.h"
#include "cadexchange/rasters/OtherRoutes.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLinkState.h"

namespace family::other {

// TurboCAD, DesignCAD and CorelDRAW keep no raster list and no placement to read back.
int Rasters::ListDrawingRasters(QList<PRas>&) { return crNoOperation; }

CadAttach Rasters::CheckWorldFile(TRas& ras)
{
    // None of them reads a world file itself: the record takes its placement first.
    return WorldFileMissing(ras, true) ? CadAttach::NoWorldFile : CadAttach::Attached;
}

CadAttachAnswer Rasters::AttachRaster(PRas ras, bool)
{
    if (!ras)
        return CadAttach::NotAttached;
    switch (CadLink().platform.CadType) {
    case cadTurbo: return TurboAttach(*ras);
    case cadCorel: return CorelAttach(*ras);
    case cadDesign: return DesignAttach(*ras);
    default: return CadAttach::NoOperation;
    }
}

bool Rasters::DetachRaster(PRas ras)
{
    if (!ras)
        return false;
    switch (CadLink().platform.CadType) {
    case cadTurbo: return TurboDetach(*ras);
    case cadCorel: return CorelDetach(*ras);
    case cadDesign: return DesignDetach(*ras);
    default: return false;
    }
}

int Rasters::ReadRasterByHandle(const QString&, CadRasterPlacement&) { return crNoOperation; }

// Redraw, colour, visibility and transparency are MicroStation's and the AutoCAD families' only.
int Rasters::RedrawRaster(PRas) { return crNotDone; }
int Rasters::SetRasterColor(PRas) { return crNotDone; }
int Rasters::SetRasterVisibility(PRas, bool) { return crNotDone; }
int Rasters::SetRasterTransparency(PRas, bool) { return crNotDone; }

} // namespace family::other
