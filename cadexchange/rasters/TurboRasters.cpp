/*
 * Places a raster in a TurboCAD drawing by way of a temporary DXF file, and removes it again by
 * its id. TurboAttach compares the number of graphics before and after the insert and notes the id
 * of the image found at the end; TurboDetach looks for that id. The id in the record is thus the
 * only tie between the two.
 */
#include "cadexchange/RasterDxf.h"
#include "cadexchange/rasters/OtherRoutes.h"
#include "calibration/ImageSize.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadObjects.h"
#include "cadlink/CadLinkState.h"
#include "core/VTimgcvtHooks.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/DebugLog.h"

namespace family::other {

using automation::Call;
using automation::Get;

namespace {

// The Type text by which both routes tell an image from other graphics.
const QString kImage = QStringLiteral("TCW90Image");

int32_t Count(const Variant& graphics)
{
    return Get(graphics, QStringLiteral("Count")).toInt32();
}

} // namespace

CadAttach TurboAttach(TRas& ras)
{
    const CadLinkScope link;
    const CadLinkState& s = CadLink();
    // A pixel count of 0 would make the DXF's pixel vectors infinite: the file tells its size.
    int width = ras.Width, height = ras.Height;
    // One missing side is enough to ask the file: a record of 0 by 500 is measured anew.
    if ((width <= 0 || height <= 0) && !GetImageSize(ras.FilePath, width, height)) {
        DebugLog(QStringLiteral("TurboCAD: the size of %1 is unknown, not attached").arg(ras.FilePath));
        return CadAttach::NotAttached;
    }
    // Has to live until InsertFile has read it by its path.
    const ImgCvtScratchFile dxf(QStringLiteral("dxf"), false);
    QString why;
    if (dxf.path().isEmpty()
        || !ExportRasterDxf(dxf.path(), ras.FilePath, ras.y, ras.x, ras.dimy, ras.dimx, ras.Rotation, width, height, true,
                            &why)) {
        DebugLog(QStringLiteral("TurboCAD: no DXF file for %1: %2").arg(ras.FilePath, why));
        return CadAttach::NotAttached;
    }
    const Variant graphics = Get(s.connection.CadDocument, QStringLiteral("Graphics"));
    // Taken before the insert, as the only measure of whether anything was added.
    const int32_t before = Count(graphics);
    try {
        Call(s.connection.CadDocument, QStringLiteral("InsertFile"), {Variant(dxf.path()), Variant(int32_t(0))});
    } catch (const std::exception& e) {
        // TurboCAD may have inserted part of the file: what ends the graphics decides.
        DebugLog(QStringLiteral("TurboCAD: InsertFile failed: %1").arg(QString::fromUtf8(e.what())));
    }
    const int32_t after = Count(graphics);
    // Cleared first, so that after a failed attach TurboDetach refuses instead of deleting an
    // older image.
    ras.id = 0;
    // Items count from 0: with 7 graphics before and 9 after, Item(8) is the one checked.
    if (after > before) {
        const Variant last = Call(graphics, QStringLiteral("Item"), {Variant(after - 1)});
        if (Get(last, QStringLiteral("Type")).toString() == kImage) {
            ras.id = Get(last, QStringLiteral("id")).toInt32();
            return CadAttach::Attached;
        }
    }
    DebugLog(QStringLiteral("TurboCAD added no image for %1").arg(ras.FilePath));
    return CadAttach::NotAttached;
}

bool TurboDetach(TRas& ras)
{
    const CadLinkScope link;
    if (ras.id <= 0 || hookplane::AcquireCadObjects() != 1)
        return false;
    const Variant graphics = Get(CadLink().connection.CadDocument, QStringLiteral("Graphics"));
    // Goes from the end, where new graphics are added, and stops at the first match, so the
    // indexes shifted by the delete are not used again.
    for (int32_t i = Count(graphics) - 1; i >= 0; --i) {
        const Variant g = Call(graphics, QStringLiteral("Item"), {Variant(i)});
        if (Get(g, QStringLiteral("Type")).toString() == kImage && Get(g, QStringLiteral("id")).toInt32() == ras.id) {
            Call(g, QStringLiteral("Delete"));
            return true;
        }
    }
    return false;
}

} // namespace family::other
