// Rasters in the drawing on the AutoCAD family (automation, VBA, AutoLISP, LT, BricsCAD) and the IntelliCAD family.
#pragma once

#include "cadexchange/rasters/Reload.h"
#include "cadlink/CadBackend.h"

#include <QList>
#include <QString>

namespace rasters::acad {

// The rasters port of the AutoCAD and IntelliCAD families.
class Rasters final : public FamilyRasters {
public:
    CAD_RASTER_ROUTES_OVERRIDES
    // Sends the AutoLISP image library (imgdetach, imgloadstat, fixlist) to the CAD.
    int LoadImgDetach() override;
};

} // namespace rasters::acad
