#include "cadsim/objects/AcadRasters.h"

#include "cadsim/model/DxfReader.h"
#include "cadsim/objects/AcadDrawing.h"
#include "cadsim/objects/Common.h"
#include "cadsim/objects/Macros.h"

#include "platform/automation/Dispatch.h"
#include "platform/automation/HResult.h"
#include "platform/os/TempFolder.h"
#include "platform/os/TextCodec.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace cadsim {

using namespace automation;

namespace {

double Length(const Point3& p)
{
    return std::hypot(p.x, p.y);
}

class ImageObject final : public SimObject {
public:
    ImageObject(std::shared_ptr<SimState> state, int serial, QString handle)
        : SimObject(std::move(state), QStringLiteral("Entity"), QStringLiteral("Image[%1]").arg(handle)), serial_(serial),
          handle_(std::move(handle))
    {
        Property("Handle", [this] { return Variant(Self().handle); });
        Property("ObjectName", [this] { return Variant(Named()); });
        Property("EntityName", [this] { return Variant(Named()); });
        Property("EntityType", [this] {
            Self();
            return Variant(int32_t(16));
        });
        Property("ImageFile", [this] { return Variant(Self().path); });
        Property("Name", [this] { return Variant(ImageDefName(Self().path)); });
        Property("Origin", [this] {
            const Raster& r = Self();
            const Point3 p{r.x, r.y, 0};
            return sim().profile.pointObjects ? Variant(MakeAcadPoint(this->state(), p)) : PointArray(p);
        }, [this](const Variant& v) {
            const Point3 p = PointFrom(v);
            Self().x = p.x, Self().y = p.y;
        });
        Property("ImageWidth", [this] { return Variant(Self().width); }, [this](const Variant& v) { Self().width = v.toDouble(); });
        Property("ImageHeight", [this] { return Variant(Self().height); }, [this](const Variant& v) { Self().height = v.toDouble(); });
        Property("Width", [this] { return Variant(double(Self().columns)); });
        Property("Height", [this] { return Variant(double(Self().rows)); });
        Property("Rotation", [this] { return Variant(Self().rotation); }, [this](const Variant& v) { Self().rotation = v.toDouble(); });
        Property("ClippingEnabled", [this] { return Variant(Self().look.clipped); },
                 [this](const Variant& v) { Self().look.clipped = v.toBool(); });
        Property("Transparency", [this] { return Variant(Self().look.transparent); },
                 [this](const Variant& v) { Self().look.transparent = v.toBool(); });
        Property("Visible", [this] { return Variant(Self().look.visible); }, [this](const Variant& v) { Self().look.visible = v.toBool(); });
        Property("Color", [this] { return Variant(int32_t(Self().look.color)); }, [this](const Variant& v) { Self().look.color = v.toInt32(); });
        Property("Layer", [this] { return Variant(Self().look.layer); }, [this](const Variant& v) { Self().look.layer = v.toString(); });
        Property("LineType", [this] { return Variant(Self().look.lineType); },
                 [this](const Variant& v) { Self().look.lineType = v.toString(); });
        Property("Lineweight", [this] { return Variant(int32_t(Self().look.lineweight)); },
                 [this](const Variant& v) { Self().look.lineweight = v.toInt32(); });
        Method("Update", 0, [this](Args&) {
            Self();
            return Variant();
        });
        Method("Delete", 0, [this](Args&) {
            const Raster& r = Self();
            sim().journal.Add(QStringLiteral("image delete %1 %2").arg(r.handle, QuoteText(r.path)));
            sim().drawing.DetachRaster(static_cast<size_t>(&r - sim().drawing.Active()->rasters.data()));
            return Variant();
        });
        Method("TransformBy", 1, [this](Args& a) {
            const VariantArray& m = a[0].deref().toArray();
            if (m.dimensions() != 2 || m.bounds()[0].count != 4 || m.bounds()[1].count != 4)
                Fail(QStringLiteral("Invalid transformation matrix"), E_INVALIDARG);
            auto at = [&m](int r, int c) { return m.at({m.bounds()[0].lower + r, m.bounds()[1].lower + c}).toDouble(); };
            Raster& r = Self();
            auto apply = [&](const Point3& p, bool shift) {
                return Point3{at(0, 0) * p.x + at(0, 1) * p.y + (shift ? at(0, 3) : 0),
                              at(1, 0) * p.x + at(1, 1) * p.y + (shift ? at(1, 3) : 0), 0};
            };
            const double c = std::cos(r.rotation), s = std::sin(r.rotation);
            const Point3 corner = apply({r.x, r.y, 0}, true);
            const Point3 u = apply({r.width * c, r.width * s, 0}, false), v = apply({-r.height * s, r.height * c, 0}, false);
            r.x = corner.x, r.y = corner.y;
            r.width = Length(u), r.height = Length(v);
            r.rotation = std::atan2(u.y, u.x);
            return Variant();
        });
        // The box around the image's four corners.
        Method("GetBoundingBox", 2, [this](Args& a) {
            const Raster& r = Self();
            const double c = std::cos(r.rotation), s = std::sin(r.rotation);
            const Point3 corners[] = {{r.x, r.y, 0},
                                      {r.x + r.width * c, r.y + r.width * s, 0},
                                      {r.x - r.height * s, r.y + r.height * c, 0},
                                      {r.x + r.width * c - r.height * s, r.y + r.width * s + r.height * c, 0}};
            Point3 lo = corners[0], hi = corners[0];
            for (const Point3& p : corners) {
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), 0};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), 0};
            }
            a[0].assign(PointArray(lo));
            a[1].assign(PointArray(hi));
            return Variant();
        });
        Method("Rotate", 2, [this](Args& a) {
            Raster& r = Self();
            const Point3 base = PointFrom(a[0]);
            const double angle = a[1].toDouble(), c = std::cos(angle), s = std::sin(angle);
            const double dx = r.x - base.x, dy = r.y - base.y;
            r.x = base.x + c * dx - s * dy, r.y = base.y + s * dx + c * dy;
            r.rotation += angle;
            return Variant();
        });
        Method("Move", 2, [this](Args& a) {
            Raster& r = Self();
            const Point3 from = PointFrom(a[0]), to = PointFrom(a[1]);
            r.x += to.x - from.x, r.y += to.y - from.y;
            return Variant();
        });
    }

