// The completion marker "Hookplane_end.tmp" after an "AttachRaster" run.
#include "cadexchange/RasterExchangeFiles.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    exchange::ReadAttachAnswer(exchange::ReadLines(fuzz::InputFile(data, size, QStringLiteral("Hookplane_end.tmp"))));
    return 0;
}
