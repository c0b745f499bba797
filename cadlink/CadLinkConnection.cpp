/*
 * Gives callers the opening and closing of the CAD link as plain functions, each routed through
 * the active backend's connection port and guarded against failure. CoreConnection is the port
 * that leads to the core's own routines. The answer 1 from InitCad or ConnectCad means that the
 * caller now owns the open link and must call DisconnectCad; 0 means there is nothing for it to
 * close. CadLinkScope ties that duty to a C++ scope.
 */
#include "cadlink/CadLinkConnection.h"

#include "cadlink/CadBackend.h"
#include "cadlink/CadBinding.h"
#include "cadlink/CadCommands.h"
#include "cadlink/CadConnect.h"
#include "cadlink/CadHaltpane.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLinkUi.h"
#include "cadlink/CadObjects.h"
#include "cadlink/CadServerInCad.h"
#include "cadlink/CadUstnMacro.h"
#include "cadlink/CadVba.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/DebugLog.h"

namespace {

// The connection port of the backend set at start, or none.
CadConnectionPort* ActiveConnection()
{
    CadBackend* backend = ActiveCadBackend();
    return backend ? &backend->Connection() : nullptr;
}

// The same while an operation may reach a CAD (ConnectedCadBackend).
CadConnectionPort* ReachableConnection()
{
    CadBackend* backend = ConnectedCadBackend();
    return backend ? &backend->Connection() : nullptr;
}

// The core's connection, commands and macros behind the connection port.
class CoreConnection final : public CadConnectionPort {
public:
    // The hookplane qualifier is essential in these overrides: an unqualified InitCad would call
    // the member itself without end.
    CadInit InitCad() override { return InitOf(hookplane::InitCad()); }
    void OpenLink() override { hookplane::OpenLink(); }
    void CloseLink() override { hookplane::CloseLink(); }
    void ShutdownCadLink() override { hookplane::ShutdownCadLink(); }
    void BindCadFromCommandLine() override { hookplane::BindCadFromArguments(hookplane::CommandLineParameters()); }
    float GetCadVersion() override { return hookplane::GetCadVersion(); }
    void ShowCadSettings(bool showOtherSheets) override { LinkHost().ShowCadSettings(showOtherSheets); }
    CadAcquired AcquireCadObjects() override { return AcquiredOf(hookplane::AcquireCadObjects()); }
    void ActivateCadWindow() override { hookplane::ActivateCadWindow(); }
    void EndDrawingMode() override
    {
        // MicroStation's early-bound application interface, vtable slot 146, with the argument 0. The
        // argument list is built in place: GCC's optimiser warns falsely about a braced list of Variants here.
        automation::Args zero;
        zero.emplace_back(int32_t(0));
        automation::Call(CadLink().connection.CadAppInterface, QStringLiteral("Slot146"), std::move(zero));
    }
    CadAnswer SendCadCommand(const QString& command) override { return SendCadCommandEx(command, false); }
    CadAnswer SendCadCommandEx(const QString& command, bool wait) override { return AnswerOf(hookplane::SendCadCommandEx(command, wait)); }
    CadAnswer RunVbaMacro(const QString& name) override { return AnswerOf(hookplane::RunVbaMacro(name)); }
    CadMacroRun RunUstnMacro(const QStringList& lines, bool wait, const QString& waitCaption, int waitMode, int limitSeconds,
                             const QString& waitText) override
    {
        // A copy, so that the caller's list stays as it was.
        QStringList program = lines;
        return MacroRunOf(hookplane::RunUstnMacro(program, wait, waitCaption, waitMode, limitSeconds, waitText));
    }
    CadMacroRun RunMacroWait(const QStringList& lines) override { return MacroRunOf(hookplane::RunUstnMacroWait(QStringList(lines))); }
    void RunHaltpane(const QString& message, const QString& buttonCaption, const QString& busyFile,
                     const QString& breakFile, bool hook) override
    {
        hookplane::RunHaltpane(message, buttonCaption, busyFile, breakFile, hook);
    }
    bool RunServerDllFunc(const QString& libPath, const QString& funcName, const QString& params) override
    {
        return hookplane::RunServerDllFunc(libPath, funcName, params);
    }
};

} // namespace

