/*
 * Builds a whole DXF file in memory from a document's elements, then saves it through a temporary
 * file. DrawingDxf first gathers the layer and block names, because the tables and block
 * definitions come before the entities that refer to them. WriteEntity then picks the DXF form by
 * element type; an element of another type, or with too few points, yields no entity, though its
 * layer is still listed. The output goes through Writer, which does the pairing and encoding.
 */
#include "cadsim/model/DxfWriter.h"

#include "platform/os/SafeSave.h"
#include "platform/os/TextCodec.h"

#include <QFile>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <numbers>

namespace cadsim {

namespace {

// Collects group pairs, a code line and a value line each. The other methods end in Text(int,
// const QString&), so line breaks and the code page are dealt with in one place. Take moves the
// buffer out and therefore comes last.
class Writer {
public:
    void Text(int code, const QString& value)
    {
        QString one = value;
        // A line break inside a value would shift every later code and value by a line, since
        // readers take lines two by two; "A\nB" is written as "A B".
        one.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        out_ += QByteArray::number(code) + "\r\n" + os::ToCp1250(one) + "\r\n";
    }
    void Text(int code, const char* value) { Text(code, QLatin1String(value)); }
    void Int(int code, int value) { Text(code, QString::number(value)); }
    void Number(int code, double value)
    {
        char buf[64];
        // to_chars gives the shortest text that reads back as the same double, with a decimal
        // point whatever the locale, and 64 characters are ample for it. Infinity and NaN have no
        // DXF number, so they become 0.
        const auto r = std::to_chars(buf, buf + sizeof buf, std::isfinite(value) ? value : 0.0);
        Text(code, QString::fromLatin1(buf, int(r.ptr - buf)));
    }
    void Point(int code, const Point3& p)
    {
        // DXF spaces a point's coordinates ten codes apart: code 11 gives x in 11, y in 21 and z
        // in 31.
        Number(code, p.x);
        Number(code + 10, p.y);
        Number(code + 20, p.z);
    }
    QByteArray Take() { return std::move(out_); }

private:
    QByteArray out_;
};

QString LayerOf(const Element& e)
{
    return e.layer.isEmpty() ? QStringLiteral("0") : e.layer;
}

bool IsInsert(const Element& e)
{
    // DrawingDxf and WriteEntity share this test, so a block name written in an INSERT has also
    // been collected for the BLOCKS section.
    return (e.type == QLatin1String("INSERT") || e.type == QLatin1String("CELL")) && !e.block.isEmpty() && !e.points.empty();
}

bool IsText(const Element& e)
{
    return (e.type == QLatin1String("TEXT") || e.type == QLatin1String("MTEXT") || e.type == QLatin1String("TEXTNODE")) &&
           !e.points.empty();
}

// DXF's horizontal (72) and vertical (73) text alignment of the element; {0, 0} is left on the baseline.
std::pair<int, int> TextAlignment(const Element& e)
{
    const int a = e.placement.alignment;
    if (a >= 1 && a <= 5)
        return {a, 0};
    // Values 6 to 14 form a grid of three columns and three rows from the top down: 6 gives {0,
    // 3}, 10 gives {1, 2} and 14 gives {2, 1}. Anything outside 1 to 14 falls through to the
    // justification name.
    if (a >= 6 && a <= 14)
        return {(a - 6) % 3, 3 - (a - 6) / 3};
    const QString& j = e.placement.justification; // MicroStation's "centercenter", "righttop", ...
    if (j.isEmpty() || j == QLatin1String("leftbottom"))
        return {0, 0};
    // The start of the name gives the horizontal part and its end the vertical: "righttop" becomes
    // {2, 3}, "centercenter" {1, 2} and "leftcenter" {0, 2}.
    const int h = j.startsWith(QLatin1String("center")) ? 1 : j.startsWith(QLatin1String("right")) ? 2 : 0;
    const int v = j.endsWith(QLatin1String("top")) ? 3 : j.endsWith(QLatin1String("center")) ? 2 : 1;
    return {h, v};
}

void Color(Writer& w, const Element& e)
{
    // Without group 62 an entity takes its layer's colour, which is what happens to values outside
    // 1 to 255.
    if (e.color >= 1 && e.color <= 255)
        w.Int(62, e.color);
}

void WriteText(Writer& w, const Element& e)
{
    const double height = e.placement.height > 0 ? e.placement.height : 1.0;
    // A TEXT entity holds a single line, so each line gets its own. "\r\n" stands first in the
    // pattern so that the pair counts as one break and adds no empty line.
    const QStringList lines = e.text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    const auto [h, v] = TextAlignment(e);
    const double turn = e.placement.rotation;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Further lines go down the text's own axis by one and a half heights.
        const double down = double(i) * 1.5 * height;
        const auto moved = [&](const Point3& p) {
            // With height 2 the second line is 3 units down: unrotated, y drops by 3; at a quarter
            // turn, where the text runs upwards, x grows by 3 instead.
            return Point3{p.x + down * std::sin(turn), p.y - down * std::cos(turn), p.z};
        };
        w.Text(0, "TEXT");
        w.Text(8, LayerOf(e));
        Color(w, e);
        w.Point(10, moved(e.points[0]));
        w.Number(40, height);
        w.Text(1, lines[i]);
        if (turn != 0)
            w.Number(50, turn * 180 / std::numbers::pi);
        // DXF places aligned text by its second point, so group 11 goes with 72 and 73; without an
        // alignment point of its own the insertion point serves.
        if (h != 0 || v != 0) {
            w.Int(72, h);
            w.Point(11, moved(e.placement.alignmentPoint.value_or(e.points[0])));
            w.Int(73, v);
        }
    }
}

void WriteEntity(Writer& w, const Element& e)
{
    if (e.type == QLatin1String("LINE") && e.points.size() >= 2) {
        w.Text(0, "LINE");
        w.Text(8, LayerOf(e));
        Color(w, e);
        w.Point(10, e.points[0]);
        w.Point(11, e.points[1]);
    } else if (e.type == QLatin1String("POINT") && !e.points.empty()) {
        w.Text(0, "POINT");
        w.Text(8, LayerOf(e));
        Color(w, e);
        w.Point(10, e.points[0]);
    } else if (IsText(e)) {
        WriteText(w, e);
    } else if (IsInsert(e)) {
        w.Text(0, "INSERT");
        w.Text(8, LayerOf(e));
        Color(w, e);
        w.Text(2, e.block);
        w.Point(10, e.points[0]);
        // A zero scale would flatten the block to nothing, so it is written as 1. The same factor
        // goes to all three axes.
        const double scale = e.placement.scale != 0 ? e.placement.scale : 1.0;
        w.Number(41, scale);
        w.Number(42, scale);
        w.Number(43, scale);
        if (e.placement.rotation != 0)
            w.Number(50, e.placement.rotation * 180 / std::numbers::pi);
    }
}

void Section(Writer& w, const char* name)
{
    w.Text(0, "SECTION");
    w.Text(2, name);
}

} // namespace

