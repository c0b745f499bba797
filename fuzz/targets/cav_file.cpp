// ".cav" control-point files.
#include "fuzz/FuzzSupport.h"
#include "mainwindow/calpage/pointfiles/CpFiles.h"

#include <cmath>

// Runs the control-point reader on the input with a callback that accepts every point.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::InputFile(data, size, QStringLiteral("points.cav"));
    QList<TCpFileRow> rows;
    // Converting NaN or a value beyond int is undefined, so these become 0: 12.7 gives 12, 2e9
    // gives 0.
    ReadCavFile(path, [](double north, double east, int& column, int& row) {
        column = std::isfinite(east) && std::fabs(east) < 1e9 ? int(east) : 0;
        row = std::isfinite(north) && std::fabs(north) < 1e9 ? int(north) : 0;
        return true;
    }, rows);
    return 0;
}
