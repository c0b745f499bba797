#include "platform/os/UserRuntimeFolder.h"

#include "platform/os/DebugLog.h"
#include "platform/os/TempFolder.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

// Whether the folder is ours and no one else may make an entry in it.
bool OursAndClosed(const QByteArray& dir)
{
    struct stat st {};
    return ::stat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

QByteArray HomeFolder()
{
    const QByteArray home = qgetenv("HOME");
    if (home.startsWith('/'))
        return home;
    const passwd* pw = ::getpwuid(::geteuid());
    return pw && pw->pw_dir && pw->pw_dir[0] == '/' ? QByteArray(pw->pw_dir) : QByteArray();
}

QByteArray WithoutClosingSlashes(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

// An XDG_RUNTIME_DIR that is no private folder of ours is passed over, and said so once per value.
void NotePassedOver(const QByteArray& xdg)
{
    static std::mutex mutex;
    static QByteArray noted;
    const std::lock_guard lock(mutex);
    if (noted == xdg)
        return;
    noted = xdg;
    DebugLog(QStringLiteral("XDG_RUNTIME_DIR %1 is not a folder of this user closed to others; the runtime folder is in the home folder")
                 .arg(QFile::decodeName(xdg)));
}

// Makes the missing folders of the path with mode 0700 (the path's own folder is left to the caller).
void MakeParents(const QByteArray& path)
{
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1)) {
        const QByteArray part = path.left(slash);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error("runtime folder " + path.toStdString() + " refused: " + part.toStdString() + ": "
                                     + std::strerror(errno));
    }
}

} // namespace

QString UserRuntimePath()
{
    const QByteArray xdg = WithoutClosingSlashes(qgetenv("XDG_RUNTIME_DIR"));
    if (xdg.startsWith('/')) {
        if (OursAndClosed(xdg))
            return QFile::decodeName(xdg) + QStringLiteral("/sheetsmith/");
        NotePassedOver(xdg);
    }
    QByteArray cache = WithoutClosingSlashes(qgetenv("XDG_CACHE_HOME"));
    if (!cache.startsWith('/')) {
        const QByteArray home = WithoutClosingSlashes(HomeFolder());
        if (home.isEmpty())
            return {};
        cache = home + "/.cache";
    }
    return QFile::decodeName(cache) + QStringLiteral("/sheetsmith-runtime/");
}

QString UserRuntimeDir()
{
    const QString path = UserRuntimePath();
    if (path.isEmpty())
        throw std::runtime_error("runtime folder refused: this user has no home folder");
    const QByteArray folder = QFile::encodeName(path.chopped(1));
    MakeParents(folder);
    return MakePrivateFolder(path.chopped(1), "runtime folder");
}

} // namespace os
