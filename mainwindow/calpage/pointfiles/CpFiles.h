// Control-point files: the ".kal" file of the system (an INI file, one section per table row) and the
// outside ".cav" text file ("CADRASTER" on its first line). They exchange the four point columns of
// the control-point table: raster X, raster Y (pixel row from the top), design X, design Y.
#pragma once

#include <QList>
#include <QString>

#include <functional>

struct TCpFileRow {
    QString RasterX;
    QString RasterY;
    QString DesignX;
    QString DesignY;
    bool operator==(const TCpFileRow&) const = default;
    bool IsEmpty() const { return RasterX.isEmpty() && RasterY.isEmpty() && DesignX.isEmpty() && DesignY.isEmpty(); }
};

// Whether the path names a ".kal" file (any letter case); everything else is read as ".cav".
bool IsKalFile(const QString& path);

// Replaces the file with one section per row up to the first empty row. Raster Y is stored counted
// from the bottom edge of an image of imageHeight rows. False (old file untouched) when writing fails.
bool SaveKalFile(const QString& path, const QList<TCpFileRow>& rows, int imageHeight, QString* error = nullptr);

// The rows of a ".kal" file; a missing key reads as "err", a raster Y that is no whole number (or
// gives a row outside the int range) ends the reading at its row, another value that is no finite
// number ends it before its row. A file past the bound of a file of rows gives no row, and refusal,
// when given, gets its message.
QList<TCpFileRow> ReadKalFile(const QString& path, int imageHeight, QString* refusal = nullptr);

// Pixel column and row (whole numbers) of a drawing point (northing, easting) on the source raster;
// false when the position does not fit.
using WorldToPixelFn = std::function<bool(double north, double east, int& column, int& row)>;

// The rows of a ".cav" file; false when the file is empty, unreadable, past the bound of a file of rows
// (refusal, when given, gets its message), lacks the "CADRASTER" mark or holds a point whose values are
// no finite numbers. A line whose point lies beyond any pixel position is left out.
bool ReadCavFile(const QString& path, const WorldToPixelFn& worldToPixel, QList<TCpFileRow>& rows,
                 QString* refusal = nullptr);
