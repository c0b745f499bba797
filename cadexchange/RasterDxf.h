// The DXF file (release 13, ASCII, Windows-1250) that places one georeferenced raster image and holds
// nothing else, for any DXF reader and for the CADs that insert a DXF instead of attaching the raster.
#pragma once

#include <QString>
#include <QStringList>

// The file's lines (without line ends). x and y: the lower-left insertion corner in drawing axes
// (easting, northing); width and height: the extents in drawing units; angle: radians counter-clockwise;
// the pixel counts positive. The header's extents and the active view hold the image's corners.
QStringList RasterDxfLines(const QString& rasterPath, double x, double y, double width, double height, double angle,
                           int widthPixels, int heightPixels, bool showTransparent);

// Writes RasterDxfLines to dxfPath, with the pixel counts read from the raster file when either is 0, in Windows-1250 with CR LF through a safe save, so an old file stays
// whole when the write fails. False (and the reason in error), with nothing written, when the file cannot
// be written, the raster's path holds a line break, or a path holds a character that Windows-1250 lacks.
bool ExportRasterDxf(const QString& dxfPath, const QString& rasterPath, double x, double y, double width, double height,
                     double angle, int widthPixels, int heightPixels, bool showTransparent, QString* error = nullptr);

// The image key of the raster: its file name without folder and extension, letters a to z in capitals.
QString RasterDxfImageKey(const QString& rasterPath);
