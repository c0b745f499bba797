#include "server/HookplaneSvr_Impl.h"

#include "platform/os/DebugLog.h"
#include "platform/os/ProcessRunner.h"
#include "platform/os/SafeSave.h"
#include "server/CadAppList.h"
#include "server/HookplaneSvrApps.h"
#include "server/HookplaneSvr_TLB.h"
#include "server/RoutineLibrary.h"

#include <QFileInfo>
#include <atomic>
#include <stdexcept>

namespace hookplane {

namespace {

using automation::Args;

std::atomic<int> liveObjects{0};

AppChooser& Chooser()
{
    static AppChooser chooser;
    return chooser;
}

automation::ObjectPtr ObjectArg(const Variant& v)
{
    const Variant& value = v.deref();
    return value.isObject() ? value.toObject() : automation::ObjectPtr();
}

// The registration shared by AddCadApp and RunHpApp: the object, the version, the platform code.
int AddEntry(Args& a)
{
    return CadAppList().Add(ObjectArg(a[0]), a[1].deref().toDouble(), a[2].deref().toInt32());
}

void RunRoutine(Args& a, bool keepLoaded)
{
    RoutineCall call;
    call.libraryFile = a[3].deref().toString() + QLatin1String(kRoutineLibrarySuffix);
    call.funcName = a[4].deref().toString();
    call.cadObj = ObjectArg(a[0]);
    call.cadVer = a[1].deref().toDouble();
    call.cadType = a[2].deref().toInt32();
    call.params = a[5].deref().toString();
    call.keepLoaded = keepLoaded;
    CallLibraryRoutine(call);
}

void WriteTestFile(const QString& path)
{
    if (path.isEmpty())
        throw std::runtime_error("Cannot create file \"\".");
    if (QString error; !os::WriteFileChecked(path, QByteArrayLiteral("ok\r\n"), &error))
        throw std::runtime_error(QStringLiteral("Cannot write file \"%1\". %2").arg(path, error).toStdString());
}

} // namespace

AppChooser SetAppChooser(AppChooser chooser)
{
    return std::exchange(Chooser(), std::move(chooser));
}

bool StartHpApp(const QString& hpAppName, int index)
{
    QString path = FindAppPathByShortName(hpAppName);
    if (path.isEmpty()) {
        if (Chooser())
            path = Chooser()();
        else
            DebugLog(QStringLiteral("Hookplane: no application \"%1\" and no chooser here; nothing started").arg(hpAppName));
    }
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    const bool started = os::StartDetached(path, {QLatin1String(kHpSvrSwitch) + QString::number(index)});
    if (!started)
        DebugLog(QStringLiteral("Hookplane: cannot start %1").arg(path));
    return started;
}

THpApplication::THpApplication() : DispatchObject(QString::fromLatin1(kServerProgId))
{
    ++liveObjects;
    Method(QStringLiteral("AddCadApp"), 3, [](Args& a) {
        AddEntry(a);
        return Variant();
    });
    Property(QStringLiteral("CadAppCount"), [] { return Variant(int32_t(CadAppList().Count())); });
    IndexedProperty(QStringLiteral("CadAppItemObj"), 1, [](Args& a) {
        return Variant(CadAppList().Take(a[0].deref().toInt32()));
    });
    IndexedProperty(QStringLiteral("CadAppItemVer"), 1, [](Args& a) {
        return Variant(CadAppList().Item(a[0].deref().toInt32()).CadVer);
    });
    IndexedProperty(QStringLiteral("CadAppItemType"), 1, [](Args& a) {
        return Variant(CadAppList().Item(a[0].deref().toInt32()).CadType);
    });
    Method(QStringLiteral("RunHpApp"), 4, [](Args& a) {
        const int index = AddEntry(a);
        StartHpApp(a[3].deref().toString(), index);
        return Variant();
    });
    IndexedProperty(QStringLiteral("CadAppItemIUnk"), 1, [](Args& a) {
        return Variant(CadAppList().Take(a[0].deref().toInt32()));
    });
    Method(QStringLiteral("RunHpDllFunc"), 6, [](Args& a) {
        RunRoutine(a, false);
        return Variant();
    });
    Method(QStringLiteral("RunHpDllProcess"), 6, [](Args& a) {
        RunRoutine(a, true);
        return Variant();
    });
    Method(QStringLiteral("Test"), 4, [](Args& a) {
        WriteTestFile(a[3].deref().toString());
        return Variant();
    });
}

THpApplication::~THpApplication()
{
    --liveObjects;
}

int THpApplication::LiveObjects()
{
    return liveObjects;
}

} // namespace hookplane
