#include "cadexchange/rasters/OtherRasters.h"

#include "cadexchange/rasters/OtherRoutes.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLinkState.h"

namespace rasters::other {

// TurboCAD, DesignCAD and CorelDRAW keep no raster list and no placement to read back.
int Rasters::ListDrawingRasters(QList<PRas>&) { return crNoOperation; }

int Rasters::AttachRaster(PRas ras, bool)
{
    if (!ras)
        return crNotDone;
    switch (CadLink().platform.CadType) {
    case cadTurbo: return TurboAttach(*ras);
    case cadCorel: return CorelAttach(*ras);
    case cadDesign: return DesignAttach(*ras);
    default: return crNoOperation;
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

} // namespace rasters::other
