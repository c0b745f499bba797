// World files beside a raster of a known size.
#include "calibration/WorldFile.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString world = fuzz::InputFile(data, size, QStringLiteral("map.tfw"));
    TRas ras;
    ras.FilePath = world.left(world.size() - 3) + QStringLiteral("tif");
    ras.Width = 640;
    ras.Height = 480;
    ReadWorldFile(ras);
    return 0;
}
