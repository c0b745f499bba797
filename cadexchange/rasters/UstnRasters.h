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
    int ListDrawingRasters(QList<PRas>& drawing) override;
    int AttachRaster(PRas ras, bool fromWorldFile) override;
    bool DetachRaster(PRas ras) override;
    int ReadRasterByHandle(const QString& handle, CadRasterPlacement& placement) override;
    int RedrawRaster(PRas ras) override;
    int SetRasterColor(PRas ras) override;
    int SetRasterVisibility(PRas ras, bool on) override;
    int SetRasterTransparency(PRas ras, bool on) override;
};

} // namespace rasters::ustn
