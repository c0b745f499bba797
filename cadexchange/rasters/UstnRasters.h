// Rasters in the drawing on MicroStation V7 and V8 (automation, VBA macros, BASIC macros).
#pragma once

#include "cadexchange/rasters/Reload.h"
#include "cadlink/CadBackend.h"

#include <QList>
#include <QString>

namespace family::ustn {

// The rasters port of MicroStation V7 and V8.
class Rasters final : public FamilyRasters {
public:
    CAD_RASTER_ROUTES_OVERRIDES
    CadAttach CheckWorldFile(TRas& ras) override;
    CadAnswer AttachRasters(const QStringList& files, QStringList& failed) override;
    CadAnswer ReadableRasterFormats(QList<CadRasterFileHandler>& handlers) override;
    CadAnswer ExportRasterFormats(QStringList& list) override;
    CadAnswer SaveRasterAs(const CadRasterSaveAs& request) override;
};

} // namespace family::ustn
