#include "cadexchange/CpPointsReader.h"

#include "platform/os/FileNumbers.h"

#include <QHash>
#include <QList>
#include <array>
#include <QSet>
#include <QStringView>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// The blank-separated values of a line: the first six of them, and how many there are.
struct Values {
    explicit Values(QStringView line)
    {
        qsizetype i = 0;
        const qsizetype n = line.size();
        while (i < n) {
            while (i < n && (line[i] == u' ' || line[i] == u'\t'))
                ++i;
            if (i >= n)
                break;
            const qsizetype start = i;
            while (i < n && line[i] != u' ' && line[i] != u'\t')
                ++i;
            if (count < int(v.size()))
                v[size_t(count)] = line.mid(start, i - start);
            ++count;
        }
    }
    int size() const { return count; }
    bool isEmpty() const { return count == 0; }
    QStringView operator[](int k) const { return v[size_t(k)]; }
    QStringView first() const { return v[0]; }

    std::array<QStringView, 6> v{};
    int count = 0;
};

struct MalformedRecord {};

double Number(QStringView text)
{
    const std::optional<double> v = os::ParseFileDouble(text);
    if (!v)
        throw MalformedRecord{};
    return *v;
}

std::optional<int64_t> Index(QStringView text)
{
    return os::ParseFileInt(text);
}

struct Row {
    double RasterNorth = 0, RasterEast = 0, DesignNorth = 0, DesignEast = 0;
    QString Id;
};

bool Near(double a, double b)
{
    return std::abs(a - b) <= kCrossTolerance;
}

// The last four rows are the four lines from one point to the ends of an equal-armed cross along the
// axes (north, south, east, west end, or both pairs reversed): no control point.
bool EndsWithCross(const std::vector<Row>& rows)
{
    const size_t n = rows.size();
    if (n < 4)
        return false;
    const Row& r0 = rows[n - 4];
    const Row& r1 = rows[n - 3];
    const Row& r2 = rows[n - 2];
    const Row& r3 = rows[n - 1];
    for (const Row* r : {&r1, &r2, &r3})
        if (!Near(r->RasterNorth, r0.RasterNorth) || !Near(r->RasterEast, r0.RasterEast))
            return false;
    return Near(r3.DesignNorth, r2.DesignNorth) && Near(r1.DesignEast, r0.DesignEast) &&
           Near(r1.DesignNorth - r0.DesignNorth, r3.DesignEast - r2.DesignEast);
}

bool Outside(const TCpTableSink& table, double column, double row)
{
    return column < 0 || column > table.ImageWidth() || row < 0 || row > table.ImageHeight();
}

void ReadLines(const QStringList& lines, const TCpReadOptions& options, std::vector<Row>& rows, bool& failed)
{
    if (lines.isEmpty())
        return;
    const Values head(lines.first());
    const int64_t first = head.isEmpty() ? 0 : Index(head.first()).value_or(0);
    // First vertices are numbered from 0 or from 1.
    if (first != 0 && first != 1) {
        failed = true;
        return;
    }
    const auto isVertex = [](const Values& v, int64_t index) {
        return v.size() >= 5 && Index(v[0]) == index;
    };
    // The layer of the last second vertex.
    QString lastLayer;
    bool anySecond = false;
    for (qsizetype i = lines.size() - 1; i >= 0 && !anySecond; --i) {
        const Values v(lines[i]);
        if (isVertex(v, first + 1)) {
            lastLayer = v[4].toString();
            anySecond = true;
        }
    }
    if (!anySecond)
        return;
    try {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const Values v(lines[i]);
            if (v.size() < 5 || (options.UseLastEditingLayer && v[4] != lastLayer) || !isVertex(v, first))
                continue;
            // The second vertex is the next record, when it is one.
            if (i + 1 >= lines.size())
                break;
            const Values w(lines[i + 1]);
            if (!isVertex(w, first + 1))
                continue;
            const double n1 = Number(v[2]), e1 = Number(v[1]), n2 = Number(w[2]), e2 = Number(w[1]);
            Row row;
            if (options.FirstAtRaster)
                row = {n1, e1, n2, e2, {}};
            else
                row = {n2, e2, n1, e1, {}};
            if (w.size() >= 6)
                row.Id = w[5].toString();
            rows.push_back(row);
            if (EndsWithCross(rows))
                rows.resize(rows.size() - 4);
        }
    } catch (const MalformedRecord&) {
        failed = true;
    }
}

