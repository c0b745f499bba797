/*
 * Lets scripts place, list, move and delete linked raster images through the calls of TurboCAD,
 * DesignCAD and CorelDRAW. A placement is read from a DXF, macro or symbol file, or set on the
 * shape after CorelDRAW's import, and goes through AttachNotedRaster into the active document and
 * the journal. Objects handed to scripts keep a document serial and an id, and look the raster or
 * element up again when they change or delete it. DesignCAD's command points and CorelDRAW's
 * active shape are shared with the caller by pointer: LoadSymbol uses the points up, Finish fills
 * in the shape.
 */
#include "cadsim/objects/OtherRasters.h"

#include "cadsim/model/DxfReader.h"
#include "cadsim/objects/Common.h"
#include "cadsim/objects/OtherDrawing.h"
#include "cadsim/objects/OtherElements.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/TextCodec.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace cadsim {

using namespace automation;

namespace {

Document& Of(SimState& sim, int serial)
{
    return OtherDocument(sim, serial);
}

std::optional<QStringList> Lines(const QString& path)
{
    QString text;
    if (!os::ReadTextFile(path, text))
        return std::nullopt;
    return os::SplitLines(text);
}

QString Number(double v)
{
    // Seventeen significant digits let a double be read back from the journal unchanged; the price
    // is text such as 0.10000000000000001 for 0.1.
    return QString::number(v, 'g', 17);
}

// Origin, the two edge vectors and their pixel counts give the raster's corner, extent and rotation.
Raster FromEdges(const QString& path, Point3 origin, Point3 u, Point3 v)
{
    Raster r;
    r.path = path;
    r.x = origin.x;
    r.y = origin.y;
    r.width = std::hypot(u.x, u.y);
    r.height = std::hypot(v.x, v.y);
    // An edge u of (3, 4) gives width 5 and a rotation of about 0.927, in radians counterclockwise
    // from the x axis. Only the length of v is used, so the raster is taken to be a rectangle.
    r.rotation = std::atan2(u.y, u.x);
    return r;
}

int64_t RasterId(const Raster& r)
{
    return r.id;
}

// An element or a raster of the document, in the order they were made (ids come from one counter).
struct Graphic {
    bool raster = false;
    int64_t id = 0;
};

// Built afresh from the document on each call. Elements with ids 1 and 4 and a raster with id 3
// come out as 1, 3, 4, the order by which Item counts.
std::vector<Graphic> InOrder(const Document& d)
{
    std::vector<Graphic> all;
    for (const Element& e : d.elements)
        all.push_back({false, e.id});
    for (const Raster& r : d.rasters)
        all.push_back({true, RasterId(r)});
    std::stable_sort(all.begin(), all.end(), [](const Graphic& a, const Graphic& b) { return a.id < b.id; });
    return all;
}

// Removes the graphic of that id from the document; false when it is gone already.
bool Remove(SimState& sim, int serial, const Graphic& g)
{
    Document& d = Of(sim, serial);
    if (g.raster) {
        for (size_t i = 0; i < d.rasters.size(); ++i)
            if (RasterId(d.rasters[i]) == g.id) {
                // Copied before the detach, because afterwards index i may be past the end or
                // belong to another raster, and the journal still needs the path.
                const QString path = d.rasters[i].path;
                // DetachRaster takes an index into the active document, so i means this raster
                // only while d is that document. A raster of an inactive document stays where it
                // is and the result is false.
                if (sim.drawing.Active() != &d || !sim.drawing.DetachRaster(i))
                    return false;
                sim.journal.Add(QStringLiteral("raster detached %1").arg(path));
                return true;
            }
        return false;
    }
    const auto e = std::find_if(d.elements.begin(), d.elements.end(), [&](const Element& x) { return x.id == g.id; });
    if (e == d.elements.end())
        return false;
    // Elements are erased directly: no journal entry is written, and the document need not be the
    // active one.
    d.elements.erase(e);
    return true;
}

// One graphic (TurboCAD) or entity (DesignCAD) as an object: its type, id and Delete.
ObjectPtr GraphicObject(const std::shared_ptr<SimState>& state, int serial, const Graphic& g, const QString& kind,
                        const QString& typeMember, const Variant& type, const QString& idMember)
{
    SimState* sim = state.get();
    auto o = std::make_shared<SimObject>(state, kind, QStringLiteral("%1[%2]").arg(kind).arg(g.id));
    // The type is captured as a value and stays what it was when the object was made. Delete goes
    // by id instead, so a second Delete finds nothing and throws.
    o->Property(typeMember, [type] { return type; });
    o->Property(idMember, [g] { return Variant(static_cast<int32_t>(g.id)); });
    o->Method(QStringLiteral("Delete"), 0, [sim, serial, g](Args&) {
        if (!Remove(*sim, serial, g))
            throw Error(E_FAIL, QStringLiteral("The object was deleted"));
        return Variant();
    });
    return o;
}

Graphic At(const std::vector<Graphic>& all, int64_t i)
{
    // The index is zero-based and signed, so DesignCAD's Item(0), which arrives as -1, is refused
    // here instead of wrapping to a huge size_t.
    if (i < 0 || i >= static_cast<int64_t>(all.size()))
        throw Error(E_INVALIDARG, QStringLiteral("Index out of range"));
    return all[static_cast<size_t>(i)];
}

Point3 PointOf(const QString& text)
{
    const QStringList parts = text.split(u',');
    Point3 p;
    if (parts.size() > 0)
        p.x = parts[0].trimmed().toDouble();
    if (parts.size() > 1)
        p.y = parts[1].trimmed().toDouble();
    return p;
}

bool Exists(const Raster& r)
{
    // False for a folder and for an empty path as well; a relative path is resolved against the
    // process's current directory.
    return QFileInfo(r.path).isFile();
}

} // namespace

