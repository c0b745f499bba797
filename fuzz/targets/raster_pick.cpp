// The answer file of "GetRasterUser": the raster the user picked in the drawing.
#include "cadexchange/RasterExchangeFiles.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const std::optional<QStringList> lines = exchange::ReadLines(fuzz::InputFile(data, size, QStringLiteral("pick.tmp"))))
        if (const auto d = exchange::ReadRasterPick(*lines))
            exchange::DescriptionLines(*d);
    return 0;
}
