/*
 * Dumps MicroStation elements over its object model, in the same key and value lines and
 * StartElement brackets as the BASIC program. DumpUstnElementsCom chooses elements by mode and
 * passes them to AddElement, which adds the block that UstnElementBlock builds by recursion
 * through the components. Readers signal failure by raising: a bad element costs its own block,
 * while a failure in choosing elements removes the dump. The text is gathered in memory and
 * written at the end, and the link state supplies the application, the version and the last pick.
 */
#include "cadexchange/elements/routes/UstnElementsCom.h"

#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/drawing/Elements.h"
#include "cadlink/drawing/ExtendedData.h"
#include "cadlink/input/PickInput.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/DebugLog.h"
#include "platform/os/FileNumbers.h"
#include "platform/os/LogCaught.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TextCodec.h"

#include <QFile>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace elements::routes {

using automation::Call;
using automation::Get;

namespace {

struct Point {
    double x = 0, y = 0, z = 0;
};

// A Point3d object or an array of three numbers.
Point PointOf(const Variant& value)
{
    const Variant& v = value.deref();
    if (v.isObject())
        return {Get(v, QStringLiteral("X")).toDouble(), Get(v, QStringLiteral("Y")).toDouble(), Get(v, QStringLiteral("Z")).toDouble()};
    const VariantArray& a = v.toArray();
    // Shorter arrays raise; numbers beyond the third are ignored.
    if (a.size() < 3)
        throw std::runtime_error("a point needs three numbers");
    return {a.items()[0].toDouble(), a.items()[1].toDouble(), a.items()[2].toDouble()};
}

Variant App()
{
    const CadLinkState& s = CadLink();
    // The interface object takes precedence, and the application object stands in when it is
    // empty.
    return s.connection.CadAppInterface.isEmpty() ? s.connection.CadApplication : s.connection.CadAppInterface;
}

Variant ActiveModel()
{
    return Get(App(), QStringLiteral("ActiveModelReference"));
}

// The first component of a complex element; raises when it has none.
Variant FirstComponent(const CadObject& element)
{
    const Variant list = Call(element, QStringLiteral("GetSubElements"));
    if (!Call(list, QStringLiteral("MoveNext")).toBool())
        throw std::runtime_error("the cell has no components");
    return Get(list, QStringLiteral("Current"));
}

// Gives f's result, or the fallback when f raises anything, which is logged. The fallback is an
// argument and so is worked out before f runs.
template <typename F>
auto Or(F f, decltype(f()) fallback)
{
    try {
        return f();
    } catch (...) {
        LogCaught("Or");
        return fallback;
    }
}

// Collects dump lines in memory, a key and its values on separate lines ended by CR LF.
class Block {
public:
    void Key(const char* key) { Line(QByteArray(key)); }
    void Line(const QByteArray& line) { text_ += line + "\r\n"; }
    void Int(int64_t value) { Line(QByteArray::number(qlonglong(value))); }
    void Real(double value) { Line(UstnDumpReal(value)); }
    void Text(const QString& value)
    {
        // A line break in the value would be read as a new dump line, so CR and LF each become a
        // blank: a CR LF pair gives two.
        QString line = value;
        line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        Line(os::ToCp1250(line));
    }
    void At(const char* key, const Point& p)
    {
        Key(key);
        Real(p.x), Real(p.y), Real(p.z);
    }
    void Append(const QByteArray& more) { text_ += more; }
    const QByteArray& text() const { return text_; }

private:
    QByteArray text_;
};

void WriteRotationMatrix(Block& b, const CadObject& element)
{
    const Variant matrix = Get(element, QStringLiteral("Rotation"));
    double m[9];
    int k = 0;
    for (const char* row : {"RowX", "RowY", "RowZ"}) {
        const Point p = PointOf(Get(matrix, QLatin1String(row)));
        m[k++] = p.x, m[k++] = p.y, m[k++] = p.z;
    }
    b.Key("RotationMatrix");
    for (double v : m)
        b.Real(v);
    b.Key("Rotation");
    // m[3] and m[4] are X and Y of RowY. Unrotated they are 0 and 1, so pi/2 - pi/2 gives 0; with
    // 1 and 0 the result is -pi/2.
    b.Real(std::atan2(m[4], m[3]) - std::numbers::pi / 2);
}

void WriteVertices(Block& b, const CadObject& element)
{
    const VariantArray vertices = Call(element, QStringLiteral("GetVertices")).deref().toArray();
    b.Key("PtCount");
    b.Int(static_cast<int64_t>(vertices.items().size()));
    for (const Variant& v : vertices.items())
        b.At("Vertex", PointOf(v));
}

// A multi-line's centre line from its first two profiles; nothing when they differ or fail.
void WriteMultiLine(Block& b, const CadObject& element)
{
    try {
        const Variant list = Call(element, QStringLiteral("GetSubElements"));
        std::vector<VariantArray> profiles;
        while (profiles.size() < 2 && Call(list, QStringLiteral("MoveNext")).toBool())
            profiles.push_back(Call(Get(list, QStringLiteral("Current")), QStringLiteral("GetVertices")).deref().toArray());
        if (profiles.size() < 2 || profiles[0].items().size() != profiles[1].items().size())
            return;
        // Built apart from b, so a vertex that fails halfway leaves no partial list behind.
        Block line;
        line.Key("PtCount");
        line.Int(static_cast<int64_t>(profiles[0].items().size()));
        for (size_t i = 0; i < profiles[0].items().size(); ++i) {
            const Point a = PointOf(profiles[0].items()[i]), c = PointOf(profiles[1].items()[i]);
            // Averages X and Y but keeps the first profile's Z: (0, 0) and (0, 2) give (0, 1).
            line.At("Vertex", {(a.x + c.x) / 2, (a.y + c.y) / 2, a.z});
        }
        b.Append(line.text());
    } catch (...) {
        LogCaught("WriteMultiLine");
    }
}

// Uses the style's value up to 100. Above that it creates a sample text at the zero point,
// unrotated, and works the justification out from where its origin lies in its range. The height
// must be in the units of that range, since it sets the tolerance.
int StyleJustification(const CadObject& text, const Variant& style, double height)
{
    const int32_t j = Get(style, QStringLiteral("Justification")).toInt32();
    if (j <= 100)
        return j;
    const Variant app = App();
    const Variant probe = Call(app, QStringLiteral("CreateTextElement1"),
                               {text, Variant(QStringLiteral("AAA")), Call(app, QStringLiteral("Point3dZero")),
                                Call(app, QStringLiteral("Matrix3dIdentity"))});
    const Variant range = Get(probe, QStringLiteral("Range"));
    const Point low = PointOf(Get(range, QStringLiteral("Low"))), high = PointOf(Get(range, QStringLiteral("High")));
    const Point origin = PointOf(Get(probe, QStringLiteral("Origin")));
    return DeriveUstnJustification(low.x, low.y, high.x, high.y, origin.x, origin.y, height);
}

void WriteText(Block& b, const CadObject& element, bool withProperties)
{
    const QString string = Get(element, QStringLiteral("Text")).toString();
    if (!string.isEmpty()) {
        b.Key("String");
        b.Text(string);
    }
    if (!withProperties)
        return;
    const Variant style = Get(element, QStringLiteral("TextStyle"));
    double width = Get(style, QStringLiteral("Width")).toDouble(), height = Get(style, QStringLiteral("Height")).toDouble();
    // From the Connect version on, the style's sizes are divided by the units per master unit:
    // 2500 at 1000 per unit becomes 2.5. This must precede StyleJustification, which takes the
    // height.
    if (CadLink().platform.CadVersionNumber >= kUstnConnectVersion) {
        const double uors = Get(ActiveModel(), QStringLiteral("UORsPerMasterUnit")).toDouble();
        width /= uors;
        height /= uors;
    }
    b.Key("ChWidth");
    b.Real(width);
    b.Key("ChHeight");
    b.Real(height);
    b.Key("Font");
    b.Int(Or([&] { return Get(Get(style, QStringLiteral("Font")), QStringLiteral("Number")).toInt32(); }, 0));
    b.Key("FontName");
    b.Text(Or([&] { return Get(Get(style, QStringLiteral("Font")), QStringLiteral("Name")).toString(); }, QString()));
    b.Key("Justification");
    b.Int(StyleJustification(element, style, height));
    WriteRotationMatrix(b, element);
}

// Writes one element's keys without its components. The mapped type decides which properties are
// read, so a type mapped to 255 gets no geometry. Reads outside Or raise and cost the whole block.
void WriteUstnElementProps(Block& b, const CadObject& element, bool withProperties, bool withoutXData)
{
    const int type = MapUstnElementType(Get(element, QStringLiteral("Type")).toInt32());
    b.Key("Type");
    b.Int(type);
    b.Key("TypeName");
    b.Line("?");
    b.Key("Props");
    b.Line("0");
    if (withProperties) {
        const QString id = hookplane::ElementId(element);
        b.Key("FilePos");
        b.Text(id.isEmpty() ? QStringLiteral("0") : id);
        const bool cell = type == 2 || type == 35;
        // A cell's level, colour, weight and style are taken from its first component. A cell with
        // none raises here and is left out when properties are wanted.
        const Variant symbology = cell ? FirstComponent(element) : element;
        auto levelOf = [](const Variant& e) { return Get(Get(e, QStringLiteral("Level")), QStringLiteral("Name")).toString(); };
        b.Key("LevelName");
        // For a cell, the level falls back to the cell's own and then to an empty name; other
        // elements go straight to the empty name.
        b.Text(Or([&] { return levelOf(symbology); }, cell ? Or([&] { return levelOf(element); }, QString()) : QString()));
        b.Key("Color");
        b.Int(Or([&] { return Get(symbology, QStringLiteral("Color")).toInt32(); }, 0));
        b.Key("Wt");
        b.Int(Or([&] { return Get(symbology, QStringLiteral("LineWeight")).toInt32(); }, 0));
        const QString style = Or([&] { return Get(Get(symbology, QStringLiteral("LineStyle")), QStringLiteral("Name")).toString(); }, QString());
        b.Key("Style");
        b.Text(style.isEmpty() ? QStringLiteral("0") : style);
        b.Key("Cplx");
        b.Int(Get(element, QStringLiteral("IsComplexElement")).toBool() ? 1 : 0);
        if (!withoutXData) {
            QString text;
            hookplane::ReadXDataText(element, CadLink().facts.XDataAppName, text);
            if (!text.isEmpty()) {
                b.Key("XData");
                b.Text(text);
            }
        }
    }
    if (type == 2 || type == 35) {
        b.Key("CellName");
        b.Text(Get(element, QStringLiteral("Name")).toString());
        WriteRotationMatrix(b, element);
    }
    if (type == 2 || type == 3 || type == 7 || type == 17 || type == 34 || type == 35 || type == 37)
        b.At("Origin", PointOf(Get(element, QStringLiteral("Origin"))));
    else if (type == 15 || type == 16)
        b.At("Origin", PointOf(Get(element, QStringLiteral("CenterPoint"))));
    if (type == 3 || type == 11 || type == 12 || type == 16 || type == 27) {
        b.At("StartPoint", PointOf(Get(element, QStringLiteral("StartPoint"))));
        b.At("EndPoint", PointOf(Get(element, QStringLiteral("EndPoint"))));
    }
    if (type == 3 || type == 4 || type == 6 || type == 11 || type == 22)
        WriteVertices(b, element);
    if (type == 17)
        WriteText(b, element, withProperties);
    if (type == 36)
        WriteMultiLine(b, element);
    if (withProperties && (type == 15 || type == 16)) {
        b.Key("PrimaryAxis");
        b.Real(Get(element, QStringLiteral("PrimaryRadius")).toDouble());
        b.Key("SecondaryAxis");
        b.Real(Get(element, QStringLiteral("SecondaryRadius")).toDouble());
        if (type == 16) {
            b.Key("StartAngle");
            b.Real(Get(element, QStringLiteral("StartAngle")).toDouble());
            b.Key("SweepAngle");
            b.Real(Get(element, QStringLiteral("SweepAngle")).toDouble());
        }
        WriteRotationMatrix(b, element);
    }
}

// Appends the element's block when it was written whole; a failing element is logged and left out.
void AddElement(QByteArray& dump, const CadObject& element, bool withProperties)
{
    try {
        // An error in a component at any depth ends the whole block, so the top element is dropped
        // with it.
        dump += UstnElementBlock(0, element, withProperties, false);
    } catch (const std::exception& error) {
        DebugLog(QStringLiteral("DumpUstnElementsCom: element %1 left out: %2")
                     .arg(Or([&] { return hookplane::ElementId(element); }, QString()), QString::fromUtf8(error.what())));
    }
}

// Asks MicroStation to create the object itself first and turns to ordinary creation by ProgID
// when that raises. A second failure reaches DumpUstnElementsCom.
Variant ScanCriteria()
{
    const QString progId = QStringLiteral("MicroStationDGN.ElementScanCriteria");
    try {
        return Call(App(), QStringLiteral("CreateObjectInMicroStation"), {Variant(progId)});
    } catch (const std::exception& inside) {
        DebugLog(QStringLiteral("DumpUstnElementsCom: %1").arg(QString::fromUtf8(inside.what())));
        return Variant(automation::CreateObject(progId));
    }
}

void AddEnumeration(QByteArray& dump, const Variant& list, bool withProperties)
{
    while (Call(list, QStringLiteral("MoveNext")).toBool())
        AddElement(dump, Get(list, QStringLiteral("Current")), withProperties);
}

} // namespace

