// Rasters in the drawing on the AutoCAD family (automation, VBA, AutoLISP, LT, BricsCAD) and the IntelliCAD family.
#pragma once

#include "cadexchange/rasters/Reload.h"
#include "cadlink/CadBackend.h"

#include <QList>
#include <QString>

namespace family::acad {

// The rasters port of the AutoCAD and IntelliCAD families.
class Rasters final : public FamilyRasters {
public:
    CAD_RASTER_ROUTES_OVERRIDES
    CadAttach CheckWorldFile(TRas& ras) override;
    CadAnswer PickRaster(CadRasterPick& picked) override;
    // Sends the AutoLISP image library (imgdetach, imgloadstat, fixlist) to the CAD.
    CadAnswer LoadImgDetach() override;
};

} // namespace family::acad
