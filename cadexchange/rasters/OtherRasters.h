// Rasters in the drawing on TurboCAD, CorelDRAW and DesignCAD.
#pragma once

#include "cadexchange/rasters/Reload.h"
#include "cadlink/CadBackend.h"

#include <QList>
#include <QString>

namespace family::other {

// The rasters port of TurboCAD, CorelDRAW and DesignCAD.
class Rasters final : public FamilyRasters {
public:
    CAD_RASTER_ROUTES_OVERRIDES
    CadAttach CheckWorldFile(TRas& ras) override;
};

} // namespace family::other
