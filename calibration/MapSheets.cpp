/*
 * Translates map-sheet names into the rectangles they cover and points into names. In the
 * subdivided systems both directions start from a large sheet and narrow it: readers call
 * ApplyQuarter and ApplyPart, while points go through QuarterContaining and PartContaining, which
 * find the subdivision and then call the same two functions. SheetNameToExtent asks one reader per
 * system in a fixed order, an empty optional meaning that the next is tried. Warsaw and Szczecin
 * names can be read but are not produced from points.
 */
#include "calibration/MapSheets.h"

#include "calibration/Scanf.h"
#include "core/_Funkcje.h"
#include "platform/os/FileNumbers.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Whole-text 32-bit integer, or nullopt.
std::optional<int> IntOf(QStringView text)
{
    const std::optional<int64_t> v = os::ParseFileInt(text);
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*v);
}

bool IsNumber(QStringView text) { return os::ParseFileDouble(text).has_value(); }

// ---- Subdivision shared by both directions ------------------------------------------------------------

// Quarter by a digit: 1 north-west, 2 north-east, 3 south-west, 4 south-east; anything else south-west.
void ApplyQuarter(TMapSheet& s, QChar q)
{
    // Halving comes first, so the additions shift by the new size: a sheet 5000 high with quarter
    // 1 becomes 2500 high and its lower edge rises by 2500. For quarter 3 the corner stays where
    // it was.
    s.DX /= 2;
    s.DY /= 2;
    if (q == u'1' || q == u'2')
        s.X += s.DX;
    if (q == u'2' || q == u'4')
        s.Y += s.DY;
}

// Quarter letters a/A north-west, b north-east, c south-west, d south-east, as the digits 1 to 4.
QChar QuarterDigit(QChar letter, char16_t a) { return QChar(char16_t(u'1' + (letter.unicode() - a))); }

// Part n (1..25) of a 5 x 5 division, numbered row by row from the north-west corner.
void ApplyPart(TMapSheet& s, int n)
{
    s.DX /= 5;
    s.DY /= 5;
    // Rows count down from the north while X grows northwards, hence 4 minus the row. For n = 7
    // the row is 1 and the column 1, so the corner moves 3 part heights up and 1 part width east.
    s.X += (4 - (n - 1) / 5) * s.DX;
    s.Y += ((n - 1) % 5) * s.DY;
}

// Index (0..cells-1, counted from the lower or left border) of the cell that holds the offset; a point on
// an inner border belongs to the upper or right cell, one on the far border to the last cell.
int CellOf(double offset, double size, int cells)
{
    // A point on the far border gives one cell too many, and rounding can put a point just below
    // the near one, so the index is clamped: offset 64000 of 64000 with 5 cells yields 5 and
    // becomes 4.
    const int i = int(std::floor(offset * cells / size));
    return std::clamp(i, 0, cells - 1);
}

// The quarter of the sheet that holds the point; the sheet becomes that quarter.
QChar QuarterContaining(TMapSheet& s, double x, double y)
{
    // Both halves are found before ApplyQuarter runs, because it changes the corner and size they
    // are measured against.
    const bool north = CellOf(x - s.X, s.DX, 2) == 1;
    const bool east = CellOf(y - s.Y, s.DY, 2) == 1;
    const QChar q = north ? (east ? u'2' : u'1') : (east ? u'4' : u'3');
    ApplyQuarter(s, q);
    return q;
}

// The part of the 5 x 5 division that holds the point; the sheet becomes that part.
int PartContaining(TMapSheet& s, double x, double y)
{
    const int fromSouth = CellOf(x - s.X, s.DX, 5);
    const int column = CellOf(y - s.Y, s.DY, 5);
    // CellOf counts rows from the south, the numbering from the north. Row 3 from the south and
    // column 1 give (4 - 3) * 5 + 1 + 1 = 7, which ApplyPart turns back into the same cell.
    const int n = (4 - fromSouth) * 5 + column + 1;
    ApplyPart(s, n);
    return n;
}

QString TwoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0')); }

