/*
 * Directs the raster operations to the ustn, acad or other functions, by the CAD that is
 * connected. Each function hands Route one callable per family; Route asks Connected for the
 * family and runs just that callable, or returns the given fallback when no known CAD is
 * connected. Nothing is stored here: the CAD type is read from the link state at each call, so a
 * change of CAD takes effect with the next one.
 */
#include "cadexchange/rasters/Routes.h"

#include "cadexchange/rasters/AcadRasters.h"
#include "cadexchange/rasters/OtherRasters.h"
#include "cadexchange/rasters/Reload.h"
#include "cadexchange/rasters/UstnRasters.h"
#include "cadlink/CadLink.h"

namespace rasters {

namespace {

enum class Family { None, Ustn, Acad, Other };

// A CAD type not listed here falls to None, and its operations then answer their fallback. A new
// type must be added to one of the groups.
Family Connected()
{
    switch (CadLink().platform.CadType) {
    case cadUstn7:
    case cadUstn8: return Family::Ustn;
    case cadAcadR14:
    case cadAcad:
    case cadIcad: return Family::Acad;
    case cadTurbo:
    case cadDesign:
    case cadCorel: return Family::Other;
    default: return Family::None;
    }
}

// Calls the member of the connected family's route; without one the platform has no such operation.
template <typename R, typename U, typename A, typename O>
R Route(R none, U ustn, A acad, O other)
{
    // The callables capture by reference, which holds because the chosen one runs before Route
    // returns.
    switch (Connected()) {
    case Family::Ustn: return ustn();
    case Family::Acad: return acad();
    case Family::Other: return other();
    case Family::None: break;
    }
    return none;
}

} // namespace

int ListDrawingRasters(QList<PRas>& d)
{
    // The cast has R deduced as int, the type in which these operations answer.
    return Route(int(crNoOperation), [&] { return ustn::ListDrawingRasters(d); }, [&] { return acad::ListDrawingRasters(d); },
                 [&] { return other::ListDrawingRasters(d); });
}

int AttachRaster(PRas r, bool w)
{
    return Route(int(crNoOperation), [&] { return ustn::AttachRaster(r, w); }, [&] { return acad::AttachRaster(r, w); },
                 [&] { return other::AttachRaster(r, w); });
}

bool DetachRaster(PRas r)
{
    // The fallback is false, so a caller cannot tell a missing CAD from a detach that did not
    // succeed.
    return Route(false, [&] { return ustn::DetachRaster(r); }, [&] { return acad::DetachRaster(r); },
                 [&] { return other::DetachRaster(r); });
}

int ReadRasterByHandle(const QString& h, CadRasterPlacement& p)
{
    return Route(int(crNoOperation), [&] { return ustn::ReadRasterByHandle(h, p); },
                 [&] { return acad::ReadRasterByHandle(h, p); }, [&] { return other::ReadRasterByHandle(h, p); });
}

int RedrawRaster(PRas r)
{
    return Route(int(crNoOperation), [&] { return ustn::RedrawRaster(r); }, [&] { return acad::RedrawRaster(r); },
                 [&] { return other::RedrawRaster(r); });
}

int SetRasterColor(PRas r)
{
    return Route(int(crNoOperation), [&] { return ustn::SetRasterColor(r); }, [&] { return acad::SetRasterColor(r); },
                 [&] { return other::SetRasterColor(r); });
}

int SetRasterVisibility(PRas r, bool on)
{
    return Route(int(crNoOperation), [&] { return ustn::SetRasterVisibility(r, on); },
                 [&] { return acad::SetRasterVisibility(r, on); }, [&] { return other::SetRasterVisibility(r, on); });
}

int SetRasterTransparency(PRas r, bool on)
{
    return Route(int(crNoOperation), [&] { return ustn::SetRasterTransparency(r, on); },
                 [&] { return acad::SetRasterTransparency(r, on); }, [&] { return other::SetRasterTransparency(r, on); });
}

int ReloadRaster(PRas r, const QString& newFile, bool saveAsNew, bool allowAbort)
{
    // One callable serves all three families, so only an unconnected CAD makes a difference here.
    const auto reload = [&] { return Reload(r, newFile, saveAsNew, allowAbort); };
    return Route(int(crNoOperation), reload, reload, reload);
}

int LoadImgDetach()
{
    // Only the AutoCAD family has this library; the others answer as if no CAD were connected.
    const auto none = [] { return int(crNoOperation); };
    return Route(int(crNoOperation), none, [] { return acad::LoadImgDetach(); }, none);
}

} // namespace rasters
