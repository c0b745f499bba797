// The raster list that MicroStation's macro writes into "Sheetsmith_out.tmp".
#include "cadexchange/RasterExchangeFiles.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QStringList> lines = exchange::ReadLines(fuzz::InputFile(data, size, QStringLiteral("Sheetsmith_out.tmp")));
    if (!lines)
        return 0;
    QString dropped;
    // Each description the reader accepts is formatted back into lines and the result dropped, so
    // the formatting also runs on values taken from the input.
    for (const exchange::RasterDescription& d : exchange::ReadRasterList(*lines, &dropped))
        exchange::DescriptionLines(d);
    return 0;
}
