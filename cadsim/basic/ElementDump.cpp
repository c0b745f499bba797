/*
 * Writes a model's elements as text lines, each key and each value on a line of its own.
 * RoutineElementDump picks the top-level elements, puts them in file order and hands them one by
 * one to DumpText, which appends to a single byte buffer. DumpText recurses into components, so
 * nested elements appear inside their parent's start and end lines. The element type number
 * decides which geometry keys follow the common ones.
 */
#include "cadsim/basic/ElementDump.h"

#include "cadsim/basic/DesignFile.h"
#include "platform/os/TextCodec.h"

#include <algorithm>
#include <set>

namespace cadsim::basic {

namespace {

class DumpText {
public:
    explicit DumpText(bool levelNames) : levelNames_(levelNames) {}

    // The method's name hides the element type inside this class, hence the qualified
    // cadsim::Element. A cell with one component gives StartElement 0, StartElement 1, EndElement
    // 1, EndElement 0, with the number on the line after each marker.
    void Element(const cadsim::Element& e, int level)
    {
        const int type = DesignFile::TypeOf(e);
        Line("StartElement");
        Line(QString::number(level));
        Pair("Type", QString::number(type));
        Pair("TypeName", QStringLiteral("?"));
        Pair("Props", QString::number(e.ustn.properties));
        Pair("FilePos", QString::number(e.id));
        if (!e.xdata.isEmpty())
            Pair("XData", e.xdata.join(u' '));
        // With level names off the key is still written, followed by an empty line, unlike XData
        // and Style, which are left out when empty.
        Pair("LevelName", levelNames_ ? e.layer : QString());
        Pair("Color", QString::number(e.color));
        Pair("Wt", QString::number(e.weight));
        if (!e.lineStyle.isEmpty())
            Pair("Style", e.lineStyle);
        const Point3 origin = e.points.empty() ? Point3{} : e.points.front();
        if (type == 2 || type == 35) {
            Pair("CellName", e.block);
            Point("Origin", origin);
            Pair("Rotation", Number(e.ustn.rotation));
        } else if (DesignFile::HasVertices(type)) {
            std::vector<Point3> points = e.points;
            // A type 3 element with a single point is written as two equal vertices; the points
            // are copied first because the element itself is const.
            if (type == 3 && points.size() == 1)
                points.push_back(points.front());
            for (const Point3& p : points)
                Point("Vertex", p);
        } else if (type == 15 || type == 16) {
            Point("Origin", origin);
            Pair("PrimaryAxis", Number(e.ustn.primaryAxis));
            if (type == 16) {
                Pair("StartAngle", Number(e.ustn.startAngle));
                Pair("SweepAngle", Number(e.ustn.sweepAngle));
            }
            Pair("Rotation", Number(e.ustn.rotation));
        } else if (type == 17) {
            Point("Origin", origin);
            Pair("ChWidth", Number(e.ustn.charWidth));
            Pair("ChHeight", Number(e.ustn.charHeight));
            Pair("Justification", QString::number(e.ustn.justification));
            Pair("String", e.text);
            Pair("Rotation", Number(e.ustn.rotation));
        }
        for (const cadsim::Element& c : e.ustn.components)
            Element(c, level + 1);
        Line("EndElement");
        Line(QString::number(level));
    }
    QByteArray Bytes() const { return bytes_; }

private:
    // Seventeen significant digits are enough to read back exactly the same double.
    static QString Number(double v) { return QString::number(v, 'g', 17); }
    void Line(const QString& text)
    {
        bytes_ += os::ToCp1250(text);
        bytes_ += "\r\n";
    }
    void Line(const char* text) { Line(QLatin1String(text)); }
    void Pair(const char* key, const QString& value)
    {
        Line(key);
        Line(value);
    }
    void Point(const char* key, const Point3& p)
    {
        Line(key);
        Line(Number(p.x));
        Line(Number(p.y));
        Line(Number(p.z));
    }

    bool levelNames_;
    QByteArray bytes_;
};

} // namespace

QByteArray RoutineElementDump(Drawing& drawing, int model, bool selectionOnly, bool levelNames)
{
    DesignFile file(drawing);
    DumpText text(levelNames);
    const Document* d = drawing.Active();
    if (!d)
        return {};
    std::set<int> selected;
    // Only names that resolve to a top-level element count; a selected component does not pull in
    // its parent. The set absorbs duplicates, and an empty selection yields an empty dump.
    if (selectionOnly)
        for (const QString& name : d->selection)
            if (const std::optional<ElementRef> ref = file.Find(name); ref && ref->path.empty())
                selected.insert(ref->top);
    std::vector<int> order;
    for (size_t k = 0; k < d->elements.size(); ++k)
        if (d->elements[k].model == model && (!selectionOnly || selected.count(int(k))))
            order.push_back(int(k));
    // Elements at equal file positions keep their document order.
    std::stable_sort(order.begin(), order.end(),
                     [d](int a, int b) { return d->elements[size_t(a)].filePos < d->elements[size_t(b)].filePos; });
    for (int k : order)
        text.Element(d->elements[size_t(k)], 0);
    return text.Bytes();
}

} // namespace cadsim::basic