// Created at the first call and shared by all callers; it holds no data of its own.
CadConnectionPort& CoreCadConnection()
{
    static CoreConnection connection;
    return connection;
}

// Returns at once when a platform is known and no initialisation is pending. Otherwise it runs
// InitCad and closes a link left open, so the caller gets a known platform, or cadNone, and no
// link to look after.
void EnsureCadInit()
{
    const CadLinkState& s = CadLink();
    if (s.platform.CadType != cadNone && !s.connection.InitPending)
        return;
    // Cleared before InitCad: a ConnectCad made during the initialisation would otherwise see
    // InitPending and come back here.
    hookplane::ClearDeferredCadInit();
    if (InitCad() == 1)
        DisconnectCad();
}

// Batch mode or a missing backend only marks the CAD as not connected and keeps the platform; a
// failed attempt also resets the platform to cadNone.
int InitCad()
{
    CadConnectionPort* connection = ActiveConnection();
    if (CadLink().platform.BatchMode || !connection) {
        hookplane::MarkCadConnected(false);
        return 0;
    }
    switch (GuardedCadCall("InitCad", CadInit::Failed, [&] { return connection->InitCad(); })) {
    case CadInit::LinkLeftOpen: return 1;
    case CadInit::NoLinkLeftOpen: return 0;
    case CadInit::Failed: break;
    }
    // The first connection failed: no CAD is known and no link stays open.
    hookplane::ChooseCadPlatform(cadNone);
    hookplane::MarkCadConnected(false);
    return 0;
}

// Nested calls rely on the answer: the outer one opens and gets 1, an inner one finds LinkOpen set
// and gets 0, so only the outer one closes.
int ConnectCad()
{
    const CadLinkState& s = CadLink();
    if (s.connection.InitPending) {
        EnsureCadInit();
        if (s.platform.CadType == cadNone)
            return 0;
    }
    // With no platform known, the initialisation itself does the connecting, and its answer passes
    // on who must close.
    if (s.platform.CadType == cadNone)
        return InitCad();
    if (s.connection.LinkOpen)
        return 0;
    // Set before the port is called, so a ConnectCad made while the link is opening returns 0
    // instead of opening it again.
    hookplane::MarkLinkOpen();
    if (CadConnectionPort* connection = ReachableConnection()) {
        if (!GuardedCadCall("ConnectCad", false, [&] {
                connection->OpenLink();
                return true;
            }))
            hookplane::MarkConnectionFailed(); // the caller still closes what the attempt left
    } else {
        hookplane::MarkConnectionFailed();
    }
    // Also the answer after a failure, so callers must look at CadConnected to learn whether a CAD
    // is there.
    return 1;
}

// Uses the active port rather than the reachable one, so the close is passed on even when
// operations may not reach a CAD.
void DisconnectCad()
{
    DebugLog(QStringLiteral("Zakończono połączenie z CAD"));
    hookplane::MarkLinkClosed();
    if (CadConnectionPort* connection = ActiveConnection())
        GuardedCadCall("DisconnectCad", [&] { connection->CloseLink(); });
}

// Closes the link whoever opened it; with LinkOpen cleared, ConnectCad does not stop at its early
// return.
int ReconnectCad()
{
    DisconnectCad();
    return ConnectCad();
}

CadLinkScope::CadLinkScope()
    : opened_(ConnectCad() == 1)
{
}

// A scope nested in another has opened_ false and leaves the link to the outer one.
CadLinkScope::~CadLinkScope()
{
    if (opened_)
        DisconnectCad();
}

CadCommandScope::CadCommandScope()
{
    hookplane::EnterCommandScope();
}

CadCommandScope::~CadCommandScope()
{
    hookplane::LeaveCommandScope();
}
