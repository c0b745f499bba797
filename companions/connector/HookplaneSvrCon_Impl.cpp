/*
 * Connects callers of the automation class to one shared server object kept in process-wide state.
 * Members that need the server go through EnsureServer, which looks it up again on each call and
 * starts the keeper if the lookup fails. AddCadApp and RunHpApp are then forwarded by name with
 * their errors logged, while RunHpDllFunc loads the library here and lets errors reach the caller.
 */
#include "companions/connector/HookplaneSvrCon_Impl.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/os/Clock.h"
#include "platform/os/DebugLog.h"
#include "platform/os/ProcessRunner.h"
#include "server/HookplaneSvr_TLB.h"
#include "server/RoutineLibrary.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace hookplane {

namespace {

using automation::Args;

struct ConnectorState {
    Variant sharedServer;
    QString keeperPath;
};

ConnectorState& State()
{
    static ConnectorState state;
    return state;
}

bool LookUp()
{
    try {
        // A failed lookup throws before the assignment, so the object found earlier stays in the
        // state.
        State().sharedServer = Variant(automation::GetActiveObject(kHpApplicationClass));
        return true;
    } catch (const automation::Error&) {
        return false;
    }
}

// Calls the member on the shared server by name; every failure is swallowed.
void Forward(const char* member, Args args)
{
    if (!EnsureServer())
        return;
    try {
        automation::Call(State().sharedServer, QString::fromLatin1(member), std::move(args));
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Hookplane connector: %1 not forwarded: %2").arg(QLatin1String(member), QString::fromLocal8Bit(e.what())));
    }
}

} // namespace

QString KeeperPath()
{
    if (State().keeperPath.isEmpty())
        return QCoreApplication::applicationDirPath() + QStringLiteral("/HookplaneSvrTray");
    return State().keeperPath;
}

void SetKeeperPath(const QString& path)
{
    State().keeperPath = path;
}

bool EnsureServer()
{
    if (LookUp())
        return true;
    const QString keeper = KeeperPath();
    // Without a keeper file the answer is false at once, with no waiting.
    if (!QFileInfo(keeper).isFile())
        return false;
    if (!os::StartDetached(keeper, {}, QString(), true)) {
        DebugLog(QStringLiteral("Hookplane connector: cannot start %1").arg(keeper));
        return false;
    }
    // A started keeper may not have published its object yet, so the lookup is repeated after each
    // wait; giving up takes 4000 ms in total.
    for (int64_t wait : {1000, 1000, 2000}) {
        os::CurrentClock().SleepMs(wait);
        if (LookUp())
            return true;
    }
    return false;
}

Variant SharedServer()
{
    return State().sharedServer;
}

void ReleaseSharedServer()
{
    State().sharedServer = Variant();
}

THpConApplication::THpConApplication() : DispatchObject(QString::fromLatin1(kConnectorProgId))
{
    Property(QStringLiteral("HpSvrObj"), [] { return EnsureServer() ? State().sharedServer : Variant(int32_t(0)); });
    Method(QStringLiteral("AddCadApp"), 3, [](Args& a) {
        // The first argument goes on by value, the others as references to the caller's own
        // variants.
        Forward("AddCadApp", {a[0].deref(), Variant::Ref(a[1].deref()), Variant::Ref(a[2].deref())});
        return Variant();
    });
    Method(QStringLiteral("RunHpApp"), 4, [](Args& a) {
        Forward("RunHpApp", {a[0].deref(), Variant::Ref(a[1].deref()), Variant::Ref(a[2].deref()), Variant::Ref(a[3].deref())});
        return Variant();
    });
    Method(QStringLiteral("RunHpDllFunc"), 6, [](Args& a) {
        // The result is not checked: the routine runs in this process whether or not a server was
        // found.
        EnsureServer();
        RoutineCall call;
        call.libraryFile = a[3].deref().toString(); // as given: nothing appended
        call.funcName = a[4].deref().toString();
        const Variant& obj = a[0].deref();
        // A first argument that is not an object becomes a null pointer, so a routine can be
        // called without a CAD.
        call.cadObj = obj.isObject() ? obj.toObject() : automation::ObjectPtr();
        call.cadVer = a[1].deref().toDouble();
        call.cadType = a[2].deref().toInt32();
        call.params = a[5].deref().toString();
        CallLibraryRoutine(call);
        return Variant();
    });
}

} // namespace hookplane
