/*
 * Turns backend calls into recorded failures. Operation members go through Fail, which notes the
 * name, opens the link by way of ConnectCad and throws; connection members go through Connection,
 * which notes the name and throws only when ConnectionThrows is set. Opening the link from Fail
 * leads back into this backend's OpenLink, so Calls, Opens and Closes together show what the
 * services did around a failed call. Install has to run first, since ConnectCad works on the
 * shared link state and the backend set there.
 */
#include "testdata/fakecad/ThrowingCad.h"
#include "testdata/fakecad/CadLinkSetup.h"

#include "cadexchange/elements/CadModel.h"
#include "cadlink/CadLink.h"
#include "calibration/RasterRecord.h"
#include "platform/automation/HResult.h"

#include <memory>

ThrowingCad& ThrowingCad::Install(int32_t cadType)
{
    ResetCadLinkState();
    auto backend = std::make_unique<ThrowingCad>();
    // Taken before the move, which empties the pointer. The object itself stays where it is, so
    // the reference holds until another backend is set.
    ThrowingCad& cad = *backend;
    SetCadBackend(std::move(backend));
    // Set after the reset so that it survives, and so that the first operation finds a known
    // platform instead of starting a detection.
    CadLinkSetup().platform.CadType = cadType;
    return cad;
}

// The order matters: the name is recorded before anything can raise, and the link is opened before
// the throw, so the exception leaves with a link that the calling service must close. Fail itself
// never closes it.
void ThrowingCad::Fail(const char* member)
{
    Calls << QLatin1String(member);
    ConnectCad();
    throw automation::Error(automation::RPC_E_DISCONNECTED, QStringLiteral("%1: the CAD is gone").arg(QLatin1String(member)));
}

// Records first, so an attempt that raises is in Calls too. With ConnectionThrows off it simply
// returns and the member goes on.
void ThrowingCad::Connection(const char* member)
{
    Calls << QLatin1String(member);
    if (ConnectionThrows)
        throw automation::Error(automation::RPC_E_DISCONNECTED, QStringLiteral("%1: the CAD is gone").arg(QLatin1String(member)));
}

CadInit ThrowingCad::InitCad()
{
    Connection("InitCad");
    return CadInit::NoLinkLeftOpen;
}

void ThrowingCad::OpenLink()
{
    // Counted before the possible throw, so Opens includes openings that failed, while
    // CadConnected is set only when Connection returns.
    ++Opens;
    Connection("OpenLink");
    CadLinkSetup().connection.CadConnected = true;
}

void ThrowingCad::CloseLink()
{
    // Counted before the possible throw as well, so a closing that raises still balances its
    // opening.
    ++Closes;
    Connection("CloseLink");
}

