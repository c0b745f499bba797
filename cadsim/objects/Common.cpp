#include "cadsim/objects/Common.h"

#include "platform/automation/Dispatch.h"

#include <QFileInfo>

namespace cadsim {

using namespace automation;

ApplicationObject::ApplicationObject(std::shared_ptr<SimState> state, bool windowHandles)
    : SimObject(std::move(state), QStringLiteral("Application"), QStringLiteral("Application"))
{
    Property("Name", [this] { return Variant(sim().profile.appName); });
    Property("FullName", [this] { return Variant(sim().fullName); });
    Property("Path", [this] { return Variant(sim().installPath); });
    Property("Caption", [this] { return Variant(sim().profile.caption); });
    Property("Version", [this] { return Variant(sim().profile.version); });
    Property("Visible", [] { return Variant(true); }, [](const Variant&) {});
    if (windowHandles) {
        Property("Hwnd", [this] { return Variant(static_cast<int64_t>(sim().mainWindow)); });
        Property("Hwnd32", [this] { return Variant(static_cast<int32_t>(sim().mainWindow)); });
    }
}

DocumentObject::DocumentObject(std::shared_ptr<SimState> state, QString kind, int serial)
    : SimObject(state, kind, DocumentPath(kind, *state->drawing.BySerial(serial))), serial_(serial)
{
}

Document& DocumentObject::Doc()
{
    Document* d = sim().drawing.BySerial(serial_);
    if (!d)
        Fail(QStringLiteral("The document of this object was closed"));
    return *d;
}

QString FileNameOf(const QString& path)
{
    return path.mid(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
}

QString DocumentPath(const QString& kind, const Document& document)
{
    return kind + QLatin1Char('[') + FileNameOf(document.fullName) + QLatin1Char(']');
}

Document& ActiveDocumentOrFail(SimState& sim)
{
    Document* d = sim.drawing.Active();
    if (!d)
        throw Error(kCadFailure, QStringLiteral("No document is open"));
    return *d;
}

Variant PointArray(const Point3& p)
{
    return VariantArray::FromList({Variant(p.x), Variant(p.y), Variant(p.z)});
}

Point3 PointFrom(const Variant& value)
{
    const Variant& v = value.deref();
    if (v.isObject()) {
        return {Get(v, QStringLiteral("X")).toDouble(), Get(v, QStringLiteral("Y")).toDouble(),
                Get(v, QStringLiteral("Z")).toDouble()};
    }
    const VariantArray& a = v.toArray();
    if (a.dimensions() != 1 || a.size() < 2)
        throw Error(E_INVALIDARG, QStringLiteral("A point needs two or three numbers"));
    return {a.items()[0].toDouble(), a.items()[1].toDouble(), a.size() > 2 ? a.items()[2].toDouble() : 0};
}

} // namespace cadsim
