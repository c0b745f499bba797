// The raster members of the real CAD link: each picks the route of the connected CAD's family.
// Answers are the CAD operation results (crDone, crNotDone, crNoRasterAdded, crNoWorldFile,
// crNoOperation); records stay owned by the caller.
#pragma once

#include "cadlink/CadBackend.h"

#include <QList>
#include <QString>

namespace rasters {

// The drawing's rasters as new records, in the drawing's order (the caller merges them).
int ListDrawingRasters(QList<PRas>& drawing);
int AttachRaster(PRas ras, bool fromWorldFile);
bool DetachRaster(PRas ras);
int ReadRasterByHandle(const QString& handle, CadRasterPlacement& placement);
int RedrawRaster(PRas ras);
int SetRasterColor(PRas ras);
int SetRasterVisibility(PRas ras, bool on);
int SetRasterTransparency(PRas ras, bool on);
// The raster's new content written and shown (the one reload flow of every family).
int ReloadRaster(PRas ras, const QString& newFile, bool saveAsNew, bool allowAbort);
int LoadImgDetach();

} // namespace rasters
