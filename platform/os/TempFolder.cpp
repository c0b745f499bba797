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

QString MakePrivateFolder(const QString& folder, const char* what)
{
    const QByteArray dir = QFile::encodeName(folder);
    auto refused = [&](const char* why) {
        return std::runtime_error(std::string(what) + " " + dir.toStdString() + " refused: " + why);
    };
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
    if ((st.st_mode & 077) != 0 && ::chmod(dir.constData(), 0700) != 0)
        throw refused("its permissions cannot be made private");

    return QFile::decodeName(dir) + QLatin1Char('/');
}

QString PrivateTempDir()
{
    return MakePrivateFolder(QString::fromLocal8Bit(PrivateTempPath()), "temporary folder");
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
