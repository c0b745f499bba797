// The points-file reader: which records become rows, the pairing of vertices and of texts, the
// crosses that are no control points, the rows outside the raster and the ids of the lines kept.
#include "cadexchange/CpPointsReader.h"

#include "platform/os/TextCodec.h"

#include <QFile>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A table over a raster of 100 x 100 pixels whose top-left corner lies at (north0 + 100, east0), one
// drawing unit a pixel.
class TableSink : public TCpTableSink {
public:
    struct Put {
        QString name;
        double a = 0, b = 0, north = 0, east = 0; // raster north/east, or the text row's column/row
    };
    explicit TableSink(double north0 = 0, double east0 = 0) : north0_(north0), east0_(east0) {}
    bool PutCpRow(double rasterNorth, double rasterEast, double designNorth, double designEast) override
    {
        rows.push_back({{}, rasterNorth, rasterEast, designNorth, designEast});
        return true;
    }
    void PutCpTextRow(const QString& name, int column, int row, double designNorth, double designEast) override
    {
        rows.push_back({name, double(column), double(row), designNorth, designEast});
    }
    void RasterPixel(double north, double east, double& column, double& row) const override
    {
        column = east - east0_;
        row = north0_ + 100 - north;
    }
    int ImageWidth() const override { return 100; }
    int ImageHeight() const override { return 100; }
    std::vector<Put> rows;

private:
    double north0_, east0_;
};