QByteArray DrawingDxf(const Document& d)
{
    QStringList layers{QStringLiteral("0")};
    QStringList blocks;
    const auto addLayer = [&](const QString& name) {
        // Names differing only in case count as one, so "Walls" and "WALLS" make a single table
        // entry under the first spelling. Layers used by elements but absent from the document's
        // table are added as well.
        if (!name.isEmpty() && !layers.contains(name, Qt::CaseInsensitive))
            layers << name;
    };
    for (const QString& l : d.tables.layers)
        addLayer(l);
    for (const Element& e : d.elements) {
        addLayer(LayerOf(e));
        if (IsInsert(e) && !blocks.contains(e.block, Qt::CaseInsensitive))
            blocks << e.block;
    }
    Writer w;
    Section(w, "HEADER");
    w.Text(9, "$ACADVER");
    w.Text(1, "AC1009");
    w.Text(9, "$DWGCODEPAGE");
    // Must agree with the encoding Writer uses for values, or readers would show accented letters
    // wrongly.
    w.Text(3, "ANSI_1250");
    w.Text(0, "ENDSEC");

    Section(w, "TABLES");
    w.Text(0, "TABLE");
    w.Text(2, "LTYPE");
    w.Int(70, 1);
    w.Text(0, "LTYPE");
    w.Text(2, "CONTINUOUS");
    w.Int(70, 0);
    w.Text(3, "Solid line");
    w.Int(72, 65);
    w.Int(73, 0);
    w.Number(40, 0);
    w.Text(0, "ENDTAB");
    w.Text(0, "TABLE");
    w.Text(2, "LAYER");
    w.Int(70, int(layers.size()));
    for (const QString& layer : layers) {
        w.Text(0, "LAYER");
        w.Text(2, layer);
        w.Int(70, 0);
        w.Int(62, 7);
        w.Text(6, "CONTINUOUS");
    }
    w.Text(0, "ENDTAB");
    w.Text(0, "ENDSEC");

    Section(w, "BLOCKS");
    // Each definition is an empty shell, BLOCK followed directly by ENDBLK, which gives the
    // INSERTs a name to refer to but carries no geometry.
    for (const QString& block : blocks) {
        w.Text(0, "BLOCK");
        w.Text(8, "0");
        w.Text(2, block);
        w.Int(70, 0);
        w.Point(10, {});
        w.Text(3, block);
        w.Text(0, "ENDBLK");
        w.Text(8, "0");
    }
    w.Text(0, "ENDSEC");

    Section(w, "ENTITIES");
    for (const Element& e : d.elements)
        WriteEntity(w, e);
    w.Text(0, "ENDSEC");
    w.Text(0, "EOF");
    return w.Take();
}

bool SaveDrawingDxf(const Document& d, const QString& path, QString* error)
{
    const QByteArray bytes = DrawingDxf(d);
    return os::SaveThroughTempFile(
        path,
        [&](const QString& temp) {
            QFile file(temp);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
                return false;
            file.close();
            // Buffered data may reach the disk only on closing, so a late write failure shows up
            // in error() after close and not in the count returned by write.
            return file.error() == QFileDevice::NoError;
        },
        error);
}

} // namespace cadsim
