// Having the CAD show a raster's new content (CadReloadRaster) over the file half of RasterFileReplace.h.
#pragma once

#include "cadexchange/RasterFileReplace.h"
#include "calibration/RasterRecord.h"

#include <QString>

// The raster's new content written by ReplaceRasterFile's rules while the CAD lets go of the file where
// it holds it, then shown by the CAD; without a CAD that can reload, the file alone. Answers the
// file's result; the raster is in the drawing again on every path (an attach writing its world file
// first with WriteWorldFile, as CadAttachOptions says), and the messages of the attaches that put it
// back are shown here.
int CadReloadRaster(PRas Ras, const QString& NewFile, bool SaveAsNew, bool AllowAbort, bool WriteWorldFile = false);
// Sends the AutoLISP image library to the CAD: 1 sent, 0 not, -100 the platform has no AutoLISP.
int CadLoadImgDetach();
