// The entry points of the server module: the class object entry named in its class record, self-
// registration with the module's own absolute path, and whether it may be unloaded.
#include "platform/automation/ClassRegistry.h"
#include "platform/os/DebugLog.h"
#include "server/HookplaneSvrApps.h"
#include "server/HookplaneSvr_Impl.h"
#include "server/HookplaneSvr_TLB.h"
#include "server/chooser/HookplaneSvrAppsFrm.h"

#include <QUuid>

#define HOOKPLANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The chooser is this module's own window. The list (a static of the module) releases its remaining
// objects when the module is unloaded or the process ends.
struct ModuleLife {
    ModuleLife() { hookplane::SetAppChooser(ChooseHpApp); }
} moduleLife;

template<typename F> automation::HResult Guarded(const char* entry, F&& f)
{
    try {
        f();
        return automation::S_OK;
    } catch (const automation::Error& e) {
        DebugLog(QStringLiteral("HookplaneSvr64: %1 failed: %2").arg(QLatin1String(entry), e.text()));
        return e.hr();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("HookplaneSvr64: %1 failed: %2").arg(QLatin1String(entry), QString::fromLocal8Bit(e.what())));
        return automation::E_UNEXPECTED;
    }
}

} // namespace

HOOKPLANE_EXPORT automation::Object* DllGetClassObject(const char* classId)
{
    if (!classId || QUuid(QString::fromLatin1(classId)) != hookplane::kHpApplicationClass)
        return nullptr;
    return new hookplane::THpApplication;
}

HOOKPLANE_EXPORT automation::HResult DllRegisterServer()
{
    return Guarded("DllRegisterServer", [] {
        automation::RegisterLibraryClass(QString::fromLatin1(hookplane::kServerProgId), hookplane::kHpApplicationClass,
                                         hookplane::GetModulePath(), QString::fromLatin1(hookplane::kClassObjectEntry));
    });
}

HOOKPLANE_EXPORT automation::HResult DllUnregisterServer()
{
    return Guarded("DllUnregisterServer", [] { automation::UnregisterClass(hookplane::kHpApplicationClass); });
}

HOOKPLANE_EXPORT automation::HResult DllCanUnloadNow()
{
    return hookplane::THpApplication::LiveObjects() == 0 ? automation::S_OK : automation::S_FALSE;
}
