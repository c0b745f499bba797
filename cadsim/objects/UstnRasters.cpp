/*
 * Answers the raster part of the object model from the rasters of the active document. The objects
 * for a single raster hold its handle, not the raster, and look it up at each access, so they
 * follow changes made elsewhere and raise an error once it is detached. UstnAttach works in a
 * fixed order: pixel counts from the file, extents from a world file or the pixels, then the
 * drawing and the journal. AddUstnRasterMembers hangs the whole tree on the application object.
 */
#include "cadsim/objects/UstnRasters.h"

#include "cadsim/objects/AcadRasters.h"
#include "cadsim/objects/Common.h"
#include "cadsim/objects/UstnV8Input.h"
#include "platform/automation/HResult.h"

#include <QFile>
#include <QFileInfo>

namespace cadsim {

using namespace automation;

namespace {

// The placement a world file beside the raster gives ("a.tif": "a.tfw", else "a.wld"): six lines,
// pixel width, two rotation terms, pixel height (negative), and the centre of the upper-left pixel.
bool PlaceByWorldFile(Raster& r)
{
    const QFileInfo info(r.path);
    const QString ext = info.suffix();
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.');
    QStringList candidates;
    // "tif" gives "tfw" and "jpeg" gives "jgw"; a suffix of one letter has no such form and leaves
    // just the ".wld" name.
    if (ext.size() >= 2)
        candidates << base + ext.left(1) + ext.right(1) + QLatin1Char('w');
    candidates << base + QStringLiteral("wld");
    // The first file that opens decides: if its content is unusable the search ends with false,
    // and the next name is not tried.
    for (const QString& name : candidates) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = f.readAll().split('\n');
        double v[6];
        bool ok = lines.size() >= 6;
        // ok is part of the loop condition, so reading stops at the first bad line, and v is used
        // below only when all six lines were numbers.
        for (int i = 0; ok && i < 6; ++i)
            v[i] = lines[i].trimmed().toDouble(&ok);
        if (!ok || r.columns <= 0 || r.rows <= 0)
            return false;
        // Upper-left corner of the raster, then the lower-left one.
        const double ulx = v[4] - v[0] / 2 - v[2] / 2, uly = v[5] - v[1] / 2 - v[3] / 2;
        r.x = ulx + v[2] * r.rows;
        r.y = uly + v[3] * r.rows;
        // Uses the length of a pixel step, so a rotated raster keeps its size and a negative pixel
        // height still gives a positive extent.
        r.width = std::hypot(v[0], v[1]) * r.columns;
        r.height = std::hypot(v[2], v[3]) * r.rows;
        r.rotation = std::atan2(v[1], v[0]);
        return true;
    }
    return false;
}

// MicroStation's own identity of an attachment, given where the drawing gave none.
const QString& Identity(Raster& r)
{
    // One counter serves the whole process, so the numbers do not restart for another document or
    // state.
    static int next = 0;
    if (r.handle.isEmpty())
        r.handle = QStringLiteral("MSR%1").arg(++next);
    return r.handle;
}

Raster& ByHandle(SimState& sim, const QString& handle)
{
    // Searches just the active document: after a switch to another one, a raster of the first
    // fails here as if detached. Use the reference at once, since a change to the raster list can
    // invalidate it.
    Document& d = ActiveDocumentOrFail(sim);
    for (Raster& r : d.rasters)
        if (r.handle == handle)
            return r;
    throw Error(E_FAIL, QStringLiteral("The raster is no longer attached"));
}

// Base of the objects that each show one side of a raster. Self() throws for a raster that is
// gone, so the getters and setters built on it need no check of their own.
class RasterPart : public SimObject {
public:
    // The base is built before handle_, so handle is still intact when the label, such as
    // "Raster[MSR1]", is formed from it.
    RasterPart(std::shared_ptr<SimState> state, const char* kind, QString handle)
        : SimObject(std::move(state), QLatin1String(kind), QStringLiteral("%1[%2]").arg(QLatin1String(kind), handle)),
          handle_(std::move(handle))
    {
    }

protected:
    Raster& Self() { return ByHandle(sim(), handle_); }
    Variant Point(double x, double y) { return UstnPoint3d(state(), x, y, 0); }

private:
    QString handle_;
};

class InformationObject final : public RasterPart {
public:
    InformationObject(std::shared_ptr<SimState> state, const QString& handle) : RasterPart(std::move(state), "RasterInformation", handle)
    {
        Property("FileName", [this] { return Variant(Self().path); });
        Property("FileNameExploded", [this] { return Variant(Self().path); });
        // The pixel counts travel as a point: columns in X, rows in Y and 0 in Z.
        Property("ImageSize", [this] { return Point(Self().columns, Self().rows); });
        // Whether MicroStation attached the file without being able to show it.
        Property("NotDisplayable", [this] { return Variant(Self().columns <= 0 || Self().rows <= 0); });
    }
};

class GeoReferenceObject final : public RasterPart {
public:
    GeoReferenceObject(std::shared_ptr<SimState> state, const QString& handle) : RasterPart(std::move(state), "GeoReference", handle)
    {
        // The lower-left corner, as PlaceByWorldFile computes it. A Z given to the setter is
        // dropped.
        Property("Origin", [this] { return Point(Self().x, Self().y); }, [this](const Variant& v) {
            const Point3 p = PointFrom(v);
            Self().x = p.x, Self().y = p.y;
        });
        // Width comes first here, while the macros' exchange files put height first.
        Property("Extent", [this] { return Point(Self().width, Self().height); }, [this](const Variant& v) {
            const Point3 p = PointFrom(v);
            Self().width = p.x, Self().height = p.y;
        });
        Property("Rotation", [this] { return Variant(Self().rotation); }, [this](const Variant& v) { Self().rotation = v.toDouble(); });
        Property("Affinity", [this] { return Variant(Self().affinity); }, [this](const Variant& v) { Self().affinity = v.toDouble(); });
    }
};

class DisplayObject final : public RasterPart {
public:
    DisplayObject(std::shared_ptr<SimState> state, const QString& handle) : RasterPart(std::move(state), "RasterDisplay", handle)
    {
        Property("Color", [this] { return Variant(int32_t(Self().color)); }, [this](const Variant& v) { Self().color = v.toInt32(); });
        Property("Transparent", [this] { return Variant(Self().transparent); },
                 [this](const Variant& v) { Self().transparent = v.toBool(); });
        for (unsigned view = 1; view <= 8; ++view) {
            // A set bit in hiddenViews hides a view, so 0 shows the raster in all eight. View 3
            // has the bit 1 << 2 = 4: hiding it sets that bit, showing it clears it, and the other
            // views keep theirs.
            const unsigned bit = 1u << (view - 1);
            Property(QStringLiteral("View%1Visible").arg(view), [this, bit] { return Variant((Self().hiddenViews & bit) == 0); },
                     [this, bit](const Variant& v) {
                         Raster& r = Self();
                         r.hiddenViews = v.toBool() ? r.hiddenViews & ~bit : r.hiddenViews | bit;
                     });
        }
    }
};

class ExtendedObject final : public RasterPart {
public:
    ExtendedObject(std::shared_ptr<SimState> state, const QString& handle) : RasterPart(std::move(state), "RasterExtended", handle)
    {
        // The collection's Detach picks its rasters by this flag.
        Property("IsSelected", [this] { return Variant(Self().selected); }, [this](const Variant& v) { Self().selected = v.toBool(); });
    }
};

class RasterObject final : public RasterPart {
public:
    RasterObject(std::shared_ptr<SimState> state, const QString& handle) : RasterPart(std::move(state), "Raster", handle)
    {
        Part<InformationObject>("RasterInformation", handle);
        Part<GeoReferenceObject>("GeoReference", handle);
        Part<DisplayObject>("DisplayInformation", handle);
        Part<ExtendedObject>("ExtendedInformation", handle);
        Method("Redraw", 0, [this](Args&) {
            sim().journal.Add(QStringLiteral("raster redrawn ") + QuoteText(Self().path));
            return Variant();
        });
        Method("UpdateDisplay", 3, [this](Args& a) {
            // The converted points are dropped: the call changes nothing, and just an error from a
            // conversion or from Self() has an effect.
            for (Variant& p : a)
                PointFrom(p);
            Self();
            return Variant();
        });
    }

private:
    // Each read makes a new object for the same handle. Self() is called for its error alone, so a
    // detached raster fails at this member and not later, at the first property of the part.
    template <typename T> void Part(const char* member, const QString& handle)
    {
        Property(QLatin1String(member), [this, handle] {
            Self();
            return Variant(ObjectPtr(std::make_shared<T>(this->state(), handle)));
        });
    }
};

class RasterCollectionObject final : public SimObject {
public:
    explicit RasterCollectionObject(std::shared_ptr<SimState> state)
        : SimObject(std::move(state), QStringLiteral("Rasters"), QStringLiteral("Rasters"))
    {
        Property("Count", [this] { return Variant(int32_t(ActiveDocumentOrFail(sim()).rasters.size())); });
        Method("Item", 1, [this](Args& a) {
            Document& d = ActiveDocumentOrFail(sim());
            const int32_t i = a[0].toInt32();
            if (i < 1 || static_cast<size_t>(i) > d.rasters.size())
                Fail(QStringLiteral("Invalid index %1").arg(i), DISP_E_BADINDEX);
            // Identity gives the raster a handle if it has none; without one ByHandle could not
            // find it again.
            return Variant(ObjectPtr(std::make_shared<RasterObject>(this->state(), Identity(d.rasters[static_cast<size_t>(i - 1)]))));
        });
        // Attach(file, visible, two modes, two options): the raster, placed by its world file when it has one.
        Method("Attach", 6, [this](Args& a) {
            // Only the file argument is used; visibility, modes and options have no effect.
            Raster r;
            r.path = a[0].toString();
            Raster* added = UstnAttach(sim(), std::move(r));
            if (!added)
                Fail(QStringLiteral("Cannot attach the raster ") + a[0].toString());
            return Variant(ObjectPtr(std::make_shared<RasterObject>(this->state(), Identity(*added))));
        });
        // Detaches every selected raster.
        Method("Detach", 0, [this](Args&) {
            Document& d = ActiveDocumentOrFail(sim());
            for (size_t i = d.rasters.size(); i-- > 0;)
                if (d.rasters[i].selected)
                    UstnDetach(sim(), i);
            return Variant();
        });
    }
};

class RasterManagerObject final : public SimObject {
public:
    // The parameter has already been moved into the base when rasters_ is built, hence
    // this->state().
    explicit RasterManagerObject(std::shared_ptr<SimState> state)
        : SimObject(std::move(state), QStringLiteral("RasterManager"), QStringLiteral("RasterManager")),
          rasters_(std::make_shared<RasterCollectionObject>(this->state()))
    {
        Property("Rasters", [this] { return Variant(ObjectPtr(rasters_)); });
    }

private:
    std::shared_ptr<RasterCollectionObject> rasters_;
};

} // namespace

