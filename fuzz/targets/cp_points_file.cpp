// The points file of control points read from the drawing (Windows-1250), in lines and in texts mode.
#include "cadexchange/CpPointsReader.h"
#include "cadexchange/PointsFile.h"
#include "fuzz/FuzzSupport.h"
#include "testdata/support/DiscardingCpTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QStringList> read = exchange::ReadPointsFile(fuzz::InputFile(data, size, QStringLiteral("points.tmp")));
    if (!read)
        return 0;
    const QStringList& lines = *read;
    testsupport::DiscardingCpTable table;
    for (int mode : {1, 2})
        for (bool lastLayer : {true, false}) {
            TCpReadOptions o;
            o.ElmMode = mode;
            o.UseLastEditingLayer = lastLayer;
            o.TextsFormats = lastLayer ? 1 : 0;
            ReadCpPointsFile(lines, o, table);
        }
    return 0;
}
