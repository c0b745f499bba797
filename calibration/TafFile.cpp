/*
 * Writes the placement of an unrotated raster as a fixed list of text lines, deriving the
 * resolutions from pixel counts and extents. Records without usable geometry are turned away
 * first, which keeps the divisions below free of zero extents.
 */
#include "calibration/TafFile.h"

#include "calibration/SideFiles.h"
#include "core/MyUtls.h"
#include "core/_Funkcje.h"

#include <cmath>

int SaveTafFile(const TRas& Ras)
{
    if (!HasRasterGeometry(Ras) || IsRotationSignificant(Ras, 0.1))
        return 0;
    // Columns run along the easting, so Width pairs with dimy and Height with dimx: 1000 columns
    // over 500 give 1000 * 25.4 / 500 = 50.8.
    const double xResolution = Ras.Width * 25.4 / Ras.dimy, yResolution = Ras.Height * 25.4 / Ras.dimx;
    if (!std::isfinite(xResolution) || !std::isfinite(yResolution))
        return 0; // a pixel size too small for a number
    const auto number = [](double v) { return FloatToTextFixed(v, 6); };
    const QStringList lines = {
        "[RasterDrawingParams]",
        "Color=8",
        "Orientation=1",
        "XInsertionPoint=" + number(Ras.y), // the format is easting first
        "YInsertionPoint=" + number(Ras.x),
        "XScale=1000.000000",
        "YScale=1000.000000",
        "XResolution=" + number(xResolution),
        "YResolution=" + number(yResolution),
        "Length=" + QString::number(Ras.Height),
        "Width=" + QString::number(Ras.Width),
        "Units=7",
        "Comment=",
        "GeoMapping=",
    };
    return WriteSideFile(PathNoExt(Ras.FilePath) + ".TAF", lines) ? 1 : 0;
}