void ThrowingCad::ShutdownCadLink() { Connection("ShutdownCadLink"); }
void ThrowingCad::BindCadFromCommandLine() { Connection("BindCadFromCommandLine"); }
// Fail is declared noreturn, so this member and those below need no return statement although they
// promise a result.
float ThrowingCad::GetCadVersion() { Fail("GetCadVersion"); }
void ThrowingCad::ShowCadSettings(bool) { Connection("ShowCadSettings"); }
// Belongs to both groups. With ConnectionThrows on, the first call raises before a link is opened;
// with it off, Fail opens the link and raises, and the name stands in Calls twice.
CadAcquired ThrowingCad::AcquireCadObjects()
{
    Connection("AcquireCadObjects");
    Fail("AcquireCadObjects");
}
void ThrowingCad::ActivateCadWindow() { Fail("ActivateCadWindow"); }
void ThrowingCad::EndDrawingMode() { Fail("EndDrawingMode"); }
CadAnswer ThrowingCad::SendCadCommand(const QString&) { Fail("SendCadCommand"); }
CadAnswer ThrowingCad::RunVbaMacro(const QString&) { Fail("RunVbaMacro"); }
CadMacroRun ThrowingCad::RunUstnMacro(const QStringList&, bool, const QString&, int, int, const QString&) { Fail("RunUstnMacro"); }
CadMacroRun ThrowingCad::RunMacroWait(const QStringList&) { Fail("RunMacroWait"); }
void ThrowingCad::RunHaltpane(const QString&, const QString&, const QString&, const QString&, bool) { Fail("RunHaltpane"); }
bool ThrowingCad::RunServerDllFunc(const QString&, const QString&, const QString&) { Fail("RunServerDllFunc"); }
CadAnswer ThrowingCad::CadUndoMark() { Fail("CadUndoMark"); }
CadAnswer ThrowingCad::CadUndoEnd() { Fail("CadUndoEnd"); }
CadAnswer ThrowingCad::SetCadLevel(const QString&) { Fail("SetCadLevel"); }
CadAnswer ThrowingCad::SetCadColor(int32_t) { Fail("SetCadColor"); }
CadAnswer ThrowingCad::SetCadWeight(int32_t) { Fail("SetCadWeight"); }
CadAnswer ThrowingCad::SetCadLineStyle(const QString&) { Fail("SetCadLineStyle"); }
CadAnswer ThrowingCad::SetActiveAngle(double) { Fail("SetActiveAngle"); }
CadAnswer ThrowingCad::SetTextJustification(int32_t) { Fail("SetTextJustification"); }
CadAnswer ThrowingCad::SetTextSize(double, double, double) { Fail("SetTextSize"); }
CadAnswer ThrowingCad::DrawCadText(double, double, double, const QString&) { Fail("DrawCadText"); }
CadAnswer ThrowingCad::DrawCadLine(double, double, double, double, double, double) { Fail("DrawCadLine"); }
CadAnswer ThrowingCad::DrawCadRect(double, double, double, double) { Fail("DrawCadRect"); }
CadAnswer ThrowingCad::InsertCadBlock(double, double, double, double, const QString&) { Fail("InsertCadBlock"); }
QString ThrowingCad::GetCadBlockNames() { Fail("GetCadBlockNames"); }
CadAnswer ThrowingCad::ShowCadPrompt(const QString&, const QString&) { Fail("ShowCadPrompt"); }
CadAnswer ThrowingCad::StartDefaultCommand(bool) { Fail("StartDefaultCommand"); }
CadAnswer ThrowingCad::GetCadPoint(const QString&, double& X, double& Y, double& Z)
{
    // Writes to the outputs before raising so that a test can see whether the service clears them:
    // passed through, the three would add up to 21 instead of 0.
    X = Y = Z = 7; // a half-written answer
    Fail("GetCadPoint");
}
// Here and in the next three members the outputs stay untouched before the throw, unlike in
// GetCadPoint.
CadAnswer ThrowingCad::GetCadRect(const QString&, double&, double&, double&, double&) { Fail("GetCadRect"); }
CadAnswer ThrowingCad::GetCadShape(const QString&, std::vector<CadShapePoint>&) { Fail("GetCadShape"); }
CadAnswer ThrowingCad::GetSelectionExtent(double&, double&, double&, double&) { Fail("GetSelectionExtent"); }
CadAnswer ThrowingCad::GetDrawingExtents(double&, double&, double&, double&) { Fail("GetDrawingExtents"); }
CadAnswer ThrowingCad::ZoomCadWindow(double, double, double, double) { Fail("ZoomCadWindow"); }
CadAnswer ThrowingCad::ZoomCadCenter(double, double, double, const QString&) { Fail("ZoomCadCenter"); }
QString ThrowingCad::PickCadElement(const QString&, double&, double&) { Fail("PickCadElement"); }
int ThrowingCad::GetElementKind(const CadObject&) { Fail("GetElementKind"); }
QString ThrowingCad::ElementIdFromFilePos(int32_t, int64_t) { Fail("ElementIdFromFilePos"); }
CadObject ThrowingCad::ElementFromId(const QString&) { Fail("ElementFromId"); }
CadAnswer ThrowingCad::DeleteElement(const CadObject&) { Fail("DeleteElement"); }
// The list has already grown when the exception leaves, so a caller that passed its own list
// straight through would end up with an extra record.
CadAnswer ThrowingCad::ListDrawingRasters(QList<PRas>& drawing)
{
    drawing.append(new TRas); // a record made before the CAD failed: the services free it
    Fail("ListDrawingRasters");
}
CadAttachAnswer ThrowingCad::AttachRaster(PRas, bool) { Fail("AttachRaster"); }
CadAnswer ThrowingCad::DetachRaster(PRas) { Fail("DetachRaster"); }
CadAnswer ThrowingCad::ReadRasterByHandle(const QString&, CadRasterPlacement&) { Fail("ReadRasterByHandle"); }
CadAnswer ThrowingCad::RedrawRaster(PRas) { Fail("RedrawRaster"); }
CadAnswer ThrowingCad::SetRasterColor(PRas) { Fail("SetRasterColor"); }
CadAnswer ThrowingCad::SetRasterVisibility(PRas, bool) { Fail("SetRasterVisibility"); }
CadAnswer ThrowingCad::SetRasterTransparency(PRas, bool) { Fail("SetRasterTransparency"); }
CadAnswer ThrowingCad::ExportCadPointsFile(QString&, int, int) { Fail("ExportCadPointsFile"); }
std::unique_ptr<elements::CmEntity> ThrowingCad::PickEntity(const QString&, double&, double&, double&) { Fail("PickEntity"); }
CadReload ThrowingCad::ReloadRaster(PRas, const QString&, bool, bool, bool, QList<CadReattach>&) { Fail("ReloadRaster"); }
