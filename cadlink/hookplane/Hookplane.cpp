/*
 * Forwards each request on the CAD backend to the free function that does the work, in hookplane,
 * hookplane::input, rasters or elements::routes, and hands the result back unchanged. The object's
 * own work is small: the constructor registers an OLE message filter and keeps it in filter_, and
 * the destructor revokes it if it is still the current one. The link to the CAD is not held here
 * but in the shared state behind CadLink(). Apart from the constructor and destructor the methods
 * catch nothing, so an exception from below reaches the caller.
 */
#include "cadlink/hookplane/Hookplane.h"

#include "cadexchange/elements/routes/PickElement.h"
#include "cadexchange/elements/routes/PointsExport.h"
#include "cadexchange/rasters/Routes.h"
#include "cadlink/CadBinding.h"
#include "cadlink/CadCommands.h"
#include "cadlink/CadConnect.h"
#include "cadlink/CadHaltpane.h"
#include "cadlink/CadObjects.h"
#include "cadlink/CadServerInCad.h"
#include "cadlink/CadUstnMacro.h"
#include "cadlink/CadVba.h"
#include "cadlink/HookplaneHost.h"
#include "cadlink/drawing/Blocks.h"
#include "cadlink/drawing/Elements.h"
#include "cadlink/drawing/Lines.h"
#include "cadlink/drawing/Parameters.h"
#include "cadlink/drawing/Symbology.h"
#include "cadlink/drawing/Texts.h"
#include "cadlink/input/Input.h"
#include "cadlink/uOLEMessageFilter.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/DebugLog.h"
#include "platform/os/LogCaught.h"

// Registration can fail without stopping construction: the exception is logged and swallowed, and
// the backend can still be used, without this filter.
HookplaneBackend::HookplaneBackend()
{
    try {
        IOleMessageFilter::RegisterFilter();
        // Read back straight after registering, so that filter_ holds exactly the filter put in
        // place here. The destructor compares against this value, and another registration between
        // the two lines would make it claim the wrong one.
        filter_ = automation::CurrentMessageFilter();
    } catch (...) {
        LogCaught("HookplaneBackend: registering the message filter");
    }
}

// If backend A is followed by B, destroying A finds B's filter current and revokes nothing;
// destroying B then finds its own and revokes it. With filter_ empty nothing is revoked either.
HookplaneBackend::~HookplaneBackend()
{
    try {
        // A backend that replaced this one keeps its own filter.
        if (filter_ && automation::CurrentMessageFilter() == filter_)
            IOleMessageFilter::RevokeFilter();
    } catch (...) {
        // A destructor is noexcept by default, so an exception that got out of here would end the
        // program.
        LogCaught("~HookplaneBackend: revoking the message filter");
    }
}

// --- Connection ---

int HookplaneBackend::InitCad() { return hookplane::InitCad(); }
// The hookplane:: prefix is required in these forwarders: inside the class a plain OpenLink()
// names this method, which would then call itself without end.
void HookplaneBackend::OpenLink() { hookplane::OpenLink(); }
void HookplaneBackend::CloseLink() { hookplane::CloseLink(); }
void HookplaneBackend::ShutdownCadLink() { hookplane::ShutdownCadLink(); }
// The parameters are fetched at the moment of the call and not kept in the object.
void HookplaneBackend::BindCadFromCommandLine()
{
    hookplane::BindCadFromArguments(hookplane::CommandLineParameters());
}
float HookplaneBackend::GetCadVersion() { return hookplane::GetCadVersion(); }
// Goes to the host object from LinkHost(), unlike its neighbours, which call free functions.
void HookplaneBackend::ShowCadSettings(bool showOtherSheets) { LinkHost().ShowCadSettings(showOtherSheets); }
int HookplaneBackend::AcquireCadObjects() { return hookplane::AcquireCadObjects(); }
void HookplaneBackend::ActivateCadWindow() { hookplane::ActivateCadWindow(); }