std::optional<Raster> DxfRaster(const QString& path)
{
    const std::optional<DxfImage> image = ReadDxfImage(path, DxfBytes::TextFile);
    if (!image)
        return std::nullopt;
    // The file's u and v are the steps of a single pixel, so they are multiplied by the pixel
    // counts to get whole edges: 200 columns with a u.x of 0.5 make a width of 100.
    const double w = image->columns, h = image->rows;
    Raster r = FromEdges(image->path, image->at, {image->u.x * w, image->u.y * w, 0}, {image->v.x * h, image->v.y * h, 0});
    r.columns = image->columns;
    r.rows = image->rows;
    return r;
}

std::optional<Raster> ReadDesignCadMacroImage(const QString& path)
{
    const std::optional<QStringList> lines = Lines(path);
    if (!lines)
        return std::nullopt;
    // The line has to match in full, and only the first such block is tried; the opening brace
    // must stand alone on the next line.
    const qsizetype start = lines->indexOf(QStringLiteral(">LoadBMP"));
    if (start < 0 || start + 1 >= lines->size() || (*lines)[start + 1] != u"{")
        return std::nullopt;
    std::vector<Point3> points;
    std::optional<QString> file;
    // A block without its closing brace runs to the end of the file and is still accepted if it
    // holds what is needed.
    for (qsizetype i = start + 2; i < lines->size() && (*lines)[i] != u"}"; ++i) {
        // The point tag is 10 characters long, the file tag 11 with its opening quote. A file line
        // of 12 characters would hold an empty name, hence the test for more than 12; taking size
        // - 12 characters leaves out the closing quote.
        const QString& l = (*lines)[i];
        if (l.startsWith(QLatin1String("<PointXYZ ")))
            points.push_back(PointOf(l.mid(10)));
        else if (l.startsWith(QLatin1String("<Filename \"")) && l.endsWith(u'"') && l.size() > 12)
            file = l.mid(11, l.size() - 12);
    }
    if (points.size() != 2 || !file)
        return std::nullopt;
    Raster r;
    r.path = *file;
    r.x = points[0].x, r.y = points[0].y;
    // The two points are opposite corners: (10, 20) and (110, 70) give a width of 100 and a height
    // of 50 at (10, 20).
    r.width = points[1].x - points[0].x, r.height = points[1].y - points[0].y;
    return r;
}

