#include "platform/os/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

std::runtime_error Refused(const QByteArray& path, const char* why)
{
    return std::runtime_error("temporary folder " + path.toStdString() + " refused: " + why);
}

} // namespace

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

} // namespace

QString ExistingPrivateTempDir()
{
    const QByteArray dir = PrivateTempPath();
    struct stat st {};
    if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return {};
    return QString::fromLocal8Bit(dir) + QLatin1Char('/');
}

QString PrivateTempDir()
{
    const QByteArray dir = PrivateTempPath();

    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        throw Refused(dir, std::strerror(errno));

    struct stat st {};
    if (::lstat(dir.constData(), &st) != 0)
        throw Refused(dir, std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        throw Refused(dir, "it is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        throw Refused(dir, "it is not a folder");
    if (st.st_uid != ::geteuid())
        throw Refused(dir, "it belongs to another user");
    if ((st.st_mode & 077) != 0 && ::chmod(dir.constData(), 0700) != 0)
        throw Refused(dir, "its permissions cannot be made private");

    return QString::fromLocal8Bit(dir) + QLatin1Char('/');
}

bool CreateFileExclusive(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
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
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (p == f)
        return false;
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
