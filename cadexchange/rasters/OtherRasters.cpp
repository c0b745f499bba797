#include "cadexchange/rasters/OtherRasters.h"

#include "cadexchange/RasterPortCalls.h"
#include "cadexchange/rasters/OtherRoutes.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLinkState.h"

namespace family::other {

// TurboCAD, DesignCAD and CorelDRAW keep no raster list and no placement to read back.
CadAnswer Rasters::ListDrawingRasters(QList<PRas>&) { return CadAnswer::NoOperation; }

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

CadAnswer Rasters::DetachRaster(PRas ras)
{
    if (!ras)
        return CadAnswer::NotDone;
    bool gone = false;
    switch (CadLink().platform.CadType) {
    case cadTurbo: gone = TurboDetach(*ras); break;
    case cadCorel: gone = CorelDetach(*ras); break;
    case cadDesign: gone = DesignDetach(*ras); break;
    default: return CadAnswer::NoOperation;
    }
    return gone ? CadAnswer::Done : CadAnswer::NotDone;
}

CadAnswer Rasters::ReadRasterByHandle(const QString&, CadRasterPlacement&) { return CadAnswer::NoOperation; }

// Redraw, colour, visibility and transparency are MicroStation's and the AutoCAD families' only.
CadAnswer Rasters::RedrawRaster(PRas) { return CadAnswer::NotDone; }
CadAnswer Rasters::SetRasterColor(PRas) { return CadAnswer::NotDone; }
CadAnswer Rasters::SetRasterVisibility(PRas, bool) { return CadAnswer::NotDone; }
CadAnswer Rasters::SetRasterTransparency(PRas, bool) { return CadAnswer::NotDone; }

} // namespace family::other
