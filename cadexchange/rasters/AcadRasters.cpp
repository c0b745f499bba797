#include "cadexchange/rasters/AcadRasters.h"

#include "cadlink/Hookplane.h"

namespace rasters::acad {

namespace {

template <typename R = int>
R NotBuilt(const char* member)
{
    LogNotBuilt(member);
    return R{};
}

} // namespace

int ListDrawingRasters(QList<PRas>&) { return NotBuilt("ListDrawingRasters"); }
int AttachRaster(PRas, bool) { return NotBuilt("AttachRaster"); }
bool DetachRaster(PRas) { return NotBuilt<bool>("DetachRaster"); }
int ReadRasterByHandle(const QString&, CadRasterPlacement&) { return NotBuilt("ReadRasterByHandle"); }
int RedrawRaster(PRas) { return NotBuilt("RedrawRaster"); }
int SetRasterColor(PRas) { return NotBuilt("SetRasterColor"); }
int SetRasterVisibility(PRas, bool) { return NotBuilt("SetRasterVisibility"); }
int SetRasterTransparency(PRas, bool) { return NotBuilt("SetRasterTransparency"); }
int ReloadRaster(PRas, const QString&) { return NotBuilt("ReloadRaster"); }
int LoadImgDetach() { return NotBuilt("LoadImgDetach"); }

} // namespace rasters::acad
