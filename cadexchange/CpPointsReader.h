// The reader of the points file through which control points come from the drawing: lines (a line
// from a raster point to its design point) or pairs of texts of one name. It knows nothing of the
// CAD or the window: the lines of the file go in, the rows go to the control-point table.
#pragma once

#include <QString>
#include <QStringList>

// What the reader needs of the control-point table and its source raster. Points are the system's
// (north, east); pixel positions count from the top-left corner of the source raster's image.
class TCpTableSink {
public:
    virtual ~TCpTableSink() = default;
    // The raster point in drawing coordinates on the source raster as placed; into the current row,
    // then the next row is current.
    virtual bool PutCpRow(double rasterNorth, double rasterEast, double designNorth, double designEast) = 0;
    // A row of a text pair: its name and the raster point in whole pixels.
    virtual void PutCpTextRow(const QString& name, int column, int row, double designNorth, double designEast) = 0;
    // The unrounded pixel position of a drawing point on the source raster, and the image's size.
    virtual void RasterPixel(double north, double east, double& column, double& row) const = 0;
    virtual int ImageWidth() const = 0;
    virtual int ImageHeight() const = 0;
};

struct TCpReadOptions {
    int ElmMode = 1;              // 1 lines, else texts
    int TextsFormats = 0;         // 0 equal names, 1 names ending in "a" and "b"
    bool UseLastEditingLayer = true;
    bool IgnoreOutsideRaster = true;
    bool FirstAtRaster = true;
};

struct TCpReadResult {
    int Count = 0;       // rows written
    QStringList Ids;     // lines mode: the ids of the lines whose rows were written, each once
    bool Failed = false; // a record was malformed; the rows before it were written
};

// Four rows whose design points lie closer than this count as one cross (drawing units).
constexpr double kCrossTolerance = 1e-5;

TCpReadResult ReadCpPointsFile(const QStringList& lines, const TCpReadOptions& options, TCpTableSink& table);