private:
    QString Named()
    {
        Self();
        return QStringLiteral("AcDbRasterImage");
    }
    Raster& Self()
    {
        Document* d = sim().drawing.BySerial(serial_);
        if (d && d == sim().drawing.Active())
            if (const int i = ImageIndex(*d, handle_); i >= 0)
                return d->rasters[static_cast<size_t>(i)];
        Fail(QStringLiteral("The entity was erased"));
    }
    int serial_;
    QString handle_;
};

// The lines of "Hookplane_in.tmp" when its first line is the command word, else none.
QStringList HookplaneRequest(const char* command)
{
    QString text;
    if (!os::ReadTextFile(os::PrivateTempDir() + QStringLiteral("Hookplane_in.tmp"), text))
        return {};
    const QStringList lines = os::SplitLines(text);
    return !lines.isEmpty() && lines[0] == QLatin1String(command) ? lines : QStringList();
}

} // namespace

QString ImageDefName(const QString& path)
{
    return QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).completeBaseName();
}

Raster* AttachAcadImage(SimState& sim, const QString& path, const Point3& at, double width, double rotation)
{
    const std::optional<std::pair<int, int>> pixels = RasterFilePixels(path);
    if (!pixels || !sim.drawing.Active())
        return nullptr;
    Raster r;
    r.path = path;
    r.x = at.x, r.y = at.y;
    r.width = width;
    r.height = width * pixels->second / pixels->first;
    r.rotation = rotation;
    r.columns = pixels->first, r.rows = pixels->second;
    r.handle = sim.drawing.NewHandle();
    Raster* added = sim.drawing.AttachRaster(std::move(r));
    sim.drawing.Active()->tables.modified = true;
    sim.journal.Add(QStringLiteral("image attach %1 %2").arg(added->handle, QuoteText(path)));
    return added;
}

