/*
 * Checks the conversion between map sheet names and ground extents in both directions, first
 * against tables of known sheets and then by sending random points to a name and back to an extent
 * that must contain them. Rectangles are checked for the full set of sheets they touch. The last
 * test covers Sscanf, the small format reader, on its own.
 */
#include "calibration/MapSheets.h"
#include "calibration/Scanf.h"
#include "calibration/tests/QStringPrint.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <random>

namespace {

struct NameCase {
    const char* name;
    double x, y, dx, dy;
    int scale;
};

// Sheet names of every system with their extents.
const NameCase kNames[] = {
    {"6.123.45", 5535000, 6692000, 5000, 8000, 10000},
    {"6.123.45.2", 5537500, 6696000, 2500, 4000, 5000},
    {"6.123.45.07", 5538000, 6693600, 1000, 1600, 2000},
    {"6.123.45.07.4", 5538000, 6694400, 500, 800, 1000},
    {"6.123.45.07.4.1", 5538250, 6694400, 250, 400, 500},
    {"312.134", 6100000, 3400000, 5000, 8000, 10000},
    {"312.1", 6100000, 3392000, 20000, 32000, 50000},
    {"312.134.2", 6102500, 3404000, 2500, 4000, 5000},
    {"312.134.25", 6100000, 3406400, 1000, 1600, 2000},
    {"312.134.253", 6100000, 3406400, 500, 800, 1000},
    {"312.134.2532", 6100250, 3406800, 250, 400, 500},
    {"2000", 5960000, 4352000, 20000, 32000, 50000},
    {"123", 53500, 89600, 500, 800, 1000},
    {"123b", 53750, 90000, 250, 400, 500},
    {"1", 54500, 80000, 500, 800, 1000},
    {"1800", 45000, 79200, 500, 800, 1000},
    {"1N1O1", 1200, 0, 300, 400, 500},
    {"1n1o1", 1200, 0, 300, 400, 500},
    {"N1-4O1-4", 0, 0, 6000, 8000, 10000},
    {"S1-4W1-4", -6000, -8000, 6000, 8000, 10000},
    {"1N1-2O1-2", 2400, 0, 600, 800, 1000},
    {"7S3-6W1-4", -6000 + 1200 * 3, -8000 + 1600, 1200, 1600, 2000},
    {"5-1", 20000, 100000, 5000, 8000, 10000},
    {"5-01", 20000, 92000, 5000, 8000, 10000},
    {"5-1 XII", 22000, 101600, 1000, 1600, 2000},
    {"5-1 XII b", 22500, 102400, 500, 800, 1000},
    {"5-1 B", 22500, 104000, 2500, 4000, 5000},
    {"5-1 C-01", 22250, 100000, 250, 400, 500},
};

// The scale is compared first because it also tells whether the name was recognised at all; an
// unrecognised one has scale 0.
TEST(MapSheets, NamesGiveTheirExtents)
{
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.name);
        const TMapSheet s = SheetNameToExtent(QString::fromUtf8(c.name));
        EXPECT_EQ(s.Scale, c.scale);
        EXPECT_DOUBLE_EQ(s.X, c.x);
        EXPECT_DOUBLE_EQ(s.Y, c.y);
        EXPECT_DOUBLE_EQ(s.DX, c.dx);
        EXPECT_DOUBLE_EQ(s.DY, c.dy);
    }
}

TEST(MapSheets, TextsThatAreNoSheet)
{
    // Several of these are just past a valid range: XXVI is 26 where a sheet has 25 parts, e
    // follows the last quarter d, and A-101 exceeds the 10 by 10 division seen in C-01.
    for (const char* name : {"", "0", "5-2", "5-1 XXVI", "5-1 XII e", "5-1 A-101", "1801x", "abc", "4-1", "1N1-3O1-3",
                             "5-1 "})
        EXPECT_EQ(SheetNameToExtent(QString::fromUtf8(name)).Scale, 0) << name;
}