struct Text {
    QString Name;
    double North = 0, East = 0;
};

// What a text pairs by: its whole name, or with names ending in "a" and "b" the name without that
// letter; empty for a name that pairs with none.
QString PairKey(const QString& name, int format)
{
    if (format == 0)
        return name;
    if (name.size() < 2 || (name.back() != u'a' && name.back() != u'b'))
        return {};
    return name.left(name.size() - 1);
}

// Each text pairs with the first text after it that is not paired yet and whose name matches; answers
// for each text the index of its lower partner, or npos.
std::vector<size_t> PairTexts(const std::vector<Text>& texts, int format)
{
    constexpr size_t none = size_t(-1);
    std::vector<size_t> lower(texts.size(), none);
    // The unpaired texts of each key in file order. With format 1 they all end in the same letter:
    // a text of the other letter would have paired with them.
    // A queue is a vector read from `head`: most keys hold one or two texts, and a deque's block for each
    // would make a large file's pairing a walk through memory.
    struct Queue {
        std::vector<size_t> items;
        size_t head = 0;
    };
    QHash<QString, Queue> waiting;
    waiting.reserve(qsizetype(texts.size()));
    for (size_t j = 0; j < texts.size(); ++j) {
        const QString& name = texts[j].Name;
        const QString key = PairKey(name, format);
        if (format != 0 && key.isEmpty())
            continue;
        Queue& open = waiting[key];
        if (open.head < open.items.size() && (format == 0 || texts[open.items[open.head]].Name.back() != name.back())) {
            lower[open.items[open.head]] = j;
            ++open.head;
        } else {
            open.items.push_back(j);
        }
    }
    return lower;
}

int ReadTexts(const QStringList& lines, const TCpReadOptions& options, TCpTableSink& table, bool& failed)
{
    std::vector<Text> texts;
    texts.reserve(size_t(lines.size() / 2));
    try {
        QString layer;
        bool anyRecord = false;
        for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
            const Values v(lines[i]);
            if (v.size() < 4)
                throw MalformedRecord{};
            const Text t{lines[i + 1], Number(v[1]), Number(v[0])};
            if (options.UseLastEditingLayer && (!anyRecord || v[3] != layer))
                texts.clear();
            layer = v[3].toString();
            anyRecord = true;
            texts.push_back(t);
        }
    } catch (const MalformedRecord&) {
        failed = true;
    }

    int count = 0;
    const std::vector<size_t> lowerOf = PairTexts(texts, options.TextsFormats);
    for (size_t i = 0; i < texts.size(); ++i) {
        const size_t j = lowerOf[i];
        if (j >= texts.size())
            continue;
        const Text& upper = texts[i];
        const Text& lower = texts[j];
        bool upperAtRaster = options.FirstAtRaster;
        if (options.TextsFormats == 1)
            upperAtRaster = (upper.Name.back() == u'a') == options.FirstAtRaster;
        const Text& raster = upperAtRaster ? upper : lower;
        const Text& design = upperAtRaster ? lower : upper;
        double column = 0, row = 0;
        table.RasterPixel(raster.North, raster.East, column, row);
        column = std::nearbyint(column);
        row = std::nearbyint(row);
        if (options.IgnoreOutsideRaster && Outside(table, column, row))
            continue;
        const QString name = options.TextsFormats == 1 ? upper.Name.left(upper.Name.size() - 1) : upper.Name;
        table.PutCpTextRow(name, int(column), int(row), design.North, design.East);
        ++count;
    }
    return count;
}

} // namespace

TCpReadResult ReadCpPointsFile(const QStringList& lines, const TCpReadOptions& options, TCpTableSink& table)
{
    TCpReadResult result;
    if (options.ElmMode != 1) {
        result.Count = ReadTexts(lines, options, table, result.Failed);
        return result;
    }
    std::vector<Row> rows;
    ReadLines(lines, options, rows, result.Failed);
    QSet<QString> ids;
    for (const Row& r : rows) {
        if (options.IgnoreOutsideRaster) {
            double column = 0, row = 0;
            table.RasterPixel(r.RasterNorth, r.RasterEast, column, row);
            if (Outside(table, column, row))
                continue;
        }
        table.PutCpRow(r.RasterNorth, r.RasterEast, r.DesignNorth, r.DesignEast);
        ++result.Count;
        if (!r.Id.isEmpty() && !ids.contains(r.Id)) {
            ids.insert(r.Id);
            result.Ids << r.Id;
        }
    }
    return result;
}
