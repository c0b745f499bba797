#include "server/RoutineLibrary.h"

#include "platform/os/DebugLog.h"
#include "server/HookplaneSvr_TLB.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace hookplane {

bool CallLibraryRoutine(const RoutineCall& call)
{
    // dlopen searches the system's folders for a name without "/": a library planted there would run.
    if (!QFileInfo(call.libraryFile).isAbsolute()) {
        DebugLog(QStringLiteral("Hookplane: routine library %1 not loaded: not an absolute name").arg(call.libraryFile));
        return false;
    }
    void* library = ::dlopen(QFile::encodeName(call.libraryFile).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        DebugLog(QStringLiteral("Hookplane: cannot load %1: %2").arg(call.libraryFile, QString::fromLocal8Bit(::dlerror())));
        return false;
    }
    auto routine = reinterpret_cast<TCadDllFunc>(::dlsym(library, call.funcName.toUtf8().constData()));
    if (!routine) {
        DebugLog(QStringLiteral("Hookplane: %1 has no routine %2").arg(call.libraryFile, call.funcName));
        ::dlclose(library);
        return false;
    }
    const QByteArray params = call.params.toUtf8();
    const automation::HResult hr = routine(call.cadObj.get(), call.cadVer, call.cadType, params.constData());
    QString text;
    if (automation::Failed(hr)) {
        auto errorText = reinterpret_cast<TCadDllErrorText>(::dlsym(library, kRoutineErrorTextEntry));
        const char* given = errorText ? errorText() : nullptr;
        text = given && *given ? QString::fromUtf8(given)
                               : QStringLiteral("The routine %1 of %2 failed").arg(call.funcName, call.libraryFile);
    }
    if (!call.keepLoaded)
        ::dlclose(library);
    if (automation::Failed(hr))
        throw automation::Error(hr, text);
    return true;
}

} // namespace hookplane