std::optional<std::pair<int, int>> RasterPixels(const QString& path)
{
    return RasterFilePixels(path);
}

Raster* UstnAttach(SimState& sim, Raster raster)
{
    if (!sim.drawing.Active() || !QFileInfo(raster.path).isFile())
        return nullptr;
    // Must come before the world file is read, which needs the pixel counts. A file whose pixels
    // cannot be read is still attached, with the counts it came with.
    if (const auto pixels = RasterPixels(raster.path))
        raster.columns = pixels->first, raster.rows = pixels->second;
    // A caller that set a width or a height keeps its placement. Otherwise, without a usable world
    // file, one pixel becomes one unit: 200 by 100 pixels give 200 by 100 units, and counts of 0
    // give 1 by 1.
    if (raster.width == 0 && raster.height == 0 && !PlaceByWorldFile(raster))
        raster.width = std::max(raster.columns, 1), raster.height = std::max(raster.rows, 1);
    Raster* added = sim.drawing.AttachRaster(std::move(raster));
    if (added)
        sim.journal.Add(QStringLiteral("raster attached ") + QuoteText(added->path));
    return added;
}

void UstnDetach(SimState& sim, size_t index)
{
    Document* d = sim.drawing.Active();
    if (!d || index >= d->rasters.size())
        return;
    // Copied before the detach, because the journal line needs the path when the raster is gone.
    const QString path = d->rasters[index].path;
    sim.drawing.DetachRaster(index);
    sim.journal.Add(QStringLiteral("raster detached ") + QuoteText(path));
}

void AddUstnRasterMembers(SimObject& application, const std::shared_ptr<SimState>& state)
{
    // The getter's capture keeps the manager alive, and each read returns this same one.
    auto manager = std::make_shared<RasterManagerObject>(state);
    application.Property(QStringLiteral("RasterManager"), [manager] { return Variant(ObjectPtr(manager)); });
    application.Method(QStringLiteral("Point3dZero"), 0, [state](Args&) { return UstnPoint3d(state, 0, 0, 0); });
}

} // namespace cadsim