// Rounds towards minus infinity, where the division of C++ rounds towards zero: -1 by 5 leaves a
// remainder with differing signs, so 0 becomes -1. b must not be zero.
long long FloorDiv(long long a, long long b)
{
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// ---- The 1965 system ----------------------------------------------------------------------------------

struct Zone1965 {
    int zone;
    double T, L;                      // northern and western edge of the zone's sheet grid
    double minX, maxX, minY, maxY;    // further strict bounds for points; NaN when none
};

constexpr double None = std::numeric_limits<double>::quiet_NaN();

// ZoneNumber finds a zone by its position, so the entries must stay in the order 1 to 5.
constexpr std::array<Zone1965, 5> Zones1965 = {{
    {1, 5680000, 4352000, 5280000, 5666000, 4410000, 4860000},
    {2, 6000000, 4352000, 5641000, 5975000, 4430000, 4770000},
    {3, 6160000, 3264000, 5840000, 6160000, 3260000, 3729000},
    {4, 5800000, 3520000, 5423000, 5811000, 3510000, 3879000},
    {5, 1000000, 128000, None, None, None, None},
}};

const Zone1965& ZoneNumber(int z) { return Zones1965[size_t(z - 1)]; }

bool InZone(const Zone1965& z, double x, double y)
{
    // The grid is 10 rows of 40000 by 10 columns of 64000, borders included. As a negated
    // conjunction the test also turns away NaN coordinates.
    if (!(z.T - x >= 0 && z.T - x <= 400000 && y - z.L >= 0 && y - z.L <= 640000))
        return false;
    // Comparisons with NaN are false, so without this exit a zone that has no further bounds would
    // reject every point.
    if (std::isnan(z.minX))
        return true;
    return x > z.minX && x < z.maxX && y > z.minY && y < z.maxY;
}

// Narrows the sheet scale by scale: x 5650000, y 4500000 lies in zone 2, row 8, column 2, which
// gives 282 at 1:100000, 282.323 at 1:10000, 282.323.4 at 1:5000 and 282.323.23 at 1:2000. A scale
// not in the list or a point in no zone gives an empty name.
QString PointToSheetName1965(double x, double y, int scale)
{
    static const int scales[] = {100000, 50000, 25000, 10000, 5000, 2000, 1000, 500};
    if (std::find(std::begin(scales), std::end(scales), scale) == std::end(scales))
        return {};
    // Zones 1 and 2 overlap and the first hit wins: x 5650000, y 4500000 fits both and is named in
    // zone 2. Another order would change such names.
    for (int zn : {3, 4, 2, 1, 5}) {
        const Zone1965& z = ZoneNumber(zn);
        if (!InZone(z, x, y))
            continue;
        // The far borders of the grid belong to row and column 9, so names keep one digit each.
        const int r = std::min(9, int((z.T - x) / 40000));
        const int k = std::min(9, int((y - z.L) / 64000));
        TMapSheet s{z.T - 40000.0 * (r + 1), z.L + 64000.0 * k, 40000, 64000, 100000};
        QString name = QString::number(zn) + QString::number(r) + QString::number(k);
        if (scale == 100000)
            return name;
        name += u'.';
        for (int limit : {50000, 25000, 10000}) {
            name += QuarterContaining(s, x, y);
            if (scale == limit)
                return name;
        }
        name += u'.';
        if (scale == 5000)
            return name + QuarterContaining(s, x, y);
        name += TwoDigits(PartContaining(s, x, y));
        if (scale == 2000)
            return name;
        name += QuarterContaining(s, x, y);
        if (scale == 1000)
            return name;
        return name + QuarterContaining(s, x, y);
    }
    return {};
}

// With the separators gone the length tells the scale: 3 digits for 1:100000, one quarter more for
// each of digits 4 to 6, 7 digits for a 1:5000 quarter, 8 for a two-digit 1:2000 part, then 9 and
// 10 for the quarters below it.
TMapSheet Extent1965(const QString& name)
{
    QString t = name;
    t.remove(u'.').remove(u'_').remove(u'-');
    if (t.size() < 3 || !IsNumber(t))
        return {};
    const auto digit = [&](int i) -> int {
        const QChar c = t[i];
        return c.isDigit() && c.unicode() < 128 ? c.unicode() - '0' : -1;
    };
    const int zone = digit(0), r = digit(1), k = digit(2);
    if (zone < 1 || zone > 5 || r < 0 || k < 0)
        return {};
    const Zone1965& z = ZoneNumber(zone);
    TMapSheet s{z.T - 40000.0 * (r + 1), z.L + 64000.0 * k, 40000, 64000, 100000};
    static const int quarterScales[] = {50000, 25000, 10000};
    for (int i = 3; i < 6 && i < t.size(); ++i) {
        ApplyQuarter(s, t[i]);
        s.Scale = quarterScales[i - 3];
    }
    if (t.size() == 7) {
        ApplyQuarter(s, t[6]);
        s.Scale = 5000;
    } else if (t.size() > 7) {
        const int n1 = digit(6), n2 = digit(7);
        if (n1 < 0 || n2 < 0)
            return {};
        ApplyPart(s, n1 * 10 + n2);
        s.Scale = 2000;
        if (t.size() > 8) {
            ApplyQuarter(s, t[8]);
            s.Scale = 1000;
        }
        if (t.size() > 9) {
            ApplyQuarter(s, t[9]);
            s.Scale = 500;
        }
    }
    return s;
}

// ---- The 2000 system ----------------------------------------------------------------------------------

QString PointToSheetName2000(double x, double y, int scale)
{
    if (scale != 10000 && scale != 5000 && scale != 2000 && scale != 1000 && scale != 500)
        return {};
    const int zone = QString::number(qint64(y))[0].unicode() - '0';
    // Floor keeps the sheet holding the point also left of the zone's first column (negative CC).
    const long long row = FloorDiv(qint64(std::floor(x / 1000)) - 4920, 5);
    const long long col = FloorDiv(qint64(std::floor((y - zone * 1000000.0) / 1000)) - 332, 8);
    TMapSheet s{4920000.0 + 5000.0 * row, zone * 1000000.0 + 332000 + 8000.0 * col, 5000, 8000, 10000};
    QString name = QStringLiteral("%1.%2.%3")
                       .arg(zone)
                       .arg(row, 3, 10, QChar(u'0'))
                       .arg(col, 2, 10, QChar(u'0'));
    if (scale == 10000)
        return name;
    if (scale == 5000)
        return name + u'.' + QuarterContaining(s, x, y);
    name += u'.' + TwoDigits(PartContaining(s, x, y));
    if (scale == 2000)
        return name;
    name += u'.' + QString(QuarterContaining(s, x, y));
    if (scale == 1000)
        return name;
    return name + u'.' + QuarterContaining(s, x, y);
}

// The dot straight after the zone digit tells these names from the 1965 names built above, whose
// first dot follows three digits. Anything else goes on to the other readers as an empty optional.
std::optional<TMapSheet> Extent2000(const QString& name)
{
    if (name.size() < 6)
        return std::nullopt;
    const QChar z = name[0];
    if (z < u'5' || z > u'8' || name[1] != u'.')
        return std::nullopt;
    QString t = name;
    RemoveSpaces(t);
    t.replace(u'.', u' ');
    const int count = CountTokens(t, 0);
    if (count < 3 || count > 6)
        return std::nullopt;
    const auto token = [&](int n) { return NthToken(t, 0, n); };
    const std::optional<int> row = IntOf(token(2)), col = IntOf(token(3));
    if (!row || !col)
        return std::nullopt;
    TMapSheet s{5000.0 * *row + 4920000, (z.unicode() - '0') * 1000000.0 + 8000.0 * *col + 332000, 5000, 8000, 10000};
    const auto first = [&](int n) { const QString k = token(n); return k.isEmpty() ? QChar() : k[0]; };
    if (name.size() == 10 && count == 4) {
        ApplyQuarter(s, first(4));
        s.Scale = 5000;
    } else if (name.size() > 10 && count >= 4) {
        const std::optional<int> part = IntOf(token(4));
        if (!part)
            return std::nullopt;
        ApplyPart(s, *part);
        s.Scale = 2000;
        if (count >= 5) {
            ApplyQuarter(s, first(5));
            s.Scale = 1000;
        }
        if (count == 6) {
            ApplyQuarter(s, first(6));
            s.Scale = 500;
        }
    }
    return s;
}

// ---- Gromnik ------------------------------------------------------------------------------------------

struct GromnikBlock {
    int first, last;
    double north, west;
};

constexpr std::array<GromnikBlock, 17> GromnikBlocks = {{
    {1, 100, 55000, 80000},      {101, 200, 55000, 88000},    {201, 300, 55000, 96000},
    {301, 400, 50000, 80000},    {401, 500, 50000, 88000},    {501, 600, 50000, 96000},
    {601, 700, 45000, 80000},    {701, 800, 45000, 88000},    {801, 900, 45000, 96000},
    {901, 1000, 40000, 88000},   {1001, 1100, 40000, 96000},  {1101, 1300, 60000, 80000},
    {1301, 1400, 50000, 104000}, {1401, 1500, 45000, 104000}, {1501, 1600, 60000, 88000},
    {1601, 1700, 55000, 72000},  {1701, 1800, 50000, 72000},
}};

// An empty optional leaves the name to the next reader, whereas a sheet with Scale 0, as for the
// number 0, claims it and ends the search.
std::optional<TMapSheet> ExtentGromnik(const QString& name)
{
    const QString upper = name.toUpper();
    if (upper.isEmpty() || upper.contains(u'.') || upper.size() > 5)
        return std::nullopt;
    const QChar last = upper.back();
    const bool letter = last == u'A' || last == u'B' || last == u'C' || last == u'D';
    const std::optional<double> number = os::ParseFileDouble(letter ? QStringView(upper).chopped(1) : QStringView(upper));
    if (!number || *number > 1800)
        return std::nullopt;
    const int n = int(std::nearbyint(TextToFloat(upper))); // half to even
    if (n == 0)
        return TMapSheet{};
    const auto block = std::find_if(GromnikBlocks.begin(), GromnikBlocks.end(),
                                    [n](const GromnikBlock& b) { return n >= b.first && n <= b.last; });
    if (block == GromnikBlocks.end())
        return TMapSheet{};
    // Sheets run row by row from the block's north-west corner, ten to a row. For 282, m is 82,
    // row 8 and column 1, so the corner is 55000 - 9 * 500 = 50500 and 96000 + 800 = 96800.
    const int m = (n - 1) % 100 + 1;
    TMapSheet s{block->north - ((m - 1) / 10 + 1) * 500.0, block->west + ((m - 1) % 10) * 800.0, 500, 800, 1000};
    if (letter) {
        ApplyQuarter(s, QuarterDigit(last, u'A'));
        s.Scale = 500;
    }
    return s;
}

// The Gromnik block holding the point: sheet-number base c, southern edge e, western edge d.
struct GromnikCell {
    int c;
    double e, d;
};

std::optional<GromnikCell> GromnikBlockAt(double x, double y)
{
    if (x >= 40000 && x < 55000 && y >= 80000 && y < 104000) {
        // Block row and column from the same quantities as the edges, so a point on a block's southern
        // edge stays in its block.
        const int bi = std::clamp(int(std::floor((x - 40000) / 5000)), 0, 2);
        const int bj = std::clamp(int(std::floor((y - 80000) / 8000)), 0, 2);
        return GromnikCell{300 * (2 - bi) + 100 * bj, 40000 + 5000.0 * bi, 80000 + 8000.0 * bj};
    }
    struct Area {
        double x0, x1, y0, y1;
        GromnikCell cell;
    };
    // Strips beside the nine regular blocks. Each covers part of a block, yet the cell carries the
    // edges of the whole block, because rows and columns count from there: y 78800 against 72000
    // gives column 8.
    static const Area areas[] = {
        {55000, 56750, 80000, 88000, {1200, 55000, 80000}},   {55000, 56750, 88000, 96000, {1500, 55000, 88000}},
        {45000, 50000, 78800, 80000, {1700, 45000, 72000}},   {50000, 55000, 78800, 80000, {1600, 50000, 72000}},
        {40000, 45000, 104000, 104800, {1400, 40000, 104000}}, {45000, 50000, 104000, 104800, {1300, 45000, 104000}},
        {37500, 40000, 88000, 96000, {900, 35000, 88000}},    {37500, 40000, 96000, 104000, {1000, 35000, 96000}},
    };
    for (const Area& a : areas)
        if (x >= a.x0 && x < a.x1 && y >= a.y0 && y < a.y1)
            return a.cell;
    return std::nullopt;
}

// Empty optional: the point lies outside the Gromnik system; an empty text: no name at this scale.
std::optional<QString> PointToSheetNameGromnik(double x, double y, int scale)
{
    if (!(x >= 37500 && x <= 56750 && y >= 78800 && y < 104800))
        return std::nullopt;
    const auto cell = GromnikBlockAt(x, y);
    if (!cell)
        return std::nullopt;
    // x 50700, y 97000 lies in the block with base 200: row 9 - 1 = 8 and column 1 give 200 + 80 +
    // 1 + 1 = 282, which ExtentGromnik reads back as the same sheet.
    const int row = std::clamp(9 - int(std::floor((x - cell->e) / 500)), 0, 9);
    const int col = std::clamp(int(std::floor((y - cell->d) / 800)), 0, 9);
    const QString number = QString::number(cell->c + 10 * row + col + 1);
    if (scale == 1000)
        return number;
    if (scale != 500)
        return QString();
    TMapSheet s{cell->e + 500.0 * (9 - row), cell->d + 800.0 * col, 500, 800, 1000};
    const QChar q = QuarterContaining(s, x, y);
    return number + QChar(char16_t(u'a' + (q.unicode() - u'1')));
}

// ---- Warsaw -------------------------------------------------------------------------------------------

int DivUp(int v, int g) { return (v + g - 1) / g; }

// Reads three shapes: 7N3O5 (1:500), 7N1-2O3-4 (a number before two ranges) and N1-4O5-8 (ranges
// alone, 1:10000). The letters choose the quadrant around the origin, the width of the ranges the
// scale.
std::optional<TMapSheet> ExtentWarsaw(const QString& name)
{
    const QString upper = name.toUpper();
    if (!upper.contains(u'N') && !upper.contains(u'S'))
        return std::nullopt;
    const qsizetype posO = upper.indexOf(u'O'), posW = upper.indexOf(u'W');
    if (!(posO >= 2 || posW >= 2))
        return std::nullopt;

    static const char* quadrants[] = {"N%1O", "S%1O", "S%1W", "N%1W"}; // 1 (N, O) .. 4 (N, W)
    // -1 marks a number that the name does not have; the scale tests below rely on it for a, c and
    // e.
    int a = -1, b = -1, c = -1, d = -1, e = -1;
    int quadrant = 0;
    const auto tryFormat = [&](const QString& data, const QString& format, std::initializer_list<SscanfTarget> targets) {
        try {
            return Sscanf(data, format, targets) == int(targets.size());
        } catch (const SscanfConvertError&) {
            return false;
        }
    };
    if (!upper.contains(u'-')) {
        for (int q = 0; q < 4 && !quadrant; ++q) {
            const QString f = QString::fromLatin1(quadrants[q]).arg(QStringLiteral("%d")); // e.g. N%dO
            if (tryFormat(upper, "%d" + f + "%d", {&a, &b, &d}))
                quadrant = q + 1;
        }
    } else {
        QString data = upper;
        // As an X the dash cannot be read as the sign of the number behind it.
        data.replace(u'-', u'X');
        for (int q = 0; q < 4 && !quadrant; ++q) {
            const QString f = QString::fromLatin1(quadrants[q]).arg(QStringLiteral("%dX%d"));
            if (tryFormat(data, "%d" + f + "%dX%d", {&a, &b, &c, &d, &e}))
                quadrant = q + 1;
        }
        for (int q = 0; q < 4 && !quadrant; ++q) {
            const QString f = QString::fromLatin1(quadrants[q]).arg(QStringLiteral("%dX%d"));
            // This shape has no leading number, and a must be -1 for the 1:10000 test, whatever an
            // earlier try left in it.
            a = -1;
            if (tryFormat(data, f + "%dX%d", {&b, &c, &d, &e}))
                quadrant = q + 1;
        }
    }
    if (!quadrant)
        return std::nullopt;
    const bool north = quadrant == 1 || quadrant == 4;
    const bool east = quadrant == 1 || quadrant == 2;

    TMapSheet s;
    if (a == -1 && c - b == 3 && e - d == 3) {
        s = {0, 0, 6000, 8000, 10000};
        // Cell numbers count outwards from the origin, so a southern or western sheet has its
        // lower corner one sheet further out: N1-4O5-8 gives X = 0 and Y = 8000, while S1-4 gives
        // X = -6000.
        s.X = north ? 6000.0 * (DivUp(b, 4) - 1) : 6000.0 * (-DivUp(b, 4));
        s.Y = east ? 8000.0 * (DivUp(d, 4) - 1) : 8000.0 * (-DivUp(d, 4));
        return s;
    }
    // g is the number of unit cells, 1500 by 2000 each, along the side of a group that is cut into
    // 5 by 5 sheets. For g = 2 a sheet is 3000 / 5 = 600 by 4000 / 5 = 800.
    int g = 0;
    if (c == -1 && e == -1)
        g = 1, s = {0, 0, 300, 400, 500};
    else if (c - b == 1 && e - d == 1)
        g = 2, s = {0, 0, 600, 800, 1000};
    else if (c - b == 3 && e - d == 3)
        g = 4, s = {0, 0, 1200, 1600, 2000};
    else if (c - b == 9 && e - d == 9)
        g = 10, s = {0, 0, 3000, 4000, 5000};
    else
        return std::nullopt;
    // Sheets count row by row from the group's north-west corner. 7N1-2O3-4 has row 1 and column 1
    // in the first group north and the second east, so X = 600 * (5 - 1 - 1) = 1800 and Y = 800 *
    // (5 + 1) = 4800.
    const int row = (a - 1) / 5, col = (a - 1) % 5;
    s.X = north ? s.DX * (5 * DivUp(b, g) - row - 1) : s.DX * (5 * (-DivUp(b, g) + 1) - row - 1);
    s.Y = east ? s.DY * (5 * (DivUp(d, g) - 1) + col) : s.DY * (5 * (-DivUp(d, g)) + col);
    return s;
}

// ---- Szczecin -----------------------------------------------------------------------------------------

int RomanValue(const QString& word)
{
    static const char* numerals[] = {"I",    "II",    "III",  "IV",  "V",    "VI",    "VII",    "VIII", "IX",
                                     "X",    "XI",    "XII",  "XIII", "XIV", "XV",    "XVI",    "XVII", "XVIII",
                                     "XIX",  "XX",    "XXI",  "XXII", "XXIII", "XXIV", "XXV"};
    for (int i = 0; i < 25; ++i)
        if (word == QLatin1String(numerals[i]))
            return i + 1;
    return 0;
}

// all_of is true for an empty range, so emptiness is tested apart; callers dereference IntOf on
// the strength of this answer.
bool AllDigits(QStringView t)
{
    return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Empty optional: not a Szczecin name, go on; a sheet with Scale 0: claimed but no sheet.
std::optional<TMapSheet> ExtentSzczecin(const QString& name)
{
    const qsizetype dash = name.indexOf(u'-');
    if (dash != 1 && dash != 2)
        return std::nullopt;
    const QStringView wText = QStringView(name).left(dash);
    const int w = AllDigits(wText) ? *IntOf(wText) : 0;
    if (w < 5 || w > 12)
        return std::nullopt;
    const QString rest = name.mid(dash + 1);
    const qsizetype blank = rest.indexOf(u' ');
    if (rest.isEmpty() || (blank >= 0 && blank != 1 && blank != 2))
        return std::nullopt;
    const QString k = blank >= 0 ? rest.left(blank) : rest;
    // "1" stands alone; "01", "02", "03" take two characters.
    const int column = AllDigits(k) ? *IntOf(k) : 0;
    if (column < 1 || column > 3 || (k.size() == 1 && column != 1))
        return std::nullopt;

    // Columns 1 and 01 are neighbours, not the same one: 1 starts at 100000, 01 at 92000, 02 at
    // 84000 and 03 at 76000.
    TMapSheet s{(w - 1) * 5000.0, k.size() == 1 ? 100000.0 : 100000.0 - 8000.0 * column, 5000, 8000, 10000};
    if (blank < 0)
        return s;
    const QString tail = rest.mid(blank + 1);
    const TMapSheet none;
    // A letter from A to D opens a 1:5000 quarter; otherwise a Roman numeral must follow. Numerals
    // up to XXV use only I, V and X, so the two cannot be confused.
    if (!tail.isEmpty() && QStringLiteral("ABCD").contains(tail[0])) {
        ApplyQuarter(s, QuarterDigit(tail[0], u'A'));
        s.Scale = 5000;
        if (tail.size() == 1)
            return s;
        const QStringView number = QStringView(tail).mid(2);
        const int nn = tail[1] == u'-' && number.size() >= 2 && number.size() <= 3 && AllDigits(number) ? *IntOf(number) : 0;
        if (nn < 1 || nn > 100)
            return none;
        // The quarter is cut into 10 by 10 sheets of 250 by 400. Number 37 has row 3 and column 6,
        // so the corner moves 6 * 250 = 1500 up and 6 * 400 = 2400 east.
        s.DX /= 10;
        s.DY /= 10;
        s.X += (9 - (nn - 1) / 10) * s.DX;
        s.Y += ((nn - 1) % 10) * s.DY;
        s.Scale = 500;
        return s;
    }
    const qsizetype wordEnd = tail.indexOf(u' ');
    const int r = RomanValue(wordEnd >= 0 ? tail.left(wordEnd) : tail);
    if (r == 0)
        return none;
    ApplyPart(s, r);
    s.Scale = 2000;
    if (wordEnd < 0)
        return s;
    const QString after = tail.mid(wordEnd + 1);
    if (after.size() != 1 || !QStringLiteral("abcd").contains(after[0]))
        return none;
    ApplyQuarter(s, QuarterDigit(after[0], u'a'));
    s.Scale = 1000;
    return s;
}

} // namespace

// The first reader to claim a name ends the search, so the order settles names that fit two
// systems: 282 is taken by Gromnik and does not reach Extent1965.
TMapSheet SheetNameToExtent(const QString& Name)
{
    if (Name.isEmpty())
        return {};
    if (auto s = Extent2000(Name))
        return *s;
    if (auto s = ExtentWarsaw(Name); s && s->Scale > 0)
        return *s;
    if (auto s = ExtentGromnik(Name))
        return *s;
    if (auto s = ExtentSzczecin(Name))
        return *s;
    return Extent1965(Name);
}

// An empty Gromnik name inside a filled optional is final: the point lies in that system, which
// has no name at the scale. The coordinate range then separates the 2000 system from the 1965 one.
QString PointToSheetName(double X, double Y, int Scale)
{
    if (auto name = PointToSheetNameGromnik(X, Y, Scale))
        return *name;
    if (X > 5200000 && X < 6100000 && Y > 5000000 && Y < 8600000)
        return PointToSheetName2000(X, Y, Scale);
    return PointToSheetName1965(X, Y, Scale);
}

// Samples a grid of points, borders included, and collects the distinct names in the order met, so
// a sheet is listed when a sample falls in it.
QString SheetNamesInRect(double X1, double Y1, double X2, double Y2, int Scale)
{
    if (X1 == X2 || Y1 == Y2)
        return {};
    if (X1 > X2)
        std::swap(X1, X2);
    if (Y1 > Y2)
        std::swap(Y1, Y2);
    // Steps a little under half a sheet of the 2000 and 1965 systems at that scale.
    const double sx = Scale * 245.0 / 1000, sy = Scale * 390.0 / 1000;
    const auto steps = [](double length, double nominal) {
        // Rounds to the nearest count and adds one when the step would exceed the nominal: 1200
        // over 490 gives 2 steps of 600, hence 3 of 400.
        const int m = std::max(1, int(std::nearbyint(length / nominal)));
        return length / m > nominal ? m + 1 : m;
    };
    const int mx = steps(X2 - X1, sx), my = steps(Y2 - Y1, sy);
    QStringList names;
    QSet<QString> seen;
    for (int i = 0; i <= mx; ++i) {
        // The last sample takes the border itself, so rounding in the interpolation cannot push it
        // past the rectangle.
        const double x = i == mx ? X2 : X1 + (X2 - X1) * i / mx;
        for (int j = 0; j <= my; ++j) {
            const double y = j == my ? Y2 : Y1 + (Y2 - Y1) * j / my;
            const QString name = PointToSheetName(x, y, Scale);
            if (!name.isEmpty() && !seen.contains(name)) {
                seen.insert(name);
                names << name;
            }
        }
    }
    return names.join(u',');
}
