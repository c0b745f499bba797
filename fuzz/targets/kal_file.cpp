// ".kal" control-point files.
#include "fuzz/FuzzSupport.h"
#include "mainwindow/calpage/pointfiles/CpFiles.h"

// Reads the same file with an ordinary height, with zero and with the largest int, the edge cases
// for arithmetic.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::InputFile(data, size, QStringLiteral("points.kal"));
    for (int height : {500, 0, 2147483647})
        ReadKalFile(path, height);
    return 0;
}