std::optional<DesignCadSymbol> ReadDesignCadSymbol(const QString& path)
{
    const std::optional<QStringList> lines = Lines(path);
    // Values are found by line position, up to index 11, so at least 12 lines must be there before
    // one is read. The seventh line has to begin with "90 " or the file is refused.
    if (!lines || lines->size() < 12 || !(*lines)[6].startsWith(QLatin1String("90 ")))
        return std::nullopt;
    const double scale = (*lines)[3].trimmed().toDouble();
    if (scale <= 0)
        return std::nullopt;
    auto point = [&](qsizetype i) {
        // With a scale of 1000 the line "2000 3000" becomes (2, 3). A line with fewer than two
        // fields gives Point3{} and does not make the read fail.
        const QStringList n = (*lines)[i].split(u' ', Qt::SkipEmptyParts);
        return n.size() < 2 ? Point3{} : Point3{n[0].toDouble() / scale, n[1].toDouble() / scale, 0};
    };
    // Both edges start at c0: c1 ends the width edge and c3 the height edge. The line between
    // those two is not read, as three corners settle the rectangle.
    const Point3 c0 = point(7), c1 = point(8), c3 = point(10);
    DesignCadSymbol s;
    s.base = point(0);
    s.raster = FromEdges((*lines)[11], c0, {c1.x - c0.x, c1.y - c0.y, 0}, {c3.x - c0.x, c3.y - c0.y, 0});
    return s;
}

Raster* AttachNotedRaster(SimState& sim, Raster raster)
{
    Raster* r = sim.drawing.AttachRaster(std::move(raster));
    if (r) {
        // A handle that is already set is kept; otherwise it is the id in upper-case hex, so id
        // 255 gives "FF".
        if (r->handle.isEmpty())
            r->handle = QString::number(r->id, 16).toUpper();
        Document* d = sim.drawing.Active();
        d->tables.modified = true;
        sim.journal.Add(QStringLiteral("raster attached %1 x=%2 y=%3 width=%4 height=%5 rotation=%6")
                            .arg(r->path, Number(r->x), Number(r->y), Number(r->width), Number(r->height), Number(r->rotation)));
    }
    return r;
}

void AddTurboCadRasterMembers(SimObject& drawing, SimObject& graphics, const std::shared_ptr<SimState>& state, int serial)
{
    SimState* sim = state.get();
    graphics.Property(QStringLiteral("Count"), [sim, serial] { return Variant(static_cast<int32_t>(InOrder(Of(*sim, serial)).size())); });
    graphics.Method(QStringLiteral("Item"), 1, [state, sim, serial](Args& a) {
        const Document& d = Of(*sim, serial);
        // Zero-based here, while DesignCAD counts from 1. The order is rebuilt on each call, so
        // deleting item 0 makes the former item 1 the new item 0; a loop that deletes should run
        // from the end.
        const Graphic g = At(InOrder(d), a[0].deref().toInt64());
        QString type = QStringLiteral("TCW90Image");
        if (!g.raster)
            for (const Element& e : d.elements)
                if (e.id == g.id)
                    type = QStringLiteral("TCW") + e.type;
        const ObjectPtr o = GraphicObject(state, serial, g, QStringLiteral("Graphic"), QStringLiteral("Type"), Variant(type),
                                          QStringLiteral("id"));
        // The cast holds because GraphicObject builds a SimObject. Rasters do not get these
        // further members.
        if (!g.raster)
            AddTurboCadGraphicMembers(static_cast<SimObject&>(*o), state, serial, g.id);
        return Variant(o);
    });
    drawing.Method(QStringLiteral("InsertFile"), 2, [sim, serial](Args& a) {
        Of(*sim, serial);
        const std::optional<Raster> r = DxfRaster(a[0].toString());
        // The result is empty whether or not an image was added, so a script can tell only by
        // looking at Count.
        if (r && Exists(*r))
            AttachNotedRaster(*sim, *r);
        return Variant();
    });
}