void HookplaneBackend::EndDrawingMode()
{
    // MicroStation's early-bound application interface, vtable slot 146, with the argument 0. The
    // argument list is built in place: GCC's optimiser warns falsely about a braced list of Variants here.
    automation::Args zero;
    // The explicit int32_t fixes the Variant's type as a 32-bit integer. A bare literal 0 is also
    // a null pointer constant and could pick another constructor.
    zero.emplace_back(int32_t(0));
    // The slot belongs to CadAppInterface, so there is no falling back to CadApplication as
    // UstnModelRange does. The arguments are moved into the call, so zero must not be used after
    // it.
    automation::Call(CadLink().connection.CadAppInterface, QStringLiteral("Slot146"), std::move(zero));
}

// --- Commands and macros ---

int HookplaneBackend::SendCadCommand(const QString& command) { return hookplane::SendCadCommandEx(command, false); }
int HookplaneBackend::SendCadCommandEx(const QString& command, bool wait) { return hookplane::SendCadCommandEx(command, wait); }
int HookplaneBackend::RunVbaMacro(const QString& name) { return hookplane::RunVbaMacro(name); }
int HookplaneBackend::RunUstnMacro(const QStringList& lines, bool wait, const QString& waitCaption, int waitMode, int limitSeconds,
                                   const QString& waitText)
{
    // A local copy goes to the runner, so the caller's const list stays as it was even if the
    // runner edits its own. QStringList shares its data until one side writes, so the copy costs
    // little.
    QStringList program = lines;
    return hookplane::RunUstnMacro(program, wait, waitCaption, waitMode, limitSeconds, waitText);
}
int HookplaneBackend::RunMacroWait(const QStringList& lines) { return hookplane::RunUstnMacroWait(QStringList(lines)); }
void HookplaneBackend::RunHaltpane(const QString& message, const QString& buttonCaption, const QString& busyFile,
                                   const QString& breakFile, bool hook)
{
    hookplane::RunHaltpane(message, buttonCaption, busyFile, breakFile, hook);
}
bool HookplaneBackend::RunServerDllFunc(const QString& libPath, const QString& funcName, const QString& params)
{
    return hookplane::RunServerDllFunc(libPath, funcName, params);
}

// --- Drawing ---

int HookplaneBackend::CadUndoMark() { return hookplane::CadUndoMark(); }
int HookplaneBackend::CadUndoEnd() { return hookplane::CadUndoEnd(); }
int HookplaneBackend::SetCadLevel(const QString& name) { return hookplane::SetCadLevel(name); }
int HookplaneBackend::SetCadColor(int32_t color) { return hookplane::SetCadColor(color); }
int HookplaneBackend::SetCadWeight(int32_t weight) { return hookplane::SetCadWeight(weight); }
int HookplaneBackend::SetCadLineStyle(const QString& name) { return hookplane::SetCadLineStyle(name); }
int HookplaneBackend::SetActiveAngle(double angle) { return hookplane::SetActiveAngle(angle); }
int HookplaneBackend::SetTextJustification(int32_t code) { return hookplane::SetTextJustification(code); }
// Height comes before width. Both are doubles, so swapped arguments compile without a warning.
int HookplaneBackend::SetTextSize(double height, double width, double slant) { return hookplane::SetTextSize(height, width, slant); }
int HookplaneBackend::DrawCadText(double X, double Y, double Z, const QString& text) { return hookplane::DrawCadText(X, Y, Z, text); }
int HookplaneBackend::DrawCadLine(double X1, double Y1, double Z1, double X2, double Y2, double Z2)
{
    return hookplane::DrawCadLine(X1, Y1, Z1, X2, Y2, Z2);
}
int HookplaneBackend::DrawCadRect(double X1, double Y1, double X2, double Y2) { return hookplane::DrawCadRect(X1, Y1, X2, Y2); }
int HookplaneBackend::InsertCadBlock(double X, double Y, double Z, double scale, const QString& name)
{
    return hookplane::InsertCadBlock(X, Y, Z, scale, name);
}
QString HookplaneBackend::GetCadBlockNames() { return hookplane::GetCadBlockNames(); }

// --- User input and views ---

