#include "cadlink/backend/CadLinkBackend.h"

#include "cadexchange/elements/routes/PickElement.h"
#include "cadexchange/elements/routes/PointsExport.h"
#include "cadexchange/rasters/AcadRasters.h"
#include "cadexchange/rasters/OtherRasters.h"
#include "cadexchange/rasters/UstnRasters.h"
#include "cadlink/CadBinding.h"
#include "cadlink/CadCommands.h"
#include "cadlink/CadConnect.h"
#include "cadlink/CadHaltpane.h"
#include "cadlink/CadObjects.h"
#include "cadlink/CadServerInCad.h"
#include "cadlink/CadUstnMacro.h"
#include "cadlink/CadVba.h"
#include "cadlink/CadLinkUi.h"
#include "cadlink/drawing/DrawingPorts.h"
#include "cadlink/drawing/Elements.h"
#include "cadlink/drawing/Lines.h"
#include "cadlink/input/Input.h"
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
    try {
        // A backend that replaced this one keeps its own filter.
        if (filter_ && automation::CurrentMessageFilter() == filter_)
            IOleMessageFilter::RevokeFilter();
    } catch (...) {
        LogCaught("~CadLinkBackend: revoking the message filter");
    }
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

// --- User input and views ---

int CadLinkBackend::ShowCadPrompt(const QString& title, const QString& prompt) { return hookplane::ShowCadPrompt(title, prompt); }
int CadLinkBackend::StartDefaultCommand(bool cancel) { return hookplane::StartDefaultCommand(cancel); }
int CadLinkBackend::GetCadPoint(const QString& prompt, double& X, double& Y, double& Z) { return hookplane::input::GetCadPoint(prompt, X, Y, Z); }
int CadLinkBackend::GetCadRect(const QString& prompt, double& X1, double& Y1, double& X2, double& Y2)
{
    return hookplane::input::GetCadRect(prompt, X1, Y1, X2, Y2);
}
int CadLinkBackend::GetCadShape(const QString& prompt, std::vector<CadShapePoint>& points) { return hookplane::input::GetCadShape(prompt, points); }
bool CadLinkBackend::GetSelectionExtent(double& Xmin, double& Ymin, double& Xmax, double& Ymax)
{
    return hookplane::input::GetSelectionExtent(Xmin, Ymin, Xmax, Ymax);
}
int CadLinkBackend::GetDrawingExtents(double& Xmin, double& Ymin, double& Xmax, double& Ymax)
{
    return hookplane::input::GetDrawingExtents(Xmin, Ymin, Xmax, Ymax);
}
int CadLinkBackend::ZoomCadWindow(double Xmin, double Ymin, double Xmax, double Ymax)
{
    return hookplane::input::ZoomCadWindow(Xmin, Ymin, Xmax, Ymax);
}
int CadLinkBackend::ZoomCadCenter(double X, double Y, double Z, const QString& prompt) { return hookplane::input::ZoomCadCenter(X, Y, Z, prompt); }

// --- Elements ---

QString CadLinkBackend::PickCadElement(const QString& prompt, double& X, double& Y) { return hookplane::input::PickCadElement(prompt, X, Y); }
int CadLinkBackend::GetElementKind(const CadObject& element) { return hookplane::GetElementKind(element); }
QString CadLinkBackend::ElementIdFromFilePos(int32_t filePos, int64_t model) { return hookplane::ElementIdFromFilePos(filePos, model); }
CadObject CadLinkBackend::ElementFromId(const QString& id) { return hookplane::ElementFromId(id); }
int CadLinkBackend::DeleteElement(const CadObject& element) { return hookplane::DeleteElement(element); }

int CadLinkBackend::ExportCadPointsFile(QString& path, int kind, int scope)
{
    return elements::routes::ExportCadPointsFile(path, kind, scope);
}

// --- Raster editing ---

std::unique_ptr<elements::CmEntity> CadLinkBackend::PickEntity(const QString& prompt, double& X, double& Y, double& Z)
{
    return elements::routes::PickCadEntity(prompt, X, Y, Z);
}
// --- Drawing and rasters: the ports of the connected CAD's family ---

namespace {

// The CAD family of the connected platform, which picks the drawing and rasters ports.
enum class Family { Ustn, Acad, Other, None };

Family ConnectedFamily()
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

} // namespace

CadDrawingPort& CadLinkBackend::Drawing()
{
    static hookplane::ustn::Drawing ustn;
    static hookplane::acad::Drawing acad;
    static hookplane::other::Drawing other;
    switch (ConnectedFamily()) {
    case Family::Ustn: return ustn;
    case Family::Acad: return acad;
    default: return other; // the routines answer a platform without drawing themselves
    }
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
    case Family::Ustn: return ustn;
    case Family::Acad: return acad;
    case Family::Other: return other;
    case Family::None: break;
    }
    return none;
}
