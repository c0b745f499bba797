/*
 * Places a raster in CorelDRAW as an externally linked bitmap and deletes it again through
 * automation. CorelAttach leaves the shape object itself in HpHandle, and CorelDetach works only
 * from that object. CorelAttach uses the application and document already held in the link state,
 * while CorelDetach acquires the objects first.
 */
#include "cadexchange/rasters/OtherRoutes.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadObjects.h"
#include "cadlink/CadLinkState.h"
#include "platform/automation/Dispatch.h"

namespace family::other {

using automation::Call;
using automation::Get;
using automation::Put;

namespace {

constexpr int32_t kImportFilter = 772;
constexpr int32_t kLowerLeft = 5;

} // namespace

CadAttach CorelAttach(TRas& ras)
{
    const CadLinkScope link;
    const CadLinkState& s = CadLink();
    const Variant options = Call(s.connection.CadApplication, QStringLiteral("CreateStructImportOptions"));
    Put(options, QStringLiteral("Mode"), Variant(int32_t(0)));
    Put(options, QStringLiteral("CombineMultilayerBitmaps"), Variant(true));
    Put(options, QStringLiteral("LinkBitmapExternally"), Variant(true));
    Put(options, QStringLiteral("MaintainLayers"), Variant(true));
    const Variant import = Call(Get(s.connection.CadDocument, QStringLiteral("ActiveLayer")), QStringLiteral("ImportEx"),
                                {Variant(ras.FilePath), Variant(kImportFilter), options});
    // Finish completes the import, so the active shape is read only afterwards.
    Call(import, QStringLiteral("Finish"));
    const Variant shape = Get(s.connection.CadDocument, QStringLiteral("ActiveShape"));
    // Easting y goes in as the horizontal position and dimy as the width; false lets width and
    // height be set independently of the bitmap's proportions.
    Call(shape, QStringLiteral("SetBoundingBox"),
         {Variant(ras.y), Variant(ras.x), Variant(ras.dimy), Variant(ras.dimx), Variant(false), Variant(kLowerLeft)});
    ras.HpHandle = shape;
    Put(shape, QStringLiteral("Selected"), Variant(false));
    return CadAttach::Attached;
}

bool CorelDetach(TRas& ras)
{
    const CadLinkScope link;
    // A handle that is not an object ends here, before the CAD is asked for anything.
    if (!ras.HpHandle.isObject() || hookplane::AcquireCadObjects() != 1)
        return false;
    Call(ras.HpHandle, QStringLiteral("Delete"));
    return true;
}

} // namespace family::other
