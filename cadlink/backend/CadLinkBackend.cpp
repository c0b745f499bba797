#include "cadlink/backend/CadLinkBackend.h"

#include "cadexchange/elements/routes/ElementsPorts.h"
#include "cadexchange/rasters/AcadRasters.h"
#include "cadexchange/rasters/OtherRasters.h"
#include "cadexchange/rasters/UstnRasters.h"
#include "cadlink/CadBinding.h"
#include "cadlink/CadCommands.h"
#include "cadlink/CadConnect.h"
#include "cadlink/CadFamily.h"
#include "cadlink/CadHaltpane.h"
#include "cadlink/CadObjects.h"
#include "cadlink/CadServerInCad.h"
#include "cadlink/CadUstnMacro.h"
#include "cadlink/CadVba.h"
#include "cadlink/CadLinkUi.h"
#include "cadlink/drawing/DrawingPorts.h"
#include "cadlink/input/InputPorts.h"
#include "cadlink/uOLEMessageFilter.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/DebugLog.h"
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

int CadLinkBackend::InitCad() { return hookplane::InitCad(); }
void CadLinkBackend::OpenLink() { hookplane::OpenLink(); }
void CadLinkBackend::CloseLink() { hookplane::CloseLink(); }
void CadLinkBackend::ShutdownCadLink() { hookplane::ShutdownCadLink(); }
void CadLinkBackend::BindCadFromCommandLine()
{
    hookplane::BindCadFromArguments(hookplane::CommandLineParameters());
}
float CadLinkBackend::GetCadVersion() { return hookplane::GetCadVersion(); }
void CadLinkBackend::ShowCadSettings(bool showOtherSheets) { LinkHost().ShowCadSettings(showOtherSheets); }
int CadLinkBackend::AcquireCadObjects() { return hookplane::AcquireCadObjects(); }
void CadLinkBackend::ActivateCadWindow() { hookplane::ActivateCadWindow(); }

void CadLinkBackend::EndDrawingMode()
{
    // MicroStation's early-bound application interface, vtable slot 146, with the argument 0. The
    // argument list is built in place: GCC's optimiser warns falsely about a braced list of Variants here.
    automation::Args zero;
    zero.emplace_back(int32_t(0));
    automation::Call(CadLink().connection.CadAppInterface, QStringLiteral("Slot146"), std::move(zero));
}

// --- Commands and macros ---

int CadLinkBackend::SendCadCommand(const QString& command) { return hookplane::SendCadCommandEx(command, false); }
int CadLinkBackend::SendCadCommandEx(const QString& command, bool wait) { return hookplane::SendCadCommandEx(command, wait); }
int CadLinkBackend::RunVbaMacro(const QString& name) { return hookplane::RunVbaMacro(name); }
int CadLinkBackend::RunUstnMacro(const QStringList& lines, bool wait, const QString& waitCaption, int waitMode, int limitSeconds,
                                   const QString& waitText)
{
    QStringList program = lines;
    return hookplane::RunUstnMacro(program, wait, waitCaption, waitMode, limitSeconds, waitText);
}
int CadLinkBackend::RunMacroWait(const QStringList& lines) { return hookplane::RunUstnMacroWait(QStringList(lines)); }
void CadLinkBackend::RunHaltpane(const QString& message, const QString& buttonCaption, const QString& busyFile,
                                   const QString& breakFile, bool hook)
{
    hookplane::RunHaltpane(message, buttonCaption, busyFile, breakFile, hook);
}
bool CadLinkBackend::RunServerDllFunc(const QString& libPath, const QString& funcName, const QString& params)
{
    return hookplane::RunServerDllFunc(libPath, funcName, params);
}

// --- Drawing, input, elements and rasters: the ports of the connected CAD's family ---

namespace {

// The CAD family of the connected platform, which picks the family's ports.
CadFamily ConnectedFamily()
{
    return FamilyOf(CadLink().platform.CadType);
}

// The port of the connected family, where the other families' port answers a platform without one
// (its routes answer that themselves).
template <typename Port, typename Ustn, typename Acad, typename Other>
Port& FamilyPort()
{
    static Ustn ustn;
    static Acad acad;
    static Other other;
    switch (ConnectedFamily()) {
    case CadFamily::Ustn: return ustn;
    case CadFamily::Acad: return acad;
    default: return other;
    }
}

} // namespace

CadDrawingPort& CadLinkBackend::Drawing()
{
    return FamilyPort<CadDrawingPort, hookplane::ustn::Drawing, hookplane::acad::Drawing, hookplane::other::Drawing>();
}

CadInputPort& CadLinkBackend::Input()
{
    using namespace hookplane::input;
    return FamilyPort<CadInputPort, ustn::Input, acad::Input, other::Input>();
}

CadElementsPort& CadLinkBackend::Elements()
{
    using namespace elements::routes;
    return FamilyPort<CadElementsPort, ustn::Elements, acad::Elements, other::Elements>();
}

namespace {

// A platform without rasters in its drawings.
class NoRasters final : public CadRastersPort {
public:
    int ListDrawingRasters(QList<PRas>&) override { return crNoOperation; }
    int AttachRaster(PRas, bool) override { return crNoOperation; }
    bool DetachRaster(PRas) override { return false; }
    int ReadRasterByHandle(const QString&, CadRasterPlacement&) override { return crNoOperation; }
    int RedrawRaster(PRas) override { return crNoOperation; }
    int SetRasterColor(PRas) override { return crNoOperation; }
    int SetRasterVisibility(PRas, bool) override { return crNoOperation; }
    int SetRasterTransparency(PRas, bool) override { return crNoOperation; }
    int ReloadRaster(PRas, const QString&, bool, bool, bool) override { return crNoOperation; }
};

} // namespace

CadRastersPort& CadLinkBackend::Rasters()
{
    static rasters::ustn::Rasters ustn;
    static rasters::acad::Rasters acad;
    static rasters::other::Rasters other;
    static NoRasters none;
    switch (ConnectedFamily()) {
    case CadFamily::Ustn: return ustn;
    case CadFamily::Acad: return acad;
    case CadFamily::Other: return other;
    case CadFamily::None: break;
    }
    return none;
}
