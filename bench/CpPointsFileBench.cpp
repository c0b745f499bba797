// Reading control points from a large points file into the control-point table: 1 000 000 records of
// which the last 2 000 (1 000 lines) lie on the last layer, 10 000 lines of one layer of which half
// lie off the raster and are filtered out, and 16 000 and 160 000 texts paired by name (every raster
// text first, then every design text); the reader alone
// from 1 600 to 1 600 000, where its time a text settles once the name hash no longer fits the caches.
#include "cadexchange/CpPointsReader.h"
#include "core/VtGridModel.h"
#include "platform/os/FileNumbers.h"
#include "testdata/support/DiscardingCpTable.h"

#include <benchmark/benchmark.h>

#include <QLocale>

namespace {

// The table as the main window fills it: the general number texts of the four point columns, a row
// added at the end as needed. Pixels are drawing units on a 1000 x 1000 raster.
class GridTable : public TCpTableSink {
public:
    GridTable() : grid_(9, 2) { locale_.setNumberOptions(QLocale::OmitGroupSeparator); }
    bool PutCpRow(double rasterNorth, double rasterEast, double designNorth, double designEast) override
    {
        double c = 0, r = 0;
        RasterPixel(rasterNorth, rasterEast, c, r);
        Put(c, r, designNorth, designEast);
        return true;
    }
    void PutCpTextRow(const QString& name, int column, int row, double designNorth, double designEast) override
    {
        grid_.SetCells(1, row_, name);
        Put(column, row, designNorth, designEast);
    }
    void RasterPixel(double north, double east, double& column, double& row) const override
    {
        column = east;
        row = 1000 - north;
    }
    int ImageWidth() const override { return 1000; }
    int ImageHeight() const override { return 1000; }

private:
    void Put(double c, double r, double n, double e)
    {
        const auto general = [this](double v) { return locale_.toString(v, 'g', 15); };
        grid_.SetCells(2, row_, general(c));
        grid_.SetCells(3, row_, general(r));
        grid_.SetCells(4, row_, general(n));
        grid_.SetCells(5, row_, general(e));
        if (row_ >= grid_.RowCount() - 1)
            grid_.SetRowCount(row_ + 2);
        ++row_;
    }
    TVtGridModel grid_;
    QLocale locale_;
    int row_ = 1;
};

QStringList Records(int lines, int lastLayerLines, bool halfOutside)
{
    QStringList records;
    records.reserve(2 * lines);
    for (int i = 0; i < lines; ++i) {
        const bool last = i >= lines - lastLayerLines;
        const QString layer = last ? QStringLiteral("cp") : QStringLiteral("old");
        const QString id = QString::number(0x2A0 + i, 16);
        const double e = (halfOutside && i % 2) ? -5 - i % 7 : 10 + i % 900;
        records << QStringLiteral("0 %1 %2 0.000000 %3 %4").arg(os::FormatFixed(e, 6), os::FormatFixed(20 + i % 950, 6), layer, id)
                << QStringLiteral("1 %1 %2 0.000000 %3 %4")
                       .arg(os::FormatFixed(6500000 + i, 6), os::FormatFixed(5501000 + i, 6), layer, id);
    }
    return records;
}

void BM_MillionRecordsLastLayer(benchmark::State& state)
{
    const QStringList records = Records(500000, 1000, false);
    TCpReadOptions o;
    for (auto _ : state) {
        GridTable table;
        const TCpReadResult r = ReadCpPointsFile(records, o, table);
        if (r.Count != 1000)
            state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_MillionRecordsLastLayer)->Unit(benchmark::kMillisecond);

void BM_TenThousandRowsFiltered(benchmark::State& state)
{
    const QStringList records = Records(10000, 10000, true);
    TCpReadOptions o;
    for (auto _ : state) {
        GridTable table;
        const TCpReadResult r = ReadCpPointsFile(records, o, table);
        if (r.Count != 5000)
            state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_TenThousandRowsFiltered)->Unit(benchmark::kMillisecond);

// Texts in pairs of one name: the raster texts first, then the design texts in the same order.
QStringList TextRecords(int texts)
{
    QStringList records;
    records.reserve(2 * texts);
    const int pairs = texts / 2;
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < pairs; ++i) {
            const double e = half == 0 ? 10 + i % 900 : 6500000 + i, n = half == 0 ? 20 + i % 950 : 5501000 + i;
            records << QStringLiteral("%1 %2 0.000000 cp").arg(os::FormatFixed(e, 6), os::FormatFixed(n, 6))
                    << QStringLiteral("P%1").arg(i);
        }
    return records;
}

// The reader alone: a table that keeps nothing.
using NoTable = testsupport::DiscardingCpTable;

template<typename Table> void BM_TextPairs(benchmark::State& state)
{
    const int texts = static_cast<int>(state.range(0));
    const QStringList records = TextRecords(texts);
    TCpReadOptions o;
    o.ElmMode = 2;
    for (auto _ : state) {
        Table table;
        const TCpReadResult r = ReadCpPointsFile(records, o, table);
        if (r.Count != texts / 2)
            state.SkipWithError("wrong count");
    }
    state.SetComplexityN(texts);
}
BENCHMARK(BM_TextPairs<GridTable>)->Arg(16000)->Arg(160000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPairs<NoTable>)->Arg(1600)->Arg(16000)->Arg(160000)->Arg(1600000)->Unit(benchmark::kMillisecond);

} // namespace
