// The points file of control points read from the drawing (Windows-1250), in lines and in texts mode.
#include "cadexchange/CpPointsReader.h"
#include "cadexchange/PointsFile.h"
#include "fuzz/FuzzSupport.h"

namespace {

class Table : public TCpTableSink {
public:
    bool PutCpRow(double, double, double, double) override { return true; }
    void PutCpTextRow(const QString&, int, int, double, double) override {}
    void RasterPixel(double north, double east, double& column, double& row) const override
    {
        column = east;
        row = 1000 - north;
    }
    int ImageWidth() const override { return 1000; }
    int ImageHeight() const override { return 1000; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QStringList> read = exchange::ReadPointsFile(fuzz::InputFile(data, size, QStringLiteral("points.tmp")));
    if (!read)
        return 0;
    const QStringList& lines = *read;
    Table table;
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