QStringList Fixture(const char* name)
{
    QFile f(QStringLiteral(SHEETSMITH_SOURCE_DIR "/testdata/cppoints/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return os::SplitLines(os::DecodeText(f.readAll()));
}

// The two records of a line from the raster point (rn, re) to the design point (dn, de), base 0.
QStringList Line(double rn, double re, double dn, double de, const QString& layer = QStringLiteral("0"),
                 const QString& id = {})
{
    const auto rec = [&](int v, double n, double e) {
        QString s = QStringLiteral("%1 %2 %3 0 %4").arg(v).arg(e, 0, 'f', 6).arg(n, 0, 'f', 6).arg(layer);
        return id.isEmpty() ? s : s + u' ' + id;
    };
    return {rec(0, rn, re), rec(1, dn, de)};
}

TCpReadOptions Lines(bool useLastLayer = true, bool ignoreOutside = true)
{
    TCpReadOptions o;
    o.ElmMode = 1;
    o.UseLastEditingLayer = useLastLayer;
    o.IgnoreOutsideRaster = ignoreOutside;
    return o;
}

TEST(CpPointsReader, LinesOfTheLastLineLayerFromBaseOneFileWithFilePositions)
{
    for (bool lastLayer : {true, false}) {
        SCOPED_TRACE(lastLayer);
        TableSink table(5500950, 6500000);
        const TCpReadResult r = ReadCpPointsFile(Fixture("lines_ustn.txt"), Lines(lastLayer, false), table);
        // Layer "grid" is the layer of the last line, wherever the other lines stand.
        ASSERT_EQ(r.Count, lastLayer ? 2 : 3);
        EXPECT_EQ(r.Ids, lastLayer ? QStringList({"1", "3"}) : QStringList({"1", "2", "3"}));
        EXPECT_DOUBLE_EQ(table.rows[0].a, 5501020);
        EXPECT_DOUBLE_EQ(table.rows[0].b, 6500010);
        EXPECT_DOUBLE_EQ(table.rows[0].north, 5501000);
        EXPECT_DOUBLE_EQ(table.rows[0].east, 6500000);
        EXPECT_FALSE(r.Failed);
    }
}

TEST(CpPointsReader, SecondVertexMustFollowItsFirst)
{
    // Base 0 with handles: the line 2A2 has no second record (a first vertex follows), so it gives no
    // row and the next line is still read whole.
    TableSink table;
    TCpReadOptions o = Lines(false, false);
    const TCpReadResult r = ReadCpPointsFile(Fixture("lines_handles.txt"), o, table);
    ASSERT_EQ(r.Count, 2);
    EXPECT_EQ(r.Ids, QStringList({"2A1", "2A3"}));
    EXPECT_DOUBLE_EQ(table.rows[1].a, 60);
    EXPECT_DOUBLE_EQ(table.rows[1].north, 2100);

    const struct {
        const char* name;
        QStringList lines;
        int rows;
    } cases[] = {
        {"first vertices only", {"0 1 2 0 A", "0 3 4 0 A", "0 5 6 0 A"}, 0},
        {"second with four values", {"0 1 2 0 A", "1 3 4 0", "0 5 6 0 A", "1 7 8 0 A"}, 1},
        {"second vertex first", {"1 3 4 0 A", "0 1 2 0 A", "1 7 8 0 A"}, 0},
        {"empty file", {}, 0},
        {"text records", {"10 20 0 A", "name"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TableSink t;
        EXPECT_EQ(ReadCpPointsFile(c.lines, o, t).Count, c.rows);
    }
}

TEST(CpPointsReader, RasterPointsOutsideTheImageAreDroppedWithTheirIds)
{
    QStringList lines;
    const double points[][2] = {{0, 100}, {100, 0}, {50, -0.5}, {100.5, 50}, {50, 50}};
    int id = 0;
    for (const auto& p : points) {
        ++id;
        lines << Line(100 - p[1], p[0], 5000, 6000 + id, QStringLiteral("0"), QString::number(id));
    }
    TableSink table;
    const TCpReadResult r = ReadCpPointsFile(lines, Lines(), table);
    // The right and bottom edges stay; -0.5 and beyond the width go.
    EXPECT_EQ(r.Count, 3);
    EXPECT_EQ(r.Ids, QStringList({"1", "2", "5"}));
    TableSink all;
    EXPECT_EQ(ReadCpPointsFile(lines, Lines(true, false), all).Count, 5);
}

TEST(CpPointsReader, CrossesOfEqualArmsAreNoControlPoints)
{
    // The design cross's ends: N, S, E and W of its centre.
    struct Cross {
        const char* name;
        double n, e, arm;
        const char* order;
        int rows;
    };
    const Cross cases[] = {
        {"N S E W", 5501000, 6500000, 1, "NSEW", 0},
        {"both pairs reversed", 5501000, 6500000, 1, "SNWE", 0},
        {"one pair reversed", 5501000, 6500000, 1, "NSWE", 4},
        {"other order", 5501000, 6500000, 1, "NESW", 4},
        {"arms 0.7 off whole units", 5501000.3, 6500000.3, 0.7, "NSEW", 0},
        {"eastings past 2^23", 5501000.35, 8500000.35, 0.7, "SNWE", 0},
    };
    for (const Cross& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines = Line(10, 10, 5400000, 6400000);
        for (const char* k = c.order; *k; ++k) {
            const double dn = *k == 'N' ? c.arm : *k == 'S' ? -c.arm : 0;
            const double de = *k == 'E' ? c.arm : *k == 'W' ? -c.arm : 0;
            lines << Line(50.25, 50.75, c.n + dn, c.e + de);
        }
        lines << Line(20, 20, 5400100, 6400100);
        TableSink table;
        const TCpReadResult r = ReadCpPointsFile(lines, Lines(), table);
        ASSERT_EQ(r.Count, 2 + c.rows);
        // The line after a removed cross takes the row where the cross began.
        EXPECT_DOUBLE_EQ(table.rows.back().north, 5400100);
    }
    // The four lines of a cross from two different raster points stay.
    QStringList lines = Line(50, 50, 1001, 2000) + Line(50, 50, 999, 2000) + Line(50, 50, 1000, 2001) +
                        Line(51, 50, 1000, 1999);
    TableSink table;
    EXPECT_EQ(ReadCpPointsFile(lines, Lines(), table).Count, 4);
}

TEST(CpPointsReader, AMalformedNumberEndsTheReadingKeepingEarlierRows)
{
    QStringList lines = Line(10, 10, 1000, 2000) + QStringList{"0 1,5 2 0 0", "1 3 4 0 0"} + Line(20, 20, 1100, 2100);
    TableSink table;
    const TCpReadResult r = ReadCpPointsFile(lines, Lines(), table);
    EXPECT_TRUE(r.Failed);
    EXPECT_EQ(r.Count, 1);
}

TEST(CpPointsReader, AFirstVertexNumberedOtherThanFromZeroOrOneIsRefused)
{
    for (const char* index : {"9223372036854775807", "2", "-1"}) {
        SCOPED_TRACE(index);
        const QStringList lines{QStringLiteral("%1 10 10 0 0").arg(QLatin1String(index)), QStringLiteral("%1 20 20 0 0").arg(QLatin1String(index))};
        TableSink table;
        const TCpReadResult r = ReadCpPointsFile(lines, Lines(), table);
        EXPECT_TRUE(r.Failed);
        EXPECT_EQ(r.Count, 0);
        EXPECT_TRUE(table.rows.empty());
    }
}

QStringList Texts(const std::vector<std::tuple<QString, double, double, QString>>& texts)
{
    QStringList lines;
    for (const auto& [name, n, e, layer] : texts)
        lines << QStringLiteral("%1 %2 0 %3").arg(e, 0, 'f', 6).arg(n, 0, 'f', 6).arg(layer) << name;
    return lines;
}

TEST(CpPointsReader, TextPairs)
{
    const QString L = QStringLiteral("pkt");
    struct Case {
        const char* name;
        int format;
        bool firstAtRaster;
        QStringList lines;
        QStringList names;
        std::vector<std::pair<int, int>> pixels;
    };
    const Case cases[] = {
        {"equal names in order of first appearance", 0, true,
         Texts({{"1", 90, 10, L}, {"2", 80, 20, L}, {"1", 5000, 6000, L}, {"2", 5100, 6100, L}}), {"1", "2"},
         {{10, 10}, {20, 20}}},
        {"equal names, the second at the raster", 0, false,
         Texts({{"1", 5000, 6000, L}, {"1", 90.4, 10.5, L}}), {"1"}, {{10, 10}}},
        {"a before b", 1, true, Texts({{"5a", 90, 12, L}, {"5b", 5000, 6000, L}}), {"5"}, {{12, 10}}},
        {"b before a", 1, true, Texts({{"5b", 5000, 6000, L}, {"5a", 90, 12, L}}), {"5"}, {{12, 10}}},
        {"b at the raster", 1, false, Texts({{"5a", 5000, 6000, L}, {"5b", 90, 12, L}}), {"5"}, {{12, 10}}},
        {"different lengths", 1, true, Texts({{"12a", 90, 12, L}, {"1b", 5000, 6000, L}}), {}, {}},
        {"both end in a", 1, true, Texts({{"1a", 90, 12, L}, {"1a", 5000, 6000, L}}), {}, {}},
        {"a text without partner", 0, true,
         Texts({{"3", 90, 12, L}, {"4", 90, 12, L}, {"4", 5000, 6000, L}}), {"4"}, {{12, 10}}},
        {"only the last run of one layer", 0, true,
         Texts({{"1", 90, 12, L}, {"1", 5000, 6000, L}, {"2", 80, 20, "x"}, {"2", 5100, 6100, "x"}}), {"2"},
         {{20, 20}}},
        {"outside the raster", 0, true, Texts({{"1", 90, 100.6, L}, {"1", 5000, 6000, L}}), {}, {}},
        {"a name five times: the first with the second, the third with the fourth", 0, true,
         Texts({{"1", 90, 10, L}, {"1", 5000, 6000, L}, {"1", 80, 20, L}, {"1", 5100, 6100, L}, {"1", 70, 30, L}}),
         {"1", "1"}, {{10, 10}, {20, 20}}},
        {"rows in the order of their upper texts", 0, true,
         Texts({{"1", 90, 10, L}, {"2", 80, 20, L}, {"2", 5000, 6000, L}, {"1", 5100, 6100, L}}), {"1", "2"},
         {{10, 10}, {20, 20}}},
        {"two a before two b", 1, true,
         Texts({{"5a", 90, 10, L}, {"5a", 80, 20, L}, {"5c", 70, 30, L}, {"5b", 5000, 6000, L}, {"5b", 5100, 6100, L}}),
         {"5", "5"}, {{10, 10}, {20, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCpReadOptions o;
        o.ElmMode = 2;
        o.TextsFormats = c.format;
        o.FirstAtRaster = c.firstAtRaster;
        TableSink table;
        const TCpReadResult r = ReadCpPointsFile(c.lines, o, table);
        ASSERT_EQ(r.Count, int(c.names.size()));
        ASSERT_EQ(table.rows.size(), c.names.size());
        for (size_t i = 0; i < table.rows.size(); ++i) {
            EXPECT_EQ(table.rows[i].name, c.names[i]);
            EXPECT_EQ(table.rows[i].a, c.pixels[i].first);
            EXPECT_EQ(table.rows[i].b, c.pixels[i].second);
            EXPECT_GE(table.rows[i].north, 5000);
        }
        EXPECT_TRUE(r.Ids.isEmpty());
    }
    // The raw fixture: "5a" and "5b" pair, "7a" stays alone.
    TCpReadOptions o;
    o.ElmMode = 2;
    o.TextsFormats = 1;
    TableSink table;
    ASSERT_EQ(ReadCpPointsFile(Fixture("texts_ab.txt"), o, table).Count, 1);
    EXPECT_EQ(table.rows[0].name, QStringLiteral("5"));
    EXPECT_EQ(table.rows[0].a, 12);
    EXPECT_EQ(table.rows[0].b, 20);
    EXPECT_EQ(table.rows[0].north, 7200);
}

} // namespace
