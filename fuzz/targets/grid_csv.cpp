// The CSV form of the string grid (control-point tables and lists).
#include "core/VtGridModel.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::InputFile(data, size, QStringLiteral("table.csv"));
    TVtGridModel grid(6, 3);
    grid.ReadCSV(path);
    TVtGridModel appended(6, 3);
    appended.ReadCSV2(path, false, false);
    return 0;
}
