// MicroStation V8's rasters through its object model: the raster manager's collection, each raster's
// information, georeference and display object.
#include "cadexchange/rasters/UstnRoutes.h"

#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLinkState.h"
#include "core/vtDebug.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/HResult.h"
#include "platform/os/LogCaught.h"

#include <cmath>

namespace family::ustn::model {

using automation::Call;
using automation::Get;
using automation::Put;

namespace {

Variant Application()
{
    const CadLinkState& s = CadLink();
    return s.connection.CadAppInterface.isEmpty() ? s.connection.CadApplication : s.connection.CadAppInterface;
}

Variant Rasters()
{
    return Get(Get(Application(), QStringLiteral("RasterManager")), QStringLiteral("Rasters"));
}

int32_t Count(const Variant& rasters)
{
    return Get(rasters, QStringLiteral("Count")).toInt32();
}

Variant Item(const Variant& rasters, int32_t position)
{
    return Call(rasters, QStringLiteral("Item"), {Variant(position)});
}

// The raster that the record's handle names (its position; -1 when it is none, which the CAD refuses).
Variant ByHandle(const TRas& ras)
{
    bool ok = false;
    const int32_t position = ras.AcHandle.trimmed().toInt(&ok);
    return Item(Rasters(), ok ? position : -1);
}

Variant Point(double x, double y)
{
    return Call(Application(), QStringLiteral("Point3dFromXYZ"), {Variant(x), Variant(y), Variant(0.0)});
}

double X(const Variant& point)
{
    return Get(point, QStringLiteral("X")).toDouble();
}

double Y(const Variant& point)
{
    return Get(point, QStringLiteral("Y")).toDouble();
}

Variant Display(const TRas& ras)
{
    return Get(ByHandle(ras), QStringLiteral("DisplayInformation"));
}

} // namespace

void MsRasterToRas(const Variant& raster, TRas& ras)
{
    const Variant info = Get(raster, QStringLiteral("RasterInformation"));
    const QString name = Get(info, QStringLiteral("FileName")).toString();
    ras.FilePath = name;
    ras.SavedFilePath = name;
    const Variant geo = Get(raster, QStringLiteral("GeoReference"));
    const Variant origin = Get(geo, QStringLiteral("Origin"));
    ras.y = X(origin);
    ras.x = Y(origin);
    const Variant extent = Get(geo, QStringLiteral("Extent"));
    ras.dimx = Y(extent);
    ras.dimy = X(extent);
    ras.Rotation = Get(geo, QStringLiteral("Rotation")).toDouble();
    ras.Afinity = Get(geo, QStringLiteral("Affinity")).toDouble();
    ras.Width = static_cast<int32_t>(std::lround(X(Get(info, QStringLiteral("ImageSize")))));
    ras.Height = static_cast<int32_t>(std::lround(Y(Get(info, QStringLiteral("ImageSize")))));
}

void RasToMsRaster(const Variant& raster, const TRas& ras)
{
    const Variant geo = Get(raster, QStringLiteral("GeoReference"));
    Put(geo, QStringLiteral("Extent"), Point(ras.dimy, ras.dimx));
    Put(geo, QStringLiteral("Origin"), Point(ras.y, ras.x));
    Put(geo, QStringLiteral("Rotation"), Variant(ras.Rotation));
    Put(geo, QStringLiteral("Affinity"), Variant(ras.Afinity));
}

CadAnswer List(QList<PRas>& drawing)
{
    const CadLinkScope link;
    const Variant rasters = Rasters();
    const int32_t n = Count(rasters);
    for (int32_t i = 1; i <= n; ++i) {
        auto* ras = new TRas;
        drawing << ras;
        ras->AcHandle = QString::number(i);
        MsRasterToRas(Item(rasters, i), *ras);
        ras->PresentInDrawing = true;
    }
    return CadAnswer::Done;
}

CadAttach Attach(TRas& ras, bool fromWorldFile)
{
    const CadLinkScope link;
    const Variant rasters = Rasters();
    const int32_t before = Count(rasters);
    Variant raster;
    try {
        raster = Call(rasters, QStringLiteral("Attach"),
                      {Variant(ras.FilePath), Variant(true), Variant(int32_t(3)), Variant(int32_t(1)), Variant::Null(), Variant::Null()});
    } catch (const automation::Error& e) {
        DebugLog(QStringLiteral("Attach %1: %2").arg(ras.FilePath, e.text()));
        try {
            raster = Item(rasters, Count(rasters));
        } catch (const automation::Error&) {
            LogCaught("Attach: the last raster");
        }
    }
    if (Count(rasters) == before) {
        DebugLog(QStringLiteral("MicroStation nie wstawił rastra %1").arg(ras.FilePath));
        return CadAttach::NotAttached;
    }
    CadAttach result = CadAttach::Attached;
    try {
        if (Get(Get(raster, QStringLiteral("RasterInformation")), QStringLiteral("NotDisplayable")).toBool())
            result = CadAttach::NoRasterAdded;
    } catch (const automation::Error&) {
        LogCaught("Attach: whether the raster can be shown");
    }
    if (fromWorldFile)
        MsRasterToRas(raster, ras);
    else
        RasToMsRaster(raster, ras);
    ras.SavedFilePath = ras.FilePath;
    UpdateViews();
    return result;
}

bool Detach(const TRas& ras)
{
    const CadLinkScope link;
    const Variant rasters = Rasters();
    const int32_t n = Count(rasters);
    int held = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const Variant raster = Item(rasters, i);
        const bool mine = Get(Get(raster, QStringLiteral("RasterInformation")), QStringLiteral("FileNameExploded")).toString() == ras.FilePath;
        Put(Get(raster, QStringLiteral("ExtendedInformation")), QStringLiteral("IsSelected"), Variant(mine));
        held += mine ? 1 : 0;
    }
    try {
        Call(rasters, QStringLiteral("Detach"));
    } catch (const automation::Error& e) {
        DebugLog(QStringLiteral("Detach %1: %2").arg(ras.FilePath, e.text()));
    }
    UpdateViews();
    // Gone when the drawing holds no raster of that file any more.
    const int32_t left = Count(rasters);
    return held > 0 && left == n - held;
}