// Keeps the listed type numbers and turns others into 255: 17 stays 17, 20 becomes 255.
int MapUstnElementType(int type)
{
    const bool listed = (type >= 1 && type <= 19) || (type >= 21 && type <= 28) || (type >= 33 && type <= 39) || type == 44 ||
                        type == 66 || type == 87 || type == 88 || type == 90 || type == 91 || (type >= 95 && type <= 103) ||
                        type == 105 || type == 108 || type == 110 || type == 111;
    return listed ? type : 255;
}

// Infinity and NaN raise, so they never reach the dump as text.
QByteArray UstnDumpReal(double value)
{
    if (!std::isfinite(value))
        throw std::runtime_error("a value that is no number");
    return os::FormatScientific(value, 14, 4).toLatin1();
}

// Finds the justification from where the origin (x0, y0) lies in the text's box. The centre and
// the three bottom points are matched by distance, within a twentieth of the height; other places
// go by bearing from the centre. The centre is tested first, so it wins when the box is tiny.
int DeriveUstnJustification(double lowX, double lowY, double highX, double highY, double x0, double y0, double h)
{
    const double tolerance = h / 20, cx = (lowX + highX) / 2, cy = (lowY + highY) / 2;
    auto near = [&](double x, double y) { return std::hypot(x0 - x, y0 - y) <= tolerance; };
    if (near(cx, cy))
        return 7;
    if (near(lowX, lowY))
        return 2;
    if (near(highX, lowY))
        return 11;
    if (near(cx, lowY))
        return 8;
    // Swapped arguments make this a bearing from the Y axis, clockwise in grads: up 0, right 100,
    // down 200, left 300. In a box from (0, 0) to (4, 2), origin (4, 1) gives 100 and so 10;
    // origin (0, 2) gives about 329.5 and so 0.
    double grads = std::atan2(x0 - cx, y0 - cy) * 200 / std::numbers::pi;
    if (grads < 0)
        grads += 400;
    if (grads < 1 || grads > 399)
        return 6;
    if (grads < 99)
        return 9;
    if (grads < 101)
        return 10;
    if (grads < 199)
        return 24;
    if (grads < 201)
        return 20;
    if (grads < 299)
        return 16;
    if (grads < 301)
        return 1;
    return 0;
}

