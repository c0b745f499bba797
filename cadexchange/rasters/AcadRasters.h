// Rasters in the drawing on the AutoCAD family (automation, VBA, AutoLISP, LT, BricsCAD) and the IntelliCAD family.
#pragma once

#include "cadlink/CadBackend.h"

#include <QList>
#include <QString>

namespace rasters::acad {

int ListDrawingRasters(QList<PRas>& drawing);
int AttachRaster(PRas ras, bool fromWorldFile);
bool DetachRaster(PRas ras);
int ReadRasterByHandle(const QString& handle, CadRasterPlacement& placement);
int RedrawRaster(PRas ras);
int SetRasterColor(PRas ras);
int SetRasterVisibility(PRas ras, bool on);
int SetRasterTransparency(PRas ras, bool on);
// Sends the AutoLISP image library (imgdetach, imgloadstat, fixlist) to the CAD.
int LoadImgDetach();

} // namespace rasters::acad
