#include "server/RoutineLibrary.h"

#include "platform/os/DebugLog.h"
#include "server/HookplaneSvrApps.h"
#include "server/HookplaneSvr_TLB.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hookplane {

namespace {

// Whether a folder lets nobody else swap what lies in it: OnlyWritableByUs, or writable by all but
// sticky (as /tmp) so that each keeps what is theirs.
bool FolderKeptByUs(const QString& folder)
{
    if (OnlyWritableByUs(folder))
        return true;
    struct stat st {};
    return ::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
           (st.st_uid == ::geteuid() || st.st_uid == 0);
}

// The library as named and as resolved, and every folder above each: none another user may change,
// since the library runs in this process.
QString WhyNotSafeToLoad(const QString& file)
{
    const QString resolved = QFileInfo(file).canonicalFilePath();
    if (resolved.isEmpty())
        return QStringLiteral("it does not exist");
    for (const QString& path : {QFileInfo(file).absoluteFilePath(), resolved}) {
        if (!OnlyWritableByUs(path))
            return QStringLiteral("%1 is another user's or writable by others").arg(path);
        for (QDir dir = QFileInfo(path).absoluteDir();; ) {
            if (!FolderKeptByUs(dir.absolutePath()))
                return QStringLiteral("the folder %1 is another user's or writable by others").arg(dir.absolutePath());
            if (dir.isRoot() || !dir.cdUp())
                break;
        }
    }
    return {};
}

} // namespace

bool CallLibraryRoutine(const RoutineCall& call)
{
    // dlopen searches the system's folders for a name without "/": a library planted there would run.
    if (!QFileInfo(call.libraryFile).isAbsolute()) {
        DebugLog(QStringLiteral("Hookplane: routine library %1 not loaded: not an absolute name").arg(call.libraryFile));
        return false;
    }
    if (const QString why = WhyNotSafeToLoad(call.libraryFile); !why.isEmpty()) {
        DebugLog(QStringLiteral("Hookplane: routine library %1 not loaded: %2").arg(call.libraryFile, why));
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
