#include "platform/os/FileLock.h"

#include "platform/os/Clock.h"
#include "platform/os/TempFolder.h"
#include "platform/os/UserRuntimeFolder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace os {

namespace {

int OpenForLock(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
}

} // namespace

bool IsFileLocked(const QString& path)
{
    const int fd = OpenForLock(path);
    if (fd < 0)
        return errno != ENOENT && errno != ENOTDIR; // a file we cannot even open counts as locked
    bool locked = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        locked = errno == EWOULDBLOCK;
    else
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return locked;
}

FileLock::~FileLock()
{
    Unlock();
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        Unlock();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool FileLock::Lock(const QString& path, Kind kind, int64_t waitMs)
{
    constexpr int64_t kRetryMs = 10;
    Unlock();
    const int fd = OpenForLock(path);
    if (fd < 0)
        return false;
    const int op = (kind == Kind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    Clock& clock = CurrentClock();
    const int64_t deadline = clock.TickMs() + std::max<int64_t>(waitMs, 0);
    for (;;) {
        if (::flock(fd, op) == 0) {
            fd_ = fd;
            return true;
        }
        if (errno == EINTR)
            continue;
        const int64_t left = deadline - clock.TickMs();
        if (errno != EWOULDBLOCK || left <= 0) {
            ::close(fd);
            return false;
        }
        clock.SleepMs(std::min(left, kRetryMs));
    }
}

QString PrivateLockFile(const QString& path)
{
    // Every spelling of one file names one lock: the path with symbolic links resolved.
    const QFileInfo info(path);
    QString full = info.canonicalFilePath();
    if (full.isEmpty()) {
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        full = (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
    }
    const QString locks = MakePrivateFolder(UserRuntimeDir() + QStringLiteral("locks"), "lock folder");
    const QString file = locks + QString::fromLatin1(QCryptographicHash::hash(QFile::encodeName(full), QCryptographicHash::Sha1).toHex())
                         + QStringLiteral(".lock");
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    return file;
}

void FileLock::Unlock()
{
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace os
