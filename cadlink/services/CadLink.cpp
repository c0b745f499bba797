#include "cadlink/services/CadLink.h"
#include "cadlink/CadFamily.h"
#include "cadlink/CadLinkStateWrite.h"
#include "cadlink/drawing/Parameters.h"

#include "cadlink/CadBackend.h"
#include "cadlink/CadConnect.h"
#include "core/vtDebug.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The common frame of an operation: the first initialisation, then the backend's work or the
// answer without a CAD; an error raised inside it answers `failed`.
template <typename R, typename Work>
R WithCad(const char* operation, R noCad, R failed, Work work)
{
    EnsureCadInit();
    CadBackend* backend = ConnectedCadBackend();
    if (!backend)
        return noCad;
    return GuardedCadCall(operation, failed, [&] { return work(*backend); });
}

// An operation of one of the backend's ports, which `port` picks from the backend.
template <typename Port, typename R, typename Work>
R WithPort(Port& (CadBackend::*port)(), const char* operation, R noCad, R failed, Work work)
{
    return WithCad(operation, noCad, failed, [&](CadBackend& b) { return work((b.*port)()); });
}

template <typename R, typename Work>
R WithConnection(const char* operation, R noCad, R failed, Work work)
{
    return WithPort(&CadBackend::Connection, operation, noCad, failed, std::move(work));
}

// Operations that answer 0, false or empty when they fail.
template <typename R, typename Work>
R WithConnection(const char* operation, R noCad, Work work)
{
    return WithConnection(operation, noCad, R{}, std::move(work));
}

template <typename R, typename Work>
R WithDrawing(const char* operation, R noCad, Work work)
{
    return WithPort(&CadBackend::Drawing, operation, noCad, R{}, std::move(work));
}

template <typename R, typename Work>
R WithInput(const char* operation, R noCad, Work work)
{
    return WithPort(&CadBackend::Input, operation, noCad, R{}, std::move(work));
}

template <typename R, typename Work>
R WithElements(const char* operation, R noCad, Work work)
{
    return WithPort(&CadBackend::Elements, operation, noCad, R{}, std::move(work));
}

} // namespace

// --- Connection ---

void ShutdownCadLink()
{
    if (CadBackend* backend = ActiveCadBackend())
        GuardedCadCall("ShutdownCadLink", [&] { backend->Connection().ShutdownCadLink(); });
    hookplane::MarkLinkClosed();
}

void BindCadFromCommandLine()
{
    if (CadBackend* backend = ActiveCadBackend(); backend && !CadLink().platform.BatchMode)
        GuardedCadCall("BindCadFromCommandLine", [&] { backend->Connection().BindCadFromCommandLine(); });
}

float GetCadVersion()
{
    const float version = WithConnection("GetCadVersion", -100.0f, 0.0f, [](CadConnectionPort& b) { return b.GetCadVersion(); });
    hookplane::RecordCadVersionNumber(version);
    return version;
}

void ShowCadSettings(bool showOtherSheets)
{
    if (CadBackend* backend = ActiveCadBackend(); backend && !CadLink().platform.BatchMode)
        GuardedCadCall("ShowCadSettings", [&] { backend->Connection().ShowCadSettings(showOtherSheets); });
}

int AcquireCadObjects()
{
    CadBackend* backend = ConnectedCadBackend();
    return CodeOf(backend ? GuardedCadCall("AcquireCadObjects", CadAcquired::NoApplication,
                                           [&] { return backend->Connection().AcquireCadObjects(); })
                          : CadAcquired::NoApplication);
}

void ActivateCadWindow()
{
    WithConnection("ActivateCadWindow", 0, [](CadConnectionPort& b) {
        b.ActivateCadWindow();
        return 0;
    });
}

void SetDrawingMode(bool on)
{
    CadBackend* backend = ConnectedCadBackend();
    hookplane::SwitchDrawingMode(on, backend ? &backend->Connection() : nullptr);
}

// --- Commands and macros ---

int SendCadCommand(const QString& command)
{
    return WithConnection("SendCadCommand", int(crNoOperation), [&](CadConnectionPort& b) { return CodeOf(b.SendCadCommand(command)); });
}

int SendCadCommandEx(const QString& command, bool wait)
{
    return WithConnection("SendCadCommandEx", int(crNoOperation),
                          [&](CadConnectionPort& b) { return CodeOf(b.SendCadCommandEx(command, wait)); });
}

int RunVbaMacro(const QString& name)
{
    if (!CadLink().settings.hpUseVbaMacro)
        return 0;
    return WithConnection("RunVbaMacro", int(crNoOperation), [&](CadConnectionPort& b) { return CodeOf(b.RunVbaMacro(name)); });
}