void GiveImageHandles(SimState& sim)
{
    if (Document* d = sim.drawing.Active())
        for (Raster& r : d->rasters)
            if (r.handle.isEmpty())
                r.handle = r.id ? QString::number(r.id, 16).toUpper() : sim.drawing.NewHandle();
}

int ImageIndex(const Document& d, const QString& handle)
{
    for (size_t i = 0; i < d.rasters.size(); ++i)
        if (d.rasters[i].handle.compare(handle, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

int DetachImagesNamed(SimState& sim, const QString& name)
{
    Document* d = sim.drawing.Active();
    int count = 0;
    for (size_t i = d ? d->rasters.size() : 0; i-- > 0;)
        if (ImageDefName(d->rasters[i].path).compare(name, Qt::CaseInsensitive) == 0) {
            sim.journal.Add(QStringLiteral("image detach %1 %2").arg(d->rasters[i].handle, QuoteText(d->rasters[i].path)));
            sim.drawing.DetachRaster(i);
            ++count;
        }
    return count;
}

int ReloadImagesNamed(SimState& sim, const QString& name)
{
    Document* d = sim.drawing.Active();
    if (!d)
        return 0;
    int count = 0;
    for (Raster& r : d->rasters)
        if (ImageDefName(r.path).compare(name, Qt::CaseInsensitive) == 0) {
            if (const auto pixels = RasterFilePixels(r.path))
                r.columns = pixels->first, r.rows = pixels->second;
            sim.journal.Add(QStringLiteral("image reload %1 %2").arg(r.handle, QuoteText(r.path)));
            ++count;
        }
    return count;
}

ObjectPtr MakeAcadImage(const std::shared_ptr<SimState>& state, int serial, const QString& handle)
{
    return std::make_shared<ImageObject>(state, serial, handle);
}

void AddAcadImageMembers(SimObject& space, const std::shared_ptr<SimState>& state, int serial)
{
    SimState* sim = state.get();
    // (file, insertion point, scale factor, rotation): the image is `scale` drawing units wide.
    auto add = [state, sim, serial](Args& a) {
        ActiveDocumentOrFail(*sim);
        const Raster* r = AttachAcadImage(*sim, a[0].toString(), PointFrom(a[1]), a[2].toDouble(), a[3].toDouble());
        if (!r)
            throw Error(kCadFailure, QStringLiteral("File error: %1").arg(a[0].toString()));
        return Variant(MakeAcadImage(state, serial, r->handle));
    };
    space.Method(QStringLiteral("AddImage"), 4, add);
    space.Method(QStringLiteral("AddRaster"), 4, add);
}

void AddAcadImageDocumentMembers(SimObject& document, const std::shared_ptr<SimState>& state, int)
{
    SimState* sim = state.get();
    document.Method(QStringLiteral("Import"), 3, [sim](Args& a) {
        ActiveDocumentOrFail(*sim);
        if (!PlaceDxfImage(*sim, a[0].toString(), PointFrom(a[1]), a[2].toDouble()))
            throw Error(kCadFailure, QStringLiteral("Import failed: %1").arg(a[0].toString()));
        return Variant();
    });
    document.Method(QStringLiteral("Regen"), 1, [sim](Args&) {
        ActiveDocumentOrFail(*sim);
        return Variant();
    });
}

bool PlaceDxfImage(SimState& sim, const QString& dxfPath, const Point3& offset, double scale)
{
    const std::optional<DxfImage> image =
        ReadDxfImage(QString(dxfPath).replace(QLatin1Char('\\'), QLatin1Char('/')), DxfBytes::Windows1250);
    if (!image || !sim.drawing.Active())
        return false;
    Raster r;
    r.path = image->path;
    r.x = offset.x + scale * image->at.x, r.y = offset.y + scale * image->at.y;
    r.columns = image->columns, r.rows = image->rows;
    r.width = scale * Length(image->u) * image->columns;
    r.height = scale * Length(image->v) * image->rows;
    r.rotation = std::atan2(image->u.y, image->u.x);
    r.handle = sim.drawing.NewHandle();
    const Raster* added = sim.drawing.AttachRaster(std::move(r));
    sim.drawing.Active()->tables.modified = true;
    sim.journal.Add(QStringLiteral("image attach %1 %2 from %3").arg(added->handle, QuoteText(added->path), QuoteText(dxfPath)));
    return true;
}

void ExplodeImageBlock(SimState& sim, const Element& insert)
{
    if (insert.type == QLatin1String("INSERT") && insert.placement.file.endsWith(QLatin1String(".dxf"), Qt::CaseInsensitive))
        PlaceDxfImage(sim, insert.placement.file, insert.points.empty() ? Point3{} : insert.points[0], insert.placement.scale);
}

std::vector<std::pair<bool, size_t>> ModelSpaceOrder(const Document& d)
{
    std::vector<std::pair<bool, size_t>> order;
    order.reserve(d.elements.size() + d.rasters.size());
    for (size_t i = 0; i < d.elements.size(); ++i)
        order.emplace_back(false, i);
    for (size_t i = 0; i < d.rasters.size(); ++i)
        order.emplace_back(true, i);
    auto key = [&d](const std::pair<bool, size_t>& e) {
        return (e.first ? d.rasters[e.second].handle : d.elements[e.second].handle).toULongLong(nullptr, 16);
    };
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    return order;
}

void PlayAcadAttachRaster(SimState& sim, const QString& macro)
{
    const QStringList q = HookplaneRequest("AttachRaster");
    // A macro that dies on the way leaves no marker.
    if (sim.faults.Raises(QStringLiteral("AttachRaster.answer")) || q.size() < 7)
        return;
    Document* d = sim.drawing.Active();
    const double y = q[2].toDouble(), x = q[3].toDouble(), dimx = q[4].toDouble(), dimy = q[5].toDouble();
    double rotation = q[6].toDouble();
    // GstarCAD 2010 and 2011 read the rotation in degrees.
    if (sim.profile.appName.startsWith(QLatin1String("GstarCAD 2010")) || sim.profile.appName.startsWith(QLatin1String("GstarCAD 2011")))
        rotation *= 3.141592653589793 / 180;
    QString answer = QStringLiteral("_");
    const auto same = [&](const Raster& r) {
        return r.path.compare(q[1], Qt::CaseInsensitive) == 0 && std::abs(r.x - y) < 1e-6 && std::abs(r.y - x) < 1e-6;
    };
    if (!d)
        answer = QStringLiteral("xNo drawing is open");
    else if (std::any_of(d->rasters.begin(), d->rasters.end(), same))
        answer = QStringLiteral("x1");
    else if (Raster* r = AttachAcadImage(sim, q[1], {y, x, 0}, dimy, rotation))
        r->height = dimx;
    else
        answer = QStringLiteral("xFile error: ") + q[1];
    WriteExchangeFile(sim, QStringLiteral("Hookplane_end.tmp"), {answer}, sim.faults.IsGarbage(macro));
}

void PlayAcadDetachRaster(SimState& sim, const QString&)
{
    const QStringList q = HookplaneRequest("DetachRaster");
    Document* d = sim.drawing.Active();
    if (q.size() >= 2 && d)
        for (size_t i = d->rasters.size(); i-- > 0;)
            if (d->rasters[i].path.compare(q[1], Qt::CaseInsensitive) == 0) {
                sim.journal.Add(QStringLiteral("image detach %1 %2").arg(d->rasters[i].handle, QuoteText(d->rasters[i].path)));
                sim.drawing.DetachRaster(i);
            }
    WriteExchangeFile(sim, QStringLiteral("Hookplane_end.tmp"), {QStringLiteral("_")});
}

} // namespace cadsim
