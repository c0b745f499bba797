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
    int ListDrawingRasters(QList<PRas>& drawing) override;
    int AttachRaster(PRas ras, bool fromWorldFile) override;
    bool DetachRaster(PRas ras) override;
    int ReadRasterByHandle(const QString& handle, CadRasterPlacement& placement) override;
    int RedrawRaster(PRas ras) override;
    int SetRasterColor(PRas ras) override;
    int SetRasterVisibility(PRas ras, bool on) override;
    int SetRasterTransparency(PRas ras, bool on) override;
    // Sends the AutoLISP image library (imgdetach, imgloadstat, fixlist) to the CAD.
    int LoadImgDetach() override;
};

} // namespace rasters::acad
