// Rasters in the drawing on MicroStation V7 and V8 (automation, VBA macros, BASIC macros).
#pragma once

#include "cadlink/CadBackend.h"

#include <QList>
#include <QString>

namespace rasters::ustn {

int ListDrawingRasters(QList<PRas>& drawing);
int AttachRaster(PRas ras, bool fromWorldFile);
bool DetachRaster(PRas ras);
int ReadRasterByHandle(const QString& handle, CadRasterPlacement& placement);
int RedrawRaster(PRas ras);
int SetRasterColor(PRas ras);
int SetRasterVisibility(PRas ras, bool on);
int SetRasterTransparency(PRas ras, bool on);

} // namespace rasters::ustn
