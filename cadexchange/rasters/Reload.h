// Reloading a raster after its file was edited: the CAD lets go of the file where it must (a detach
// under an undo mark), the new content is written, and the raster comes back and shows it.
#pragma once

#include "calibration/RasterRecord.h"

#include <QString>
#include <QStringList>

namespace rasters {

// The whole reload over the CAD services; answers ReplaceRasterFile's result (reload::Written,
// NotWritten, Aborted, WriteFailed). The raster is back in the drawing on every path, and the link is
// closed when this call opened it.
int Reload(PRas ras, const QString& newFile, bool saveAsNew, bool allowAbort);

// The AutoLISP that has an AutoCAD-like CAD read the image definition of that name again, one program
// a line, by the CAD's name and versions; empty when that CAD reloads by a detach and a new attach.
QStringList ImageReloadLisp(const QString& cadName, int cadVersion, float cadVersionNumber, const QString& imageName);

} // namespace rasters
