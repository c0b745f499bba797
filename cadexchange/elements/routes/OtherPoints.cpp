/*
 * Exports points, lines, texts and blocks from TurboCAD, DesignCAD and CorelDRAW into a points
 * file by walking their object collections over automation. Each export refuses the kinds it has
 * no answer for before it touches the link, then picks the objects by scope and gathers text lines
 * in a PointsWriter. The writer sets the caller's path on opening and writes the file in one go on
 * closing. Done is also the answer when the CAD's objects can't be had; the path is then left
 * untouched, which is how a caller tells the two apart.
 */
#include "cadexchange/elements/routes/OtherPoints.h"

#include "cadexchange/PointsFile.h"
#include "cadexchange/RasterExchangeFiles.h"
#include "cadexchange/elements/routes/PointsExport.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/CadObjects.h"
#include "core/MyUtls.h"
#include "core/_Funkcje.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/DebugLog.h"
#include "platform/os/LogCaught.h"

#include <QFile>
#include <optional>

namespace elements::routes {

using automation::Call;
using automation::Get;

namespace {

// Goes out as the level of each TurboCAD and DesignCAD position; the entity's own layer isn't
// written.
const QString kLevel = QStringLiteral("0");

QString NewPointsFile()
{
    const QString base = UniqueTempFileName();
    // The unique name serves only as a stem, so a file of that bare name is removed and just the
    // .tmp one is used.
    QFile::remove(base);
    return base + QStringLiteral(".tmp");
}

// The lines gathered so far reach the file also when a call of the CAD fails on the way.
class PointsWriter {
public:
    explicit PointsWriter(QString& path) : path_(path) {}
    PointsWriter(const PointsWriter&) = delete;
    PointsWriter& operator=(const PointsWriter&) = delete;
    ~PointsWriter()
    {
        // Writes only while an exception is unwinding. A normal return without Close drops the
        // lines, so each ordinary way out has to call it. The failure is held back here because an
        // exception leaving a destructor during unwinding ends the program.
        if (open_ && std::uncaught_exceptions() > 0) {
            IgnoringFailure("NewPointsFile", [&] { Close(); });
        }
    }
    void Open()
    {
        // The caller sees the name from here on, before the file is written. Should naming fail,
        // open_ is still false and Close does nothing.
        path_ = NewPointsFile();
        open_ = true;
    }
    QStringList& lines() { return lines_; }
    void Close()
    {
        if (!open_)
            return;
        // Cleared before the write, so that a failing write isn't tried again by the destructor.
        open_ = false;
        exchange::WriteLines(path_, lines_);
    }

private:
    // The caller's own string, which must outlive the writer.
    QString& path_;
    QStringList lines_;
    bool open_ = false;
};

Variant Item(const Variant& collection, int32_t index)
{
    return Call(collection, QStringLiteral("Item"), {Variant(index)});
}

// None stands for the end of the vertices: an index past the last one makes the call fail, and any
// other failure on the way is taken the same way.
std::optional<TCadPoint3D> TurboVertex(const Variant& graphic, int32_t j)
{
    try {
        const Variant v = Get(graphic, QStringLiteral("Vertices"), {Variant(j)});
        return TCadPoint3D{Get(v, QStringLiteral("x")).toDouble(), Get(v, QStringLiteral("y")).toDouble(),
                           Get(v, QStringLiteral("z")).toDouble()};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Unlike TurboVertex this lets a failure through, which ends the export with the lines gathered so
// far.
TCadPoint3D FirstTurboVertex(const Variant& graphic)
{
    const Variant v = Get(graphic, QStringLiteral("Vertices"), {Variant(int32_t(0))});
    return {Get(v, QStringLiteral("x")).toDouble(), Get(v, QStringLiteral("y")).toDouble(), Get(v, QStringLiteral("z")).toDouble()};
}

QString Position(const TCadPoint3D& p)
{
    return exchange::PointsPositionLine(p.X, p.Y, p.Z, kLevel, {});
}

// DesignCAD's point j of the entity, by reference; z is 0 in two-dimensional documents.
TCadPoint3D DesignPoint(const Variant& entity, int32_t j)
{
    // The call writes its results into these references, so they must be made as Ref and read only
    // afterwards.
    Variant x = Variant::Ref(Variant(0.0)), y = Variant::Ref(Variant(0.0)), z = Variant::Ref(Variant(0.0));
    // In these documents GetPoint is called with two coordinates only; the z argument must be left
    // out.
    if (CadLink().facts.DesignCad2DPoints) {
        Call(entity, QStringLiteral("GetPoint"), {Variant(j), x, y});
        return {x.toDouble(), y.toDouble(), 0};
    }
    Call(entity, QStringLiteral("GetPoint"), {Variant(j), x, y, z});
    return {x.toDouble(), y.toDouble(), z.toDouble()};
}

// A CorelDRAW call that may fail: its answer, or none.
template <typename F>
std::optional<Variant> Try(F f)
{
    try {
        return f();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

CadAnswer TurboPoints(QString& path, int kind, int scope)
{
    if (kind == 5)
        return CadAnswer::NoOperation;
    const CadLinkScope link;
    if (hookplane::AcquireCadObjects() <= 0)
        return CadAnswer::Done;
    const CadLinkState& s = CadLink();
    SetCadModelSpace(Get(s.connection.CadDocument, QStringLiteral("Graphics")));
    const Variant graphics = s.connection.CadModelSpace;
    const Variant items = scope == 1 ? Get(s.connection.CadDocument, QStringLiteral("Selection")) : graphics;
    const int32_t count = Get(items, QStringLiteral("Count")).toInt32();
    // Indexes count from 0 here, so the start of the run can be used directly as the first item.
    // Scope 2 looks at the whole drawing, the same collection that items then holds.
    const int32_t first = scope == 2 ? TrailingRunStart(count, [&](int i) {
        return Get(Get(Item(graphics, i), QStringLiteral("Layer")), QStringLiteral("Name")).toString();
    })
                                     : 0;
    PointsWriter file(path);
    file.Open();
    QStringList& lines = file.lines();
    for (int32_t i = first; i < count; ++i) {
        const Variant g = Item(items, i);
        const QString type = Get(g, QStringLiteral("Type")).toString();
        if ((kind == 1 || kind == 4) && type == QLatin1String("GRAPHIC")) {
            // 99999 is only a ceiling; the loop normally ends at the first missing vertex. With
            // kind 1 it stops after vertices 0 and 1, and a graphic that has just one still gives
            // one line.
            const int32_t last = kind == 1 ? 1 : 99999;
            for (int32_t j = 0; j <= last; ++j) {
                const std::optional<TCadPoint3D> v = TurboVertex(g, j);
                if (!v)
                    break;
                lines << exchange::PointsVertexLine(j, v->X, v->Y, v->Z, kLevel, {});
            }
        } else if (kind == 2 && type == QLatin1String("TEXT")) {
            // Two lines for each text, the position first and its content after it; the block
            // branch below keeps the same order.
            lines << Position(FirstTurboVertex(g)) << exchange::PointsNameLine(Get(g, QStringLiteral("Name")).toString());
        } else if (kind == 3 && type == QLatin1String("INSERT")) {
            lines << Position(FirstTurboVertex(g))
                  << exchange::PointsNameLine(Get(Get(g, QStringLiteral("Block")), QStringLiteral("Name")).toString());
        } else if (kind == 0 && type == QLatin1String("TCW30POINT")) {
            lines << Position(FirstTurboVertex(g));
        }
    }
    file.Close();
    return CadAnswer::Done;
}

CadAnswer DesignPoints(QString& path, int kind, int scope)
{
    if (kind == 5)
        return CadAnswer::NoOperation;
    const CadLinkScope link;
    if (hookplane::AcquireCadObjects() <= 0)
        return CadAnswer::Done;
    const CadLinkState& s = CadLink();
    const Variant entities = s.connection.CadModelSpace;
    const Variant items = scope == 1 ? Get(s.connection.CadDocument, QStringLiteral("Selection")) : entities;
    const int32_t count = Get(items, QStringLiteral("Count")).toInt32();
    // This collection counts from 1 while the run start counts from 0, hence the shifts: with 5
    // entities and a run starting at 3, first is 4 and entities 4 and 5 are exported.
    const int32_t first = 1 + (scope == 2 ? TrailingRunStart(count, [&](int i) {
        return Get(Item(entities, i + 1), QStringLiteral("LayerIndex")).toInt32();
    })
                                          : 0);
    // Nothing to export, so no file is made and the path stays untouched. TurboPoints writes a
    // file even then.
    if (first > count)
        return CadAnswer::Done;
    PointsWriter file(path);
    file.Open();
    QStringList& lines = file.lines();
    for (int32_t i = first; i <= count; ++i) {
        const Variant e = Item(items, i);
        const int32_t type = Get(e, QStringLiteral("EntityType")).toInt32();
        const bool linear = kind == 1 || kind == 4;
        const bool text = kind == 2 && (type == 400 || type == 401 || type == 402);
        // Sorts out by kind and type before the points are read, so the branches below need to
        // look at the kind alone.
        if (!(linear && type == 10) && !text && !(kind == 0 && type == 90) && !(kind == 3 && type == 300))
            continue;
        const int32_t points = Get(e, QStringLiteral("PointsCount")).toInt32();
        if (linear) {
            // A linear entity with fewer than two points gives no lines at all, in both kinds.
            if (points < 2)
                continue;
            // Points count from 1 but are numbered from 0 in the file: an entity with 5 points
            // gives 0 and 1 for kind 1, and 0 to 4 for kind 4.
            const int32_t last = kind == 1 ? 2 : points;
            for (int32_t j = 1; j <= last; ++j) {
                const TCadPoint3D p = DesignPoint(e, j);
                lines << exchange::PointsVertexLine(j - 1, p.X, p.Y, p.Z, kLevel, {});
            }
        } else if (text) {
            if (points < 1)
                continue;
            lines << Position(DesignPoint(e, 1))
                  << exchange::PointsNameLine(Get(Get(e, QStringLiteral("EntityDataObject")), QStringLiteral("Text")).toString());
        } else if (kind == 0) {
            lines << Position(DesignPoint(e, 1));
        } else {
            lines << Position(DesignPoint(e, 1))
                  << exchange::PointsNameLine(
                         FileNameNoExt(Get(Get(e, QStringLiteral("EntityDataObject")), QStringLiteral("FullName")).toString()));
        }
    }
    file.Close();
    return CadAnswer::Done;
}

CadAnswer CorelPoints(QString& path, int kind, int scope)
{
    if (kind == 0 || kind == 3 || kind == 5)
        return CadAnswer::NoOperation;
    const CadLinkScope link;
    if (hookplane::AcquireCadObjects() <= 0)
        return CadAnswer::Done;
    const CadLinkState& s = CadLink();
    constexpr int kDecimals = 10;
    PointsWriter file(path);
    file.Open();
    QStringList& lines = file.lines();
    // The plane's lines end with z and level, both "0".
    const auto plane = [&](double x, double y) {
        return FloatToTextFixed(x, kDecimals) + QLatin1Char(' ') + FloatToTextFixed(y, kDecimals) + QStringLiteral(" 0 0");
    };
    const auto vertex = [&](int j, double x, double y) { lines << QString::number(j) + QLatin1Char(' ') + plane(x, y); };
    std::vector<Variant> layers;
    // Scope 2 means the active layer with all its shapes here, not the trailing run that the other
    // two exports look for.
    if (scope == 2) {
        layers.push_back(Get(s.connection.CadDocument, QStringLiteral("ActiveLayer")));
    } else {
        // The other scopes cover the active page only; shapes on further pages aren't reached.
        const Variant all = Get(Get(s.connection.CadDocument, QStringLiteral("ActivePage")), QStringLiteral("Layers"));
        const int32_t n = Get(all, QStringLiteral("Count")).toInt32();
        for (int32_t i = 1; i <= n; ++i)
            layers.push_back(Item(all, i));
    }
    for (const Variant& layer : layers) {
        const Variant shapes = Get(layer, QStringLiteral("Shapes"));
        const int32_t n = Get(shapes, QStringLiteral("Count")).toInt32();
        for (int32_t i = 1; i <= n; ++i) {
            const Variant shape = Item(shapes, i);
            std::optional<Variant> selected = Try([&] { return Get(shape, QStringLiteral("Selected")); });
            // Select is asked only when Selected fails. If neither answers, the state is unknown
            // and the shape is exported even in scope 1.
            if (!selected)
                selected = Try([&] { return Get(shape, QStringLiteral("Select")); });
            if (scope == 1 && selected && !selected->toBool())
                continue;
            const int32_t type = Get(shape, QStringLiteral("Type")).toInt32();
            if ((kind == 1 || kind == 4) && type == 3) {
                const Variant nodes = Get(Get(shape, QStringLiteral("Curve")), QStringLiteral("Nodes"));
                const std::optional<Variant> counted = Try([&] { return Get(nodes, QStringLiteral("Count")); });
                if (!counted) {
                    DebugLog(QStringLiteral("CorelDRAW: the node count of a curve is unknown; the points file ends here"));
                    // Close is needed on this early way out: it is a normal return, so the
                    // destructor wouldn't write the lines gathered so far.
                    file.Close();
                    return CadAnswer::Done;
                }
                const int32_t count = counted->toInt32();
                // Kind 1 needs two nodes. For kind 4 a curve with a single node still gives its
                // one line.
                if (kind == 1 && count < 2)
                    continue;
                const int32_t last = kind == 1 ? 2 : count;
                for (int32_t j = 1; j <= last; ++j) {
                    const Variant node = Item(nodes, j);
                    vertex(j - 1, Get(node, QStringLiteral("PositionX")).toDouble(), Get(node, QStringLiteral("PositionY")).toDouble());
                }
            } else if ((kind == 1 || kind == 4) && type == 19) {
                const Variant connector = Get(shape, QStringLiteral("Connector"));
                int j = 0;
                // A connector has just its two ends, so kinds 1 and 4 give the same lines,
                // numbered 0 and 1.
                for (const char* end : {"StartPoint", "EndPoint"}) {
                    const Variant p = Get(connector, QLatin1String(end));
                    vertex(j++, Get(p, QStringLiteral("PositionX")).toDouble(), Get(p, QStringLiteral("PositionY")).toDouble());
                }
            } else if (kind == 2 && type == 6) {
                const Variant text = Get(shape, QStringLiteral("Text"));
                std::optional<Variant> story = Try([&] { return Get(text, QStringLiteral("Story")); });
                // When Story can't be read, the text is taken as the characters from 1 to
                // CharacterCount. If that fails too, a question mark is written, so that each
                // position is still followed by its name line.
                if (!story)
                    story = Try([&] {
                        return Call(text, QStringLiteral("Characters"),
                                    {Variant(int32_t(1)), Get(text, QStringLiteral("CharacterCount"))});
                    });
                lines << plane(Get(shape, QStringLiteral("PositionX")).toDouble(), Get(shape, QStringLiteral("PositionY")).toDouble())
                      << exchange::PointsNameLine(story ? story->toString() : QStringLiteral("?"));
            }
        }
    }
    file.Close();
    return CadAnswer::Done;
}

} // namespace elements::routes