CadAnswer Placement(const QString& handle, CadRasterPlacement& placement)
{
    const CadLinkScope link;
    bool ok = false;
    const int32_t position = handle.trimmed().toInt(&ok);
    if (!ok)
        return CadAnswer::NotDone;
    TRas ras;
    MsRasterToRas(Item(Rasters(), position), ras);
    placement = {ras.y, ras.x, ras.dimy, ras.dimx, ras.Rotation, ras.Afinity, ras.FilePath, ras.SavedFilePath};
    return CadAnswer::Done;
}

void Redraw(const TRas& ras)
{
    const CadLinkScope link;
    try {
        const Variant raster = ByHandle(ras);
        const Variant app = Application();
        const Variant p1 = Call(app, QStringLiteral("Point3dZero")), p2 = Call(app, QStringLiteral("Point3dZero")),
                      p3 = Call(app, QStringLiteral("Point3dZero"));
        try {
            Call(raster, QStringLiteral("UpdateDisplay"), {p1, p2, p3});
        } catch (const automation::Error&) {
            LogCaught("Redraw: UpdateDisplay");
        }
        Call(raster, QStringLiteral("Redraw"));
    } catch (const automation::Error& e) {
        DebugLog(QStringLiteral("Redraw %1: %2").arg(ras.FilePath, e.text()));
    }
}

CadAnswer Colour(const TRas& ras)
{
    const CadLinkScope link;
    const Variant colour = Get(Get(Application(), QStringLiteral("ActiveSettings")), QStringLiteral("Color"));
    Put(Display(ras), QStringLiteral("Color"), colour);
    return CadAnswer::Done;
}

CadAnswer Visibility(const TRas& ras, bool on)
{
    const CadLinkScope link;
    const int32_t view =
        Get(Get(Get(Application(), QStringLiteral("CommandState")), QStringLiteral("LastView")), QStringLiteral("Index")).toInt32();
    const Variant display = Display(ras);
    // Another view number changes nothing.
    if (view >= 1 && view <= 8)
        Put(display, QStringLiteral("View%1Visible").arg(view), Variant(on));
    return CadAnswer::Done;
}

CadAnswer Transparency(const TRas& ras, bool on)
{
    const CadLinkScope link;
    Put(Display(ras), QStringLiteral("Transparent"), Variant(on));
    return CadAnswer::Done;
}

} // namespace family::ustn::model