int HookplaneBackend::ShowCadPrompt(const QString& title, const QString& prompt) { return hookplane::ShowCadPrompt(title, prompt); }
int HookplaneBackend::StartDefaultCommand(bool cancel) { return hookplane::StartDefaultCommand(cancel); }
// X, Y and Z are passed on by reference and not reset here, so the caller must judge by the
// returned code before it uses them.
int HookplaneBackend::GetCadPoint(const QString& prompt, double& X, double& Y, double& Z) { return hookplane::input::GetCadPoint(prompt, X, Y, Z); }
int HookplaneBackend::GetCadRect(const QString& prompt, double& X1, double& Y1, double& X2, double& Y2)
{
    return hookplane::input::GetCadRect(prompt, X1, Y1, X2, Y2);
}
int HookplaneBackend::GetCadShape(const QString& prompt, std::vector<CadShapePoint>& points) { return hookplane::input::GetCadShape(prompt, points); }
// Answers a bool, while GetDrawingExtents answers an int code; the two results cannot be tested
// the same way.
bool HookplaneBackend::GetSelectionExtent(double& Xmin, double& Ymin, double& Xmax, double& Ymax)
{
    return hookplane::input::GetSelectionExtent(Xmin, Ymin, Xmax, Ymax);
}
int HookplaneBackend::GetDrawingExtents(double& Xmin, double& Ymin, double& Xmax, double& Ymax)
{
    return hookplane::input::GetDrawingExtents(Xmin, Ymin, Xmax, Ymax);
}
// Takes the box in the order in which GetDrawingExtents and GetSelectionExtent give it, so their
// values can be passed on as they are.
int HookplaneBackend::ZoomCadWindow(double Xmin, double Ymin, double Xmax, double Ymax)
{
    return hookplane::input::ZoomCadWindow(Xmin, Ymin, Xmax, Ymax);
}
int HookplaneBackend::ZoomCadCenter(double X, double Y, double Z, const QString& prompt) { return hookplane::input::ZoomCadCenter(X, Y, Z, prompt); }

// --- Elements ---

QString HookplaneBackend::PickCadElement(const QString& prompt, double& X, double& Y) { return hookplane::input::PickCadElement(prompt, X, Y); }
int HookplaneBackend::GetElementKind(const CadObject& element) { return hookplane::GetElementKind(element); }
QString HookplaneBackend::ElementIdFromFilePos(int32_t filePos, int64_t model) { return hookplane::ElementIdFromFilePos(filePos, model); }
CadObject HookplaneBackend::ElementFromId(const QString& id) { return hookplane::ElementFromId(id); }
int HookplaneBackend::DeleteElement(const CadObject& element) { return hookplane::DeleteElement(element); }

// --- Rasters in the drawing ---

int HookplaneBackend::ListDrawingRasters(QList<PRas>& drawing) { return rasters::ListDrawingRasters(drawing); }
// The rasters:: prefix matters for the same reason as hookplane:: above: without it the method
// would find itself.
int HookplaneBackend::AttachRaster(PRas ras, bool fromWorldFile) { return rasters::AttachRaster(ras, fromWorldFile); }
bool HookplaneBackend::DetachRaster(PRas ras) { return rasters::DetachRaster(ras); }
int HookplaneBackend::ReadRasterByHandle(const QString& handle, CadRasterPlacement& placement)
{
    return rasters::ReadRasterByHandle(handle, placement);
}
int HookplaneBackend::RedrawRaster(PRas ras) { return rasters::RedrawRaster(ras); }
int HookplaneBackend::SetRasterColor(PRas ras) { return rasters::SetRasterColor(ras); }
int HookplaneBackend::SetRasterVisibility(PRas ras, bool on) { return rasters::SetRasterVisibility(ras, on); }
int HookplaneBackend::SetRasterTransparency(PRas ras, bool on) { return rasters::SetRasterTransparency(ras, on); }
// path is a non-const reference, so the callee may change it; read it again after the call.
int HookplaneBackend::ExportCadPointsFile(QString& path, int kind, int scope)
{
    return elements::routes::ExportCadPointsFile(path, kind, scope);
}

// --- Raster editing ---

std::unique_ptr<elements::CmEntity> HookplaneBackend::PickEntity(const QString& prompt, double& X, double& Y, double& Z)
{
    // Ownership of the picked entity passes to the caller. A unique_ptr may be empty, so test it
    // before use.
    return elements::routes::PickCadEntity(prompt, X, Y, Z);
}
int HookplaneBackend::ReloadRaster(PRas ras, const QString& newFile, bool saveAsNew, bool allowAbort)
{
    return rasters::ReloadRaster(ras, newFile, saveAsNew, allowAbort);
}
int HookplaneBackend::LoadImgDetach() { return rasters::LoadImgDetach(); }
