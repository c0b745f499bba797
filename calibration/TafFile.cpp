#include "calibration/TafFile.h"

#include "calibration/SideFiles.h"
#include "core/MyUtls.h"
#include "core/_Funkcje.h"

int SaveTafFile(const TRas& Ras)
{
    if (!HasRasterGeometry(Ras) || IsRotationSignificant(Ras, 0.1))
        return 0;
    const auto number = [](double v) { return FloatToTextFixed(v, 6); };
    const QStringList lines = {
        "[RasterDrawingParams]",
        "Color=8",
        "Orientation=1",
        "XInsertionPoint=" + number(Ras.y), // the format is easting first
        "YInsertionPoint=" + number(Ras.x),
        "XScale=1000.000000",
        "YScale=1000.000000",
        "XResolution=" + number(Ras.Width * 25.4 / Ras.dimy),
        "YResolution=" + number(Ras.Height * 25.4 / Ras.dimx),
        "Length=" + QString::number(Ras.Height),
        "Width=" + QString::number(Ras.Width),
        "Units=7",
        "Comment=",
        "GeoMapping=",
    };
    return WriteSideFile(PathNoExt(Ras.FilePath) + ".TAF", lines) ? 1 : 0;
}
