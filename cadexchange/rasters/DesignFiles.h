// The files through which DesignCAD attaches a raster: a BasicCAD macro (".d3m") that loads the bitmap
// between two corners, and a drawing file (".dc3") of one image entity loaded as a symbol.
#pragma once

#include "calibration/RasterRecord.h"

#include <QString>
#include <QStringList>

namespace family::other {

// A real number in DesignCAD's scientific form, 23 characters: a blank or "-", one digit, a point, 14
// digits, "E", the exponent's sign and four digits (" 1.50000000000000E+0003").
QString DesignCadReal(double value);
// The macro's lines: the start point at the origin, then LoadBMP between the lower-left corner
// (easting y, northing x) and the opposite one of the unrotated raster, and the raster's file.
QStringList DesignCadMacroLines(const TRas& ras);
// The drawing file's lines: the numbers scaled by 8 with four decimals, the four corners of the
// unrotated raster counter-clockwise from the lower-left one, then the raster's file.
QStringList DesignCadSymbolLines(const TRas& ras);

// Writes the lines with CR LF in Windows-1250, the 8-bit form DesignCAD reads. False (the reason in
// why), with nothing written, when a line holds a line break or a character Windows-1250 lacks, or
// the file cannot be written.
bool WriteDesignCadFile(const QString& path, const QStringList& lines, QString& why);

} // namespace family::other
