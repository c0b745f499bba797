// MicroStation's raster functions as the main window uses them: the formats it reads and writes and
// its own save of an attached raster under another format. Each answers the CAD operation result.
#pragma once

#include "cadlink/CadBackend.h"

int CadReadableRasterFormats(QList<CadRasterFileHandler>& handlers);
int CadExportRasterFormats(QList<CadRasterFormat>& formats);
int CadSaveRasterAs(const CadRasterSaveAs& request);
