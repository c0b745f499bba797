// MicroStation element dumps.
#include "cadexchange/elements/UstnElementDump.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::InputFile(data, size, QStringLiteral("dump.txt"));
    // Refusing a malformed dump is a normal outcome, so DumpReadError ends the input quietly;
    // other exceptions still escape.
    try {
        elements::ReadUstnElementDump(path);
    } catch (const elements::DumpReadError&) {
    }
    return 0;
}
