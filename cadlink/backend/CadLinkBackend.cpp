#include "cadlink/backend/CadLinkBackend.h"

#include "cadexchange/elements/routes/ElementsPorts.h"
#include "cadexchange/rasters/AcadRasters.h"
#include "cadexchange/rasters/OtherRasters.h"
#include "cadexchange/rasters/UstnRasters.h"
#include "cadlink/CadFamily.h"
#include "cadlink/CadLinkConnection.h"
#include "cadlink/drawing/DrawingPorts.h"
#include "cadlink/input/InputPorts.h"
#include "cadlink/uOLEMessageFilter.h"
#include "platform/os/LogCaught.h"

CadLinkBackend::CadLinkBackend()
{
    try {
        IOleMessageFilter::RegisterFilter();
        filter_ = automation::CurrentMessageFilter();
    } catch (...) {
        LogCaught("CadLinkBackend: registering the message filter");
    }
}

CadLinkBackend::~CadLinkBackend()
{
    // A backend that replaced this one keeps its own filter.
    IgnoringFailure("~CadLinkBackend: revoking the message filter", [this] {
        if (filter_ && automation::CurrentMessageFilter() == filter_)
            IOleMessageFilter::RevokeFilter();
    });
}

// --- Connection ---

CadConnectionPort& CadLinkBackend::Connection()
{
    return CoreCadConnection();
}

// --- Drawing, input, elements and rasters: the ports of the connected CAD's family ---

namespace {

// The CAD family of the connected platform, which picks the family's ports.
CadFamily ConnectedFamily()
{
    return FamilyOf(CadLink().platform.CadType);
}

// The port of the connected family, where the other families' port answers a platform without one
// (its routes answer that themselves). The switch names every family: a new one fails the build here
// (-Werror=switch) until it has its ports.
template <typename Port, typename Ustn, typename Acad, typename Other>
Port& FamilyPort()
{
    static Ustn ustn;
    static Acad acad;
    static Other other;
    switch (ConnectedFamily()) {
    case CadFamily::Ustn: return ustn;
    case CadFamily::Acad: return acad;
    case CadFamily::Other:
    case CadFamily::None: break;
    }
    return other;
}

} // namespace

CadDrawingPort& CadLinkBackend::Drawing()
{
    return FamilyPort<CadDrawingPort, family::ustn::Drawing, family::acad::Drawing, family::other::Drawing>();
}

CadInputPort& CadLinkBackend::Input()
{
    return FamilyPort<CadInputPort, family::ustn::Input, family::acad::Input, family::other::Input>();
}

CadElementsPort& CadLinkBackend::Elements()
{
    return FamilyPort<CadElementsPort, family::ustn::Elements, family::acad::Elements, family::other::Elements>();
}

namespace {

// A platform without rasters in its drawings.
class NoRasters final : public CadRastersPort {
public:
    CadAnswer ListDrawingRasters(QList<PRas>&) override { return CadAnswer::NoOperation; }
    CadAttachAnswer AttachRaster(PRas, bool) override { return CadAttach::NoOperation; }
    CadAnswer DetachRaster(PRas) override { return CadAnswer::NoOperation; }
    CadAnswer ReadRasterByHandle(const QString&, CadRasterPlacement&) override { return CadAnswer::NoOperation; }
    CadAnswer RedrawRaster(PRas) override { return CadAnswer::NoOperation; }
    CadAnswer SetRasterColor(PRas) override { return CadAnswer::NoOperation; }
    CadAnswer SetRasterVisibility(PRas, bool) override { return CadAnswer::NoOperation; }
    CadAnswer SetRasterTransparency(PRas, bool) override { return CadAnswer::NoOperation; }
    CadReload ReloadRaster(PRas, const QString&, bool, bool, bool, QList<CadReattach>&) override { return CadReload::NoOperation; }
};

} // namespace

CadRastersPort& CadLinkBackend::Rasters()
{
    return RastersOf(ConnectedFamily());
}

CadRastersPort& CadLinkBackend::RastersOf(CadFamily of)
{
    static family::ustn::Rasters ustn;
    static family::acad::Rasters acad;
    static family::other::Rasters other;
    static NoRasters none;
    switch (of) {
    case CadFamily::Ustn: return ustn;
    case CadFamily::Acad: return acad;
    case CadFamily::Other: return other;
    case CadFamily::None: break;
    }
    return none;
}
