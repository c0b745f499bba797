#include "cadexchange/rasters/AcadRasters.h"

#include "cadlink/Hookplane.h"

namespace rasters::acad {

// The reload flow's CAD half is the raster exchange's; this family's members for it come with that flow.
int ReloadRaster(PRas, const QString&)
{
    LogNotBuilt("ReloadRaster");
    return 0;
}

} // namespace rasters::acad
