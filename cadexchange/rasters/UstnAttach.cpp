// Attaching a raster on MicroStation V7 and V8: the port's attach and its rule for an attach by the
// world file, and the attach through V8's object model with the pieces of the object model it takes
// (the application, the raster manager's collection, a raster's placement read and written) and the
// view update, which the other MicroStation routes share. The VBA and BASIC attaches are their routes'.
#include "cadexchange/RasterPortCalls.h"
#include "cadexchange/rasters/UstnRasters.h"
#include "cadexchange/rasters/UstnRoutes.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/texts/CadTexts.h"
#include "core/vtDebug.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/HResult.h"
#include "platform/os/LogCaught.h"

#include <cmath>

namespace family::ustn {

// Attaching and the BASIC macro's answer file both depend on this: a path that cannot go into a
// keyin is turned down before anything is sent.
bool SendablePath(const QString& path)
{
    return cadtext::Sendable(cadtext::Target::Keyin, path);
}

// Sends nothing while drawing mode is on.
void UpdateViews()
{
    if (!CadLink().drawing.DrawingMode)
        hookplane::SendCadCommandEx(QStringLiteral("UPDATE VIEW EXTENDED"), false);
}

namespace model {

using automation::Call;
using automation::Get;
using automation::Put;

namespace {

// The application itself makes the point, as the object model takes its own point type; Z is 0.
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

} // namespace

// The interface object is preferred, and the plain application object serves when there is none.
Variant Application()
{
    const CadLinkState& s = CadLink();
    return s.connection.CadAppInterface.isEmpty() ? s.connection.CadApplication : s.connection.CadAppInterface;
}

// Fetched anew at each call, through whichever application object is in use.
Variant RasterCollection()
{
    return Get(Get(Application(), QStringLiteral("RasterManager")), QStringLiteral("Rasters"));
}

int32_t Count(const Variant& rasters)
{
    return Get(rasters, QStringLiteral("Count")).toInt32();
}

// Positions count from 1, so Item(rasters, Count(rasters)) is the last raster.
Variant Item(const Variant& rasters, int32_t position)
{
    return Call(rasters, QStringLiteral("Item"), {Variant(position)});
}

// The record's axes are swapped against MicroStation's: its y is the drawing's X. An origin of X
// 500, Y 200 gives y = 500 and x = 200, and the extent goes the same way into dimy and dimx.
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
    // The image size comes as a point of doubles, so it is rounded and not cut off: 1023.9999
    // gives 1024, not 1023.
    ras.Width = static_cast<int32_t>(std::lround(X(Get(info, QStringLiteral("ImageSize")))));
    ras.Height = static_cast<int32_t>(std::lround(Y(Get(info, QStringLiteral("ImageSize")))));
}

// The reverse of MsRasterToRas for the placement, with the same swap of axes. Path and pixel size
// are not written; they belong to the file.
void RasToMsRaster(const Variant& raster, const TRas& ras)
{
    const Variant geo = Get(raster, QStringLiteral("GeoReference"));
    Put(geo, QStringLiteral("Extent"), Point(ras.dimy, ras.dimx));
    Put(geo, QStringLiteral("Origin"), Point(ras.y, ras.x));
    Put(geo, QStringLiteral("Rotation"), Variant(ras.Rotation));
    Put(geo, QStringLiteral("Affinity"), Variant(ras.Afinity));
}

// Judges by the count of rasters, not by whether the call raised an error. An attach from the
// world file fills the record from the drawing; any other writes the record's placement to the
// drawing.
CadAttach Attach(TRas& ras, bool fromWorldFile)
{
    const CadLinkScope link;
    const Variant rasters = RasterCollection();
    const int32_t before = Count(rasters);
    Variant raster;
    try {
        raster = Call(rasters, QStringLiteral("Attach"),
                      {Variant(ras.FilePath), Variant(true), Variant(int32_t(3)), Variant(int32_t(1)), Variant::Null(), Variant::Null()});
    } catch (const automation::Error& e) {
        DebugLog(QStringLiteral("Attach %1: %2").arg(ras.FilePath, e.text()));
        try {
            // The call can raise an error after the raster was added, so the last one in the
            // collection is taken. If none was added, the count below ends the attach before this
            // raster is touched.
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
        // A raster that cannot be displayed is still in the drawing, so its placement is handled
        // as usual and only the answer differs. If the property cannot be read, the answer stays
        // Attached.
        if (Get(Get(raster, QStringLiteral("RasterInformation")), QStringLiteral("NotDisplayable")).toBool())
            result = CadAttach::NoRasterAdded;
    } catch (const automation::Error&) {
        LogCaught("Attach: whether the raster can be shown");
    }
    if (fromWorldFile)
        MsRasterToRas(raster, ras);
    else
        RasToMsRaster(raster, ras);
    // Keeps the path under which the raster was attached, which the detach by keyin uses. It
    // follows the branch above because MsRasterToRas may have changed FilePath to the name
    // MicroStation reports.
    ras.SavedFilePath = ras.FilePath;
    UpdateViews();
    return result;
}

} // namespace model

// WorldFileMissing is not called at all on V8, so the record's placement stays untouched there.
CadAttach Rasters::CheckWorldFile(TRas& ras)
{
    // V8 reads the world file itself; V7 takes its placement first.
    return !IsV8() && WorldFileMissing(ras, true) ? CadAttach::NoWorldFile : CadAttach::Attached;
}

// A null record or a path unfit for a keyin is refused for all three routes. The BASIC route is
// not told about the world file: it places the raster from the record, which CheckWorldFile has to
// have filled before.
CadAttachAnswer Rasters::AttachRaster(PRas ras, bool fromWorldFile)
{
    if (!ras || !SendablePath(ras->FilePath))
        return CadAttach::NotAttached;
    switch (ConnectedRoute()) {
    case Route::Model: return model::Attach(*ras, fromWorldFile);
    case Route::Vba: return vba::Attach(*ras, fromWorldFile);
    case Route::Basic: return basic::Attach(*ras);
    }
    return CadAttach::NotAttached;
}

} // namespace family::ustn
