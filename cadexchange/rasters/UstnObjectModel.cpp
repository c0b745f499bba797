// MicroStation V8's rasters through its object model, past the attach (UstnAttach.cpp): the list, the
// detach, a raster's placement by its handle, its redraw and its display object's colour, views and
// transparency.
#include "cadexchange/rasters/UstnRoutes.h"

#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLinkState.h"
#include "core/vtDebug.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/HResult.h"
#include "platform/os/LogCaught.h"

namespace family::ustn::model {

using automation::Call;
using automation::Get;
using automation::Put;

namespace {

// The raster that the record's handle names (its position; -1 when it is none, which the CAD refuses).
Variant ByHandle(const TRas& ras)
{
    // A handle is the raster's position written as text, so it names the right raster only while
    // the collection keeps its order.
    bool ok = false;
    const int32_t position = ras.AcHandle.trimmed().toInt(&ok);
    return Item(RasterCollection(), ok ? position : -1);
}

// The raster is looked up again on each call and nothing is cached, so the record needs a handle
// of the kind List writes.
Variant Display(const TRas& ras)
{
    return Get(ByHandle(ras), QStringLiteral("DisplayInformation"));
}

} // namespace

CadAnswer List(QList<PRas>& drawing)
{
    // The scope is declared before the Variants, so they are destroyed before it.
    const CadLinkScope link;
    const Variant rasters = RasterCollection();
    const int32_t n = Count(rasters);
    for (int32_t i = 1; i <= n; ++i) {
        auto* ras = new TRas;
        // The record joins the caller's list before it is filled. If a read below throws, the list
        // already holds the pointer and the caller can still free it.
        drawing << ras;
        ras->AcHandle = QString::number(i);
        MsRasterToRas(Item(rasters, i), *ras);
        ras->PresentInDrawing = true;
    }
    return CadAnswer::Done;
}

// The collection's Detach names no raster, so the choice is made through IsSelected. Success is
// judged by counting again afterwards, not by the call itself.
bool Detach(const TRas& ras)
{
    const CadLinkScope link;
    const Variant rasters = RasterCollection();
    const int32_t n = Count(rasters);
    int held = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const Variant raster = Item(rasters, i);
        const bool mine = Get(Get(raster, QStringLiteral("RasterInformation")), QStringLiteral("FileNameExploded")).toString() == ras.FilePath;
        // The flag is written on rasters that do not match too. A selection left on another file
        // would otherwise go with this one.
        Put(Get(raster, QStringLiteral("ExtendedInformation")), QStringLiteral("IsSelected"), Variant(mine));
        held += mine ? 1 : 0;
    }
    // An error is only logged, so the views are still updated and the count below gives the
    // answer.
    try {
        Call(rasters, QStringLiteral("Detach"));
    } catch (const automation::Error& e) {
        DebugLog(QStringLiteral("Detach %1: %2").arg(ras.FilePath, e.text()));
    }
    UpdateViews();
    // Gone when the drawing holds no raster of that file any more.
    const int32_t left = Count(rasters);
    // With 5 rasters of which 2 have this path, held is 2 and the answer is true only when 3 are
    // left. With no match it is false.
    return held > 0 && left == n - held;
}

CadAnswer Placement(const QString& handle, CadRasterPlacement& placement)
{
    const CadLinkScope link;
    bool ok = false;
    const int32_t position = handle.trimmed().toInt(&ok);
    // A handle that is no number is refused here, before the CAD is asked for anything.
    if (!ok)
        return CadAnswer::NotDone;
    TRas ras;
    MsRasterToRas(Item(RasterCollection(), position), ras);
    // The braces fill by position, with y before x and dimy before dimx. DescriptionOf puts dimx
    // first, so neither list can be copied into the other.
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
        // UpdateDisplay has its own handler so that its failure does not skip the Redraw call
        // after it.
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

// The colour is the one active in MicroStation's settings at the time of the call; nothing in the
// record sets it.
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
    // Only the view used last is switched: with index 3 the property written is View3Visible, and
    // the other views keep their state.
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
