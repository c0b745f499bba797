// The extents of a newly loaded raster from the requested placement and the image's pixel counts.
#pragma once

struct TRasterExtents {
    double dimx = 0; // along the raster's up axis (northing)
    double dimy = 0; // along its right axis (easting)
};

// width and height are the requested extents along the easting and the northing, either of which may
// be 0 (it then follows from the other through the image's proportions). squarePixels reduces the
// larger pixel size to the smaller. A positive pixelSize gives both extents from the pixel counts; a
// negative one is -(scale * 0.0254), divided by the file's horizontal resolution (dots per inch, 300
// when the file has none).
TRasterExtents RasterExtents(double width, double height, double pixelSize, bool squarePixels,
                             int imageWidth, int imageHeight, double xdpi);

#include <QString>

// The placement dialog's ways of placing a raster.
enum class TPlacementMethod { SelectedElements, TypedCoordinates, Georeference, PickedRectangle };

// What the placement dialog holds when it is confirmed.
struct TPlacementChoice {
    TPlacementMethod method = TPlacementMethod::PickedRectangle;
    double xBottom = 0; // lower-left corner: northing
    double yLeft = 0;   // and easting
    double height = 0;  // extent along the northing
    double width = 0;   // extent along the easting
    int dimItem = 0;    // the given dimension: 0 height, 1 width, 2 top x, 3 right y, 4 print resolution
    QString dpiText;    // print resolution ("default": the file's own)
    QString scaleText;  // print scale denominator
};

// The arguments of the record's filling: corner, extents (0: from the other one or the pixel counts),
// pixel size (see RasterExtents) and whether the georeference files place the raster. With
// pickRectangle the corner and extents come from a rectangle picked in the drawing instead.
struct TPlacement {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double pixelSize = 0;
    bool useGeoref = false;
    bool pickRectangle = false;
};

TPlacement PlacementFromChoice(const TPlacementChoice& choice);

// Why a choice cannot place a raster of a size above zero: "" when it can, else "extent" (the given
// height or width is not above zero), "resolution" (a print resolution given as a number is not above
// zero) or "scale" (the scale is no number above zero while the resolution gives the size, or it is a
// whole number not above zero, which would become the map scale).
QString PlacementProblem(const TPlacementChoice& choice);