// The scale is an input here, since one point lies on a sheet of each scale its system has. An
// empty name stands for no sheet.
struct PointCase {
    double x, y;
    int scale;
    const char* name;
};

const PointCase kPoints[] = {
    {5537600, 6696100, 5000, "6.123.45.2"},
    {5537600, 6696100, 10000, "6.123.45"},
    {5538100, 6693700, 2000, "6.123.45.07"},
    {5538100, 6693700, 1000, "6.123.45.07.3"},
    {5538400, 6694500, 500, "6.123.45.07.4.1"},
    {6101000, 3401000, 10000, "312.134"},
    {6101000, 3401000, 100000, "312"},
    {6101000, 3401000, 2000, "312.134.16"},
    {53600, 89700, 1000, "123"},
    {53800, 90100, 500, "123b"},
    {52000, 82000, 1000, "53"},
    // The southern edge of a Gromnik block belongs to the block's last row.
    {45000, 80000, 1000, "391"},
    {50000, 88000, 1000, "191"},
    // Zone 5 of the 1965 system up to its far corner keeps one-digit rows and columns.
    {600000, 768000, 100000, "599"},
    {600000, 768000, 500, "599.444.2544"},
    // Scales a system has no sheets of.
    {5537600, 6696100, 25000, ""},
    {53600, 89700, 2000, ""},
    {6101000, 3401000, 1234, ""},
    {0, 0, 1000, ""},
};

TEST(MapSheets, PointsGiveSheetNames)
{
    // For example, 53800, 90100 at 1:500 gives 123b, whose extent in the table above runs from
    // 53750 to 54000 and from 90000 to 90400.
    for (const PointCase& c : kPoints)
        EXPECT_EQ(PointToSheetName(c.x, c.y, c.scale), QString::fromUtf8(c.name)) << c.x << " " << c.y << " " << c.scale;
}

TEST(MapSheets, NameOfAPointHoldsThePoint)
{
    struct Area {
        const char* system;
        double x0, x1, y0, y1;
        std::vector<int> scales;
    };
    // 1:100000 names of the 1965 system are three digits, which read as Gromnik sheet numbers; they are
    // covered by the table above.
    const std::vector<int> scales1965 = {50000, 25000, 10000, 5000, 2000, 1000, 500};
    const std::vector<int> scales2000 = {10000, 5000, 2000, 1000, 500};
    // Each area lists only scales its system has sheets for, because the round trip below demands
    // a name for every point. A new area must also stay where no other system claims the
    // coordinates or the name.
    const Area areas[] = {
        {"2000 zone 5", 5200001, 6099999, 5332000, 5999999, scales2000},
        {"2000 zone 8", 5200001, 6099999, 8332000, 8599999, scales2000},
        {"1965 zone 1", 5280001, 5665999, 4410001, 4859999, scales1965},
        {"1965 zone 2", 5641001, 5974999, 4430001, 4769999, scales1965},
        {"1965 zone 3", 5840001, 6159999, 3264000, 3728999, scales1965},
        {"1965 zone 4", 5423001, 5799999, 3520000, 3878999, scales1965},
        {"1965 zone 5", 600000, 1000000, 128000, 768000, scales1965},
        {"Gromnik main blocks", 40000, 54999.99, 80000, 103999.99, {1000, 500}},
        {"Gromnik north", 55000, 56749.99, 80000, 95999.99, {1000, 500}},
        {"Gromnik west", 45000, 54999.99, 78800, 79999.99, {1000, 500}},
        {"Gromnik east", 40000, 49999.99, 104000, 104799.99, {1000, 500}},
        {"Gromnik south", 37500, 39999.99, 88000, 103999.99, {1000, 500}},
    };
    // The seed is fixed so that a failure can be repeated with the same standard library. The
    // twelve areas and their scales make 55 combinations, with 300 points each.
    std::mt19937_64 random(20261215);
    for (const Area& a : areas) {
        std::uniform_real_distribution<double> dx(a.x0, a.x1), dy(a.y0, a.y1);
        for (int scale : a.scales) {
            for (int i = 0; i < 300; ++i) {
                // Every tenth point is snapped to a whole kilometre grid to land on sheet borders.
                double x = dx(random), y = dy(random);
                // Rounding can leave the area, so the result is clamped: 5200300 rounds to 5200000
                // and is brought back to the lower bound 5200001. The comma joins both assignments
                // under the one if.
                if (i % 10 == 0)
                    x = std::clamp(std::round(x / 1000) * 1000, a.x0, a.x1), y = std::clamp(std::round(y / 1000) * 1000, a.y0, a.y1);
                const QString name = PointToSheetName(x, y, scale);
                const TMapSheet s = SheetNameToExtent(name);
                // The scale has to match before Contains means anything, since an unrecognised
                // name has no extent. ASSERT stops at the first bad point instead of reporting
                // thousands.
                ASSERT_EQ(s.Scale, scale) << a.system << " " << name.toStdString() << " at " << x << " " << y;
                ASSERT_TRUE(s.Contains(x, y)) << a.system << " " << name.toStdString() << " at " << x << " " << y;
            }
        }
    }
}

