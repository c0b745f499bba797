// Rasters in the drawing on MicroStation V7 and V8 (automation, VBA macros, BASIC macros).
#pragma once

#include "cadexchange/rasters/Reload.h"
#include "cadlink/CadBackend.h"

#include <QList>
#include <QString>

namespace rasters::ustn {

// The rasters port of MicroStation V7 and V8.
class Rasters final : public FamilyRasters {
public:
    CAD_RASTER_ROUTES_OVERRIDES
};

} // namespace rasters::ustn
