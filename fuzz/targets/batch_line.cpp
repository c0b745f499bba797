// One batch or DDE line through the command interpreter, on a host that only takes note.
#include "fuzz/FuzzSupport.h"
#include "fuzz/QuietBatchHost.h"
#include "platform/os/TextCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietBatchHost host;
    ExecuteBatchCommand(host, os::DecodeText(fuzz::Bytes(data, size)));
    return 0;
}
