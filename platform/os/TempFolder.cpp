/*
 * Gives the process a temporary folder that only its user can enter, under TMPDIR or /tmp.
 * PrivateTempDir first tries a fixed name per user; when MakePrivateFolder refuses it, control
 * passes to StandInTempDir, which reuses or makes a randomly named folder and shares its path
 * through a locked record in the runtime folder. ExistingPrivateTempDir follows the same two
 * places but creates nothing and answers an empty string instead of throwing. Folder paths are
 * returned with a trailing slash, so callers append a file name directly.
 */
#include "platform/os/TempFolder.h"

#include "platform/os/DebugLog.h"
#include "platform/os/UserRuntimeFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

QByteArray PrivateTempPath()
{
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty())
        base = "/tmp";
    while (base.size() > 1 && base.endsWith('/'))
        base.chop(1);
    return base + "/sheetsmith-" + QByteArray::number(static_cast<qulonglong>(::geteuid()));
}

// Whether the path is a folder of ours that only we may enter, not a symbolic link.
bool IsOurPrivateFolder(const QByteArray& dir)
{
    struct stat st {};
    return ::lstat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// When the fixed name is taken, a folder of a random name beside it stands in for it. Every process of
// this user finds that folder through a record in the runtime folder, kept per fixed name, so the
// exchange files of fixed names still meet.
QString StandInRecord(const QString& runtimeDir, const QByteArray& fixed)
{
    return runtimeDir + QStringLiteral("tempfolder-")
           + QString::fromLatin1(QCryptographicHash::hash(fixed, QCryptographicHash::Sha1).toHex().left(16));
}

bool IsStandInOf(const QByteArray& standIn, const QByteArray& fixed)
{
    // The record's text is checked again at each use: after the fixed name and "-" no further
    // slash may follow, so the path cannot lead to another folder. Empty text fails too.
    return standIn.startsWith(fixed + '-') && !standIn.mid(fixed.size()).contains('/') && IsOurPrivateFolder(standIn);
}

QByteArray ReadRecordedStandIn(int fd)
{
    char bytes[4096];
    const ssize_t n = ::pread(fd, bytes, sizeof bytes, 0);
    return n > 0 ? QByteArray(bytes, n) : QByteArray();
}

QString StandInTempDir(const QByteArray& fixed, const char* why)
{
    const QByteArray record = QFile::encodeName(StandInRecord(UserRuntimeDir(), fixed));
    // Opened without O_TRUNC, because another process's entry must still be readable once the lock
    // is held.
    const int fd = ::open(record.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("temporary folder record " + record.toStdString() + " refused: " + std::strerror(errno));
    // Closing the descriptor also drops the lock, on return and on each throw below.
    const struct Closed {
        int fd;
        ~Closed() { ::close(fd); }
    } closed{fd};
    // The lock spans reading, making and writing, so two processes starting together settle on one
    // folder.
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR)
            throw std::runtime_error("temporary folder record " + record.toStdString() + " cannot be locked: " + std::strerror(errno));

    QByteArray standIn = ReadRecordedStandIn(fd);
    if (!IsStandInOf(standIn, fixed)) {
        QByteArray made = fixed + "-XXXXXX";
        if (!::mkdtemp(made.data()))
            throw std::runtime_error(std::string(why) + "; no folder can stand in for it: " + std::strerror(errno));
        // Emptied first, or a shorter path would keep the tail of a longer old one.
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, made.constData(), size_t(made.size()), 0) != made.size())
            throw std::runtime_error("temporary folder record " + record.toStdString() + " cannot be written: " + std::strerror(errno));
        standIn = made;
    }

    static std::mutex mutex;
    static std::set<QByteArray> logged;
    const std::lock_guard lock(mutex);
    if (logged.insert(standIn).second)
        DebugLog(QStringLiteral("%1 stands in for the temporary folder: %2").arg(QFile::decodeName(standIn), QString::fromLocal8Bit(why)));
    return QFile::decodeName(standIn) + QLatin1Char('/');
}

} // namespace

QString ExistingPrivateTempDir()
{
    const QByteArray dir = PrivateTempPath();
    struct stat st {};
    if (::lstat(dir.constData(), &st) != 0)
        return {}; // a missing name is made, not stood in for
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
        return IsOurPrivateFolder(dir) ? QFile::decodeName(dir) + QLatin1Char('/') : QString();
    const QString runtime = UserRuntimePath();
    if (runtime.isEmpty())
        return {};
    QFile record(StandInRecord(runtime, dir));
    if (!record.open(QIODevice::ReadOnly))
        return {};
    const QByteArray standIn = record.read(4096);
    return IsStandInOf(standIn, dir) ? QFile::decodeName(standIn) + QLatin1Char('/') : QString();
}

QString MakePrivateFolder(const QString& folder, const char* what)
{
    const QByteArray dir = QFile::encodeName(folder);
    auto refused = [&](const char* why) {
        return std::runtime_error(std::string(what) + " " + dir.toStdString() + " refused: " + why);
    };
    // An existing name is no failure yet; the checks below decide whether it can be used.
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        throw refused(std::strerror(errno));

    struct stat st {};
    if (::lstat(dir.constData(), &st) != 0)
        throw refused(std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        throw refused("it is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        throw refused("it is not a folder");
    if (st.st_uid != ::geteuid())
        throw refused("it belongs to another user");
    // Must come after the link and owner checks, since chmod follows links. A mode of 0755 gives
    // 0755 & 077 = 055 and is narrowed to 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.constData(), 0700) != 0)
        throw refused("its permissions cannot be made private");

    return QFile::decodeName(dir) + QLatin1Char('/');
}

QString PrivateTempDir()
{
    const QByteArray fixed = PrivateTempPath();
    try {
        return MakePrivateFolder(QFile::decodeName(fixed), "temporary folder");
    } catch (const std::runtime_error& taken) {
        return StandInTempDir(fixed, taken.what());
    }
}

bool CreateFileExclusive(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes a taken name fail with EEXIST, even a dangling link. MakeSiblingTemp reads that
    // errno to decide whether to try another name, so the failure path must leave it unchanged.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool IsPathInside(const QString& path, const QString& folder)
{
    if (folder.isEmpty() || path.isEmpty())
        return false;
    // Cleaning works on the text alone: ".." is folded, but symbolic links are not resolved.
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (p == f)
        return false;
    // Without the closing slash "/tmp/ab" would count as inside "/tmp/a"; the root already ends in
    // one.
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return p.startsWith(f, Qt::CaseSensitive);
}

FileGone::~FileGone()
{
    if (!path_.isEmpty())
        QFile::remove(path_);
}

} // namespace os