void AddDesignCadEntityMembers(SimObject& entities, const std::shared_ptr<SimState>& state, int serial)
{
    SimState* sim = state.get();
    entities.Property(QStringLiteral("Count"), [sim, serial] { return Variant(static_cast<int32_t>(InOrder(Of(*sim, serial)).size())); });
    entities.Method(QStringLiteral("Item"), 1, [state, sim, serial](Args& a) {
        const Graphic g = At(InOrder(Of(*sim, serial)), a[0].deref().toInt64() - 1);
        const ObjectPtr o = GraphicObject(state, serial, g, QStringLiteral("Entity"), QStringLiteral("EntityType"),
                                          Variant(int32_t(g.raster ? 200 : 1)), QStringLiteral("EntityID"));
        if (!g.raster)
            AddDesignCadEntityMembers(static_cast<SimObject&>(*o), state, serial, g.id);
        return Variant(o);
    });
}

void AddDesignCadRasterMembers(SimObject& document, const std::shared_ptr<SimState>& state, int serial,
                               std::shared_ptr<std::vector<Point3>> points)
{
    SimState* sim = state.get();
    document.Method(QStringLiteral("RunBasicCAD"), 1, [sim, serial](Args& a) {
        Of(*sim, serial);
        // A missing macro file throws, whereas a macro without a readable image, or whose image
        // file does not exist, returns normally and adds nothing.
        if (!QFileInfo(a[0].toString()).isFile())
            throw Error(E_FAIL, QStringLiteral("The macro file was not found"));
        const std::optional<Raster> r = ReadDesignCadMacroImage(a[0].toString());
        if (r && Exists(*r))
            AttachNotedRaster(*sim, *r);
        return Variant();
    });
    // Made once with the document's members, so reads of File share this one object.
    auto file = std::make_shared<SimObject>(state, QStringLiteral("File"), QStringLiteral("File"));
    // LoadSymbol(file, ...): the symbol's base point lands on the last command point.
    file->Method(QStringLiteral("LoadSymbol"), 4, [sim, serial, points](Args& a) {
        Of(*sim, serial);
        if (points->empty())
            throw Error(E_FAIL, QStringLiteral("The symbol needs a command point"));
        // The point is copied out before the list is cleared, since clearing ends the life of what
        // back() refers to. Clearing before the file is read means a failed load uses the points
        // up too, and the next one needs a new point.
        const Point3 at = points->back();
        points->clear();
        std::optional<DesignCadSymbol> s = ReadDesignCadSymbol(a[0].toString());
        if (!s || !Exists(s->raster))
            return Variant(false);
        // Moves the raster by the distance from base to command point: with base (1, 2), point (5,
        // 5) and raster corner (3, 4), the corner lands on (7, 7).
        s->raster.x += at.x - s->base.x;
        s->raster.y += at.y - s->base.y;
        AttachNotedRaster(*sim, s->raster);
        return Variant(true);
    });
    document.Property(QStringLiteral("File"), [file] { return Variant(ObjectPtr(file)); });
}

void AddCorelApplicationRasterMembers(SimObject& application, const std::shared_ptr<SimState>& state)
{
    application.Method(QStringLiteral("CreateStructImportOptions"), 0, [state](Args&) {
        auto options = std::make_shared<SimObject>(state, QStringLiteral("StructImportOptions"), QStringLiteral("StructImportOptions"));
        for (const char* name : {"Mode", "CombineMultilayerBitmaps", "LinkBitmapExternally", "MaintainLayers"}) {
            // Getter and setter hold the same shared Variant, which keeps the value alive with the
            // options object. It stays empty until a script writes it.
            auto value = std::make_shared<Variant>();
            options->Property(QLatin1String(name), [value] { return *value; }, [value](const Variant& v) { *value = v; });
        }
        return Variant(ObjectPtr(options));
    });
}

