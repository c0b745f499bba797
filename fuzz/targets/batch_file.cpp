// A batch command file read and run line by line, on a host that only takes note.
#include "fuzz/FuzzSupport.h"
#include "fuzz/QuietBatchHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietBatchHost host;
    RunBatchCommandFile(host, fuzz::InputFile(data, size, QStringLiteral("batch.txt")));
    return 0;
}
