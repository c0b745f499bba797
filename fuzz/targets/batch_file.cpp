// A batch command file read and run line by line, on a host that only takes note, and its first line read
// for the raster to read ahead.
#include "fuzz/FuzzSupport.h"
#include "fuzz/QuietBatchHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietBatchHost host;
    const QString file = fuzz::InputFile(data, size, QStringLiteral("batch.txt"));
    FirstLoadedRaster(file);
    RunBatchCommandFile(host, file);
    return 0;
}
