// AutoCAD-family entity dumps.
#include "cadexchange/elements/LispEntityDump.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::InputFile(data, size, QStringLiteral("dump.lsp"));
    // Only a dump the reader refuses is passed over; an exception of another type leaves the
    // function and stops the run.
    try {
        elements::ReadLispEntityDump(path, [](int lineweight) { return lineweight / 10.0; });
    } catch (const elements::DumpReadError&) {
    }
    return 0;
}
