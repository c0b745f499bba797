// The raster size probe: width and height of a raster file read from its header, without loading it.
#pragma once

#include <QString>

// TIFF, JPEG (baseline and extended frames), PNG, GIF and BMP by the file's extension. True with both
// sizes above 0; false for any other extension, a damaged header or a frame type it does not read.
bool GetImageSize(const QString& path, int& Width, int& Height);