// Returns the element with its components nested inside, their depth one higher. Nothing is
// returned when any part raises, which is what lets AddElement add whole blocks.
QByteArray UstnElementBlock(int depth, const CadObject& element, bool withProperties, bool withoutXData)
{
    if (element.isEmpty())
        throw std::runtime_error("no such element");
    Block b;
    b.Key("StartElement");
    b.Int(depth);
    WriteUstnElementProps(b, element, withProperties, withoutXData);
    if (Get(element, QStringLiteral("IsComplexElement")).toBool()) {
        const Variant list = Call(element, QStringLiteral("GetSubElements"));
        while (Call(list, QStringLiteral("MoveNext")).toBool())
            b.Append(UstnElementBlock(depth + 1, Get(list, QStringLiteral("Current")), withProperties, withoutXData));
    }
    b.Key("EndElement");
    b.Int(depth);
    return b.text();
}

// Mode 10 and up means mode minus 10 without properties, so 13 is a pick with geometry alone. The
// subject is the prompt in base mode 3 and the element id in 4. A cancelled pick or an empty
// selection still writes an empty dump; a missing file means failure.
void DumpUstnElementsCom(const QString& dumpPath, const QString& reference, const QString& subject, double& X, double& Y,
                         double& Z, int mode)
{
    const bool withProperties = mode < 10;
    const int base = mode >= 10 ? mode - 10 : mode;
    QByteArray dump;
    try {
        const Variant model = ActiveModel();
        if (base == 0 || base == 2) {
            const Variant criteria = ScanCriteria();
            Call(criteria, QStringLiteral("ExcludeNonGraphical"));
            if (base == 2) {
                const Variant last = Call(Get(model, QStringLiteral("GraphicalElementCache")), QStringLiteral("GetLastValidElement"));
                // Excluding the levels has to come first, so that the one included next, that of
                // the last valid element in the active model, is the one left.
                Call(criteria, QStringLiteral("ExcludeAllLevels"));
                Call(criteria, QStringLiteral("IncludeLevel"), {Get(last, QStringLiteral("Level"))});
            }
            // The attachment is asked for by number; text that is no number becomes 0.
            const Variant scanned = reference.isEmpty()
                                        ? model
                                        : Call(Get(model, QStringLiteral("Attachments")), QStringLiteral("Item"), {Variant(int32_t(reference.toInt()))});
            AddEnumeration(dump, Call(scanned, QStringLiteral("Scan"), {criteria}), withProperties);
        } else if (base == 1) {
            AddEnumeration(dump, Call(model, QStringLiteral("GetSelectedElements")), withProperties);
        } else if (base == 3) {
            const QString id = family::ustn::PickCadElement(subject, X, Y);
            // Z does not come through the pick's arguments but from the link state, so it is read
            // right after the pick. The element is then sought in the model the pick recorded.
            Z = CadLink().pick.LastPickZ;
            if (!id.isEmpty())
                AddElement(dump, hookplane::ElementFromIdInModel(id, CadLink().pick.LastPickModelRef), withProperties);
        } else if (base == 4) {
            AddElement(dump, hookplane::ElementFromId(subject), withProperties);
        }
    } catch (const std::exception& error) {
        DebugLog(QStringLiteral("DumpUstnElementsCom: %1").arg(QString::fromUtf8(error.what())));
        // Removes any file already under that name, so an older dump is not taken for this call's
        // result.
        QFile::remove(dumpPath);
        return;
    }
    QString why;
    if (!os::WriteFileChecked(dumpPath, dump, &why)) {
        DebugLog(QStringLiteral("DumpUstnElementsCom: %1").arg(why));
        QFile::remove(dumpPath);
    }
}

} // namespace elements::routes