TEST(MapSheets, SheetNamesInRect)
{
    // Strictly inside one sheet.
    EXPECT_EQ(SheetNamesInRect(5535100, 6692100, 5539900, 6699900, 10000), "6.123.45");
    // No area.
    EXPECT_EQ(SheetNamesInRect(5535100, 6692100, 5535100, 6699900, 10000), "");
    // Edges on sheet borders also touch the neighbours to the north, east and north-east; corners may come
    // in any order.
    const QStringList names = SheetNamesInRect(5540000, 6700000, 5535000, 6692000, 10000).split(u',');
    // The rectangle is exactly the extent of 6.123.45. Sets are compared because the order of the
    // names is not part of the check.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()),
              (QSet<QString>{"6.123.45", "6.124.45", "6.123.46", "6.124.46"}));
    // Gromnik sheets 1 and 11 lie one above the other: "1" must not be lost because "11" was found first.
    const QStringList gromnik = SheetNamesInRect(54100, 80100, 54900, 80700, 1000).split(u',');
    EXPECT_EQ(QSet<QString>(gromnik.begin(), gromnik.end()), (QSet<QString>{"1", "11"}));
    // A set hides repeated names, so the length of the list is checked separately.
    EXPECT_EQ(gromnik.size(), 2);
}

TEST(Scanf, ReadsByFormat)
{
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(Sscanf("12N3O4", "%dN%dO%d", {&a, &b, &c}), 3);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(c, 4);
    a = b = c = 0;
    // The number before the missing S is still stored and counted. Reading ends at the literal
    // that cannot be found, so b and c keep their zeros.
    EXPECT_EQ(Sscanf("12N3O4", "%dS%dO%d", {&a, &b, &c}), 1);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 0);

    double f = 0;
    QString word;
    // The text before the equals sign is skipped, and %s ends at the next blank, so the last word
    // is left unread.
    EXPECT_EQ(Sscanf("x = -1.5e2 rest  of", "= %f %s", {&f, &word}), 2);
    EXPECT_DOUBLE_EQ(f, -150);
    EXPECT_EQ(word, "rest");

    // A literal skips whatever comes before it.
    EXPECT_EQ(Sscanf("abc:7", ":%d", {&a}), 1);
    EXPECT_EQ(a, 7);
    // Input with no number at all ends the reading quietly with a count of 0. A lone sign, or a
    // sign inside digits as in 1-2, is taken into the number text, fails to convert and throws.
    // Callers must be ready for both outcomes.
    EXPECT_EQ(Sscanf("N", "%d", {&a}), 0);
    EXPECT_THROW(Sscanf("+N", "%d", {&a}), SscanfConvertError);
    EXPECT_THROW(Sscanf("1-2", "%d", {&a}), SscanfConvertError);
}

} // namespace
