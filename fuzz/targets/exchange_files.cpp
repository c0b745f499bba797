// The raster-list and points exchange files of the CAD-side macros.
#include "cadexchange/RasterExchangeFiles.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QStringList> lines = exchange::ReadLines(fuzz::InputFile(data, size, QStringLiteral("list.tmp")));
    if (!lines)
        return 0;
    for (int first = 0; first < lines->size(); first += 6)
        exchange::ReadDescription(*lines, first);
    return 0;
}
