// ".geo" corner files beside a raster of a known size.
#include "calibration/GeoFile.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString geo = fuzz::InputFile(data, size, QStringLiteral("map.geo"));
    TRas ras;
    ras.FilePath = geo.left(geo.size() - 3) + QStringLiteral("tif");
    ras.Width = 640;
    ras.Height = 480;
    ReadGeoFile(ras);
    return 0;
}