int RunUstnMacro(const QStringList& lines, bool wait, const QString& waitCaption, int waitMode, int limitSeconds,
                 const QString& waitText)
{
    return CodeOf(WithConnection("RunUstnMacro", CadMacroRun::NotDone, [&](CadConnectionPort& b) {
        return b.RunUstnMacro(lines, wait, waitCaption, waitMode, limitSeconds, waitText);
    }));
}

int RunMacroWait(const QStringList& lines)
{
    return CodeOf(
        WithConnection("RunMacroWait", CadMacroRun::NotDone, [&](CadConnectionPort& b) { return b.RunMacroWait(lines); }));
}

void RunHaltpane(const QString& message, const QString& buttonCaption, const QString& busyFile,
                 const QString& breakFile, bool hook)
{
    WithConnection("RunHaltpane", 0, [&](CadConnectionPort& b) {
        b.RunHaltpane(message, buttonCaption, busyFile, breakFile, hook);
        return 0;
    });
}

bool RunServerDllFunc(const QString& libPath, const QString& funcName, const QString& params)
{
    return WithConnection("RunServerDllFunc", false, [&](CadConnectionPort& b) { return b.RunServerDllFunc(libPath, funcName, params); });
}

// --- Drawing ---

int CadUndoMark()
{
    return WithDrawing("CadUndoMark", int(crNoOperation), [](CadDrawingPort& b) { return CodeOf(b.CadUndoMark()); });
}

int CadUndoEnd()
{
    return WithDrawing("CadUndoEnd", int(crNoOperation), [](CadDrawingPort& b) { return CodeOf(b.CadUndoEnd()); });
}

namespace {

// The drawing parameters are cached while the drawing mode is on: an unchanged value is not sent again.
template <typename T, typename Record, typename Send>
int SetCachedParameter(const char* operation, T CadDrawingCache::*member, const T& value, Record record, Send send)
{
    return WithDrawing(operation, int(crNoOperation), [&](CadDrawingPort& b) {
        const CadDrawingCache& cache = CadLink().drawing;
        if (cache.DrawingMode && cache.*member == value)
            return int(crDone);
        record(value);
        return send(b);
    });
}

} // namespace

int SetCadLevel(const QString& name)
{
    if (name.isEmpty())
        return crDone;
    return SetCachedParameter("SetCadLevel", &CadDrawingCache::CurrentLevel, name, RecordCadLevel,
                              [&](CadDrawingPort& b) { return CodeOf(b.SetCadLevel(name)); });
}

int SetCadColor(int32_t color)
{
    return SetCachedParameter("SetCadColor", &CadDrawingCache::CurrentColor, color, RecordCadColor,
                              [&](CadDrawingPort& b) { return CodeOf(b.SetCadColor(color)); });
}

int SetCadWeight(int32_t weight)
{
    return SetCachedParameter("SetCadWeight", &CadDrawingCache::CurrentWeight, weight, RecordCadWeight,
                              [&](CadDrawingPort& b) { return CodeOf(b.SetCadWeight(weight)); });
}

int SetCadLineStyle(const QString& name)
{
    return SetCachedParameter("SetCadLineStyle", &CadDrawingCache::CurrentLineStyle, name, RecordCadLineStyle,
                              [&](CadDrawingPort& b) { return CodeOf(b.SetCadLineStyle(name)); });
}

int SetActiveAngle(double angle)
{
    return WithDrawing("SetActiveAngle", int(crNoOperation), [&](CadDrawingPort& b) { return CodeOf(b.SetActiveAngle(angle)); });
}

int SetTextJustification(int32_t code)
{
    return WithDrawing("SetTextJustification", 0, [&](CadDrawingPort& b) { return CodeOf(b.SetTextJustification(code)); });
}

int SetTextSize(double height, double width, double slant)
{
    return WithDrawing("SetTextSize", int(crNoOperation), [&](CadDrawingPort& b) { return CodeOf(b.SetTextSize(height, width, slant)); });
}

int DrawCadText(double X, double Y, double Z, const QString& text)
{
    return WithDrawing("DrawCadText", int(crNoOperation), [&](CadDrawingPort& b) { return CodeOf(b.DrawCadText(X, Y, Z, text)); });
}

int DrawCadLine(double X1, double Y1, double Z1, double X2, double Y2, double Z2)
{
    return WithDrawing("DrawCadLine", int(crNoOperation), [&](CadDrawingPort& b) { return CodeOf(b.DrawCadLine(X1, Y1, Z1, X2, Y2, Z2)); });
}

int DrawCadRect(double X1, double Y1, double X2, double Y2)
{
    return WithDrawing("DrawCadRect", int(crNoOperation), [&](CadDrawingPort& b) { return CodeOf(b.DrawCadRect(X1, Y1, X2, Y2)); });
}

