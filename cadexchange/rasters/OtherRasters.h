// Rasters in the drawing on TurboCAD, CorelDRAW and DesignCAD.
#pragma once

#include "cadlink/CadBackend.h"

#include <QList>
#include <QString>

namespace rasters::other {

int ListDrawingRasters(QList<PRas>& drawing);
int AttachRaster(PRas ras, bool fromWorldFile);
bool DetachRaster(PRas ras);
int ReadRasterByHandle(const QString& handle, CadRasterPlacement& placement);
int RedrawRaster(PRas ras);
int SetRasterColor(PRas ras);
int SetRasterVisibility(PRas ras, bool on);
int SetRasterTransparency(PRas ras, bool on);

} // namespace rasters::other