void AddCorelRasterMembers(SimObject& layer, const std::shared_ptr<SimState>& state, int serial,
                           std::shared_ptr<ObjectPtr> active)
{
    SimState* sim = state.get();
    layer.Method(QStringLiteral("ImportEx"), 3, [state, sim, serial, active](Args& a) {
        Of(*sim, serial);
        Raster r;
        r.path = a[0].toString();
        if (!Exists(r))
            throw Error(E_FAIL, QStringLiteral("The file was not found"));
        // Externally linked bitmaps only: an embedded copy would not be the raster's file.
        if (!Get(a[2], QStringLiteral("LinkBitmapExternally")).toBool())
            throw Error(E_FAIL, QStringLiteral("Only linked bitmaps are simulated"));
        // A starting size only; the script sets position and size afterwards through the shape's
        // SetBoundingBox.
        r.width = 100, r.height = 100;
        auto filter = std::make_shared<SimObject>(state, QStringLiteral("ImportFilter"), QStringLiteral("ImportFilter"));
        // ImportEx itself attaches nothing: the raster waits as a copy in this lambda until the
        // script calls Finish on the returned filter.
        filter->Method(QStringLiteral("Finish"), 0, [state, sim, serial, active, r](Args&) {
            Of(*sim, serial);
            Raster* attached = AttachNotedRaster(*sim, r);
            if (!attached)
                throw Error(E_FAIL, QStringLiteral("No document"));
            // Only the id is kept, not the attached pointer, because the document's raster list
            // can change between script calls. The shape's methods search by this id.
            const Graphic g{true, RasterId(*attached)};
            auto shape = std::make_shared<SimObject>(state, QStringLiteral("Shape"), QStringLiteral("Shape[%1]").arg(g.id));
            auto selected = std::make_shared<bool>(true);
            shape->Property(QStringLiteral("Selected"), [selected] { return Variant(*selected); },
                            [selected](const Variant& v) { *selected = v.toBool(); });
            // SetBoundingBox(x, y, width, height, keep aspect, reference point 5: the lower-left corner).
            shape->Method(QStringLiteral("SetBoundingBox"), 6, [sim, serial, g](Args& b) {
                // Tested before the raster is touched, so a refused call leaves the placement as
                // it was.
                if (b[5].deref().toInt32() != 5)
                    throw Error(E_INVALIDARG, QStringLiteral("Only the lower-left reference point is simulated"));
                // Taken by reference so that the document's own raster is changed; a copy would
                // lose the new placement.
                for (Raster& x : Of(*sim, serial).rasters)
                    if (RasterId(x) == g.id) {
                        x.x = b[0].deref().toDouble(), x.y = b[1].deref().toDouble();
                        x.width = b[2].deref().toDouble(), x.height = b[3].deref().toDouble();
                        sim->journal.Add(QStringLiteral("raster placed %1 x=%2 y=%3 width=%4 height=%5")
                                             .arg(x.path, Number(x.x), Number(x.y), Number(x.width), Number(x.height)));
                        return Variant();
                    }
                throw Error(E_FAIL, QStringLiteral("The shape was deleted"));
            });
            shape->Method(QStringLiteral("Delete"), 0, [sim, serial, g](Args&) {
                if (!Remove(*sim, serial, g))
                    throw Error(E_FAIL, QStringLiteral("The shape was deleted"));
                return Variant();
            });
            *active = shape;
            return Variant();
        });
        return Variant(ObjectPtr(filter));
    });
}

} // namespace cadsim