int InsertCadBlock(double X, double Y, double Z, double scale, const QString& name)
{
    return WithDrawing("InsertCadBlock", int(crNoOperation), [&](CadDrawingPort& b) { return CodeOf(b.InsertCadBlock(X, Y, Z, scale, name)); });
}

QString GetCadBlockNames()
{
    return WithDrawing("GetCadBlockNames", QString(), [](CadDrawingPort& b) { return b.GetCadBlockNames(); });
}

// --- User input and views ---

int ShowCadPrompt(const QString& title, const QString& prompt)
{
    return WithInput("ShowCadPrompt", int(crNoOperation), [&](CadInputPort& b) { return CodeOf(b.ShowCadPrompt(title, prompt)); });
}

int StartDefaultCommand(bool cancel)
{
    return WithInput("StartDefaultCommand", int(crNoOperation), [&](CadInputPort& b) { return CodeOf(b.StartDefaultCommand(cancel)); });
}

int GetCadPoint(const QString& prompt, double& X, double& Y, double& Z)
{
    X = Y = Z = 0;
    const int result = WithInput("GetCadPoint", int(crNoOperation), [&](CadInputPort& b) { return CodeOf(b.GetCadPoint(prompt, X, Y, Z)); });
    if (result < 1)
        X = Y = Z = 0;
    return result;
}

int GetCadRect(const QString& prompt, double& X1, double& Y1, double& X2, double& Y2)
{
    const int result =
        WithInput("GetCadRect", int(crNoOperation), [&](CadInputPort& b) { return CodeOf(b.GetCadRect(prompt, X1, Y1, X2, Y2)); });
    if (result > 0) {
        if (X1 > X2)
            std::swap(X1, X2);
        if (Y1 > Y2)
            std::swap(Y1, Y2);
    }
    return result;
}

int GetCadShape(const QString& prompt, std::span<double> X, std::span<double> Y, int& count)
{
    count = 0;
    std::vector<CadShapePoint> points;
    const int result = WithInput("GetCadShape", int(crNoOperation), [&](CadInputPort& b) { return CodeOf(b.GetCadShape(prompt, points)); });
    const size_t room = std::min(X.size(), Y.size());
    const size_t n = std::min(points.size(), room);
    for (size_t i = 0; i < n; ++i) {
        X[i] = points[i].X;
        Y[i] = points[i].Y;
    }
    count = int(n);
    // TurboCAD hands back the vertices of the graphic picked, whatever their number.
    if (result < 1 || CadLink().platform.CadType == cadTurbo)
        return result;
    return count >= 3 ? int(crDone) : int(crNotDone);
}

bool GetSelectionExtent(double& Xmin, double& Ymin, double& Xmax, double& Ymax)
{
    return WithInput("GetSelectionExtent", false, [&](CadInputPort& b) { return b.GetSelectionExtent(Xmin, Ymin, Xmax, Ymax) == CadAnswer::Done; });
}

bool GetDrawingExtents(double& Xmin, double& Ymin, double& Xmax, double& Ymax)
{
    return WithInput("GetDrawingExtents", false, [&](CadInputPort& b) { return b.GetDrawingExtents(Xmin, Ymin, Xmax, Ymax) == CadAnswer::Done; });
}

int ZoomCadWindow(double Xmin, double Ymin, double Xmax, double Ymax)
{
    return WithInput("ZoomCadWindow", int(crNoOperation), [&](CadInputPort& b) { return CodeOf(b.ZoomCadWindow(Xmin, Ymin, Xmax, Ymax)); });
}

int ZoomCadCenter(double X, double Y, double Z, const QString& prompt)
{
    return WithInput("ZoomCadCenter", int(crNoOperation), [&](CadInputPort& b) { return CodeOf(b.ZoomCadCenter(X, Y, Z, prompt)); });
}

// --- Elements ---

QString PickCadElement(const QString& prompt, double& X, double& Y)
{
    X = Y = 0;
    return WithElements("PickCadElement", QString(), [&](CadElementsPort& b) { return b.PickCadElement(prompt, X, Y); });
}

int GetElementKind(const CadObject& element)
{
    return WithPort(&CadBackend::Elements, "GetElementKind", -1, -1, [&](CadElementsPort& b) { return b.GetElementKind(element); });
}

QString ElementIdFromFilePos(int32_t filePos, int64_t model)
{
    return WithElements("ElementIdFromFilePos", QString(), [&](CadElementsPort& b) { return b.ElementIdFromFilePos(filePos, model); });
}

CadObject ElementFromId(const QString& id)
{
    return WithElements("ElementFromId", CadObject(), [&](CadElementsPort& b) { return b.ElementFromId(id); });
}

int DeleteElement(const CadObject& element)
{
    return WithElements("DeleteElement", int(crNoOperation), [&](CadElementsPort& b) { return CodeOf(b.DeleteElement(element)); });
}
