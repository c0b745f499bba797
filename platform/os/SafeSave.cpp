#include "platform/os/SafeSave.h"

#include "platform/os/ProcessIdentity.h"
#include "platform/os/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

const QRegularExpression& TempNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\..+\.~(\d+)-(\d+)-\d{6}\.tmp(\.[^/]*)?$)"));
    return pattern;
}

void SetError(QString* error, const QString& text)
{
    if (error && error->isEmpty())
        *error = text;
}

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The start ticks of this process, the second part of its tag.
QString OwnStartTicks()
{
    static const QString ticks = CurrentProcessTag().section(QLatin1Char(':'), 1, 1);
    return ticks;
}

bool OwnerRuns(qint64 pid, const QString& ticks)
{
    const QString tag = ProcessTag(pid);
    return !tag.isEmpty() && tag.section(QLatin1Char(':'), 1, 1) == ticks;
}

void SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool IsSiblingTempName(const QString& fileName) { return TempNamePattern().match(fileName).hasMatch(); }

int RemoveDeadOwnersTempFiles(const QString& folder)
{
    int removed = 0;
    const QStringList names = QDir(folder).entryList({QStringLiteral(".*.tmp*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QRegularExpressionMatch m = TempNamePattern().match(name);
        if (!m.hasMatch())
            continue;
        if (OwnerRuns(m.captured(1).toLongLong(), m.captured(2)))
            continue;
        if (QFile::remove(QDir(folder).filePath(name)))
            ++removed;
    }
    return removed;
}

QString CreateSiblingTempFile(const QString& target, const QString& suffix)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    RemoveDeadOwnersTempFiles(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral("%1/.%2.~%3-%4-%5.tmp")
                                 .arg(folder, info.fileName())
                                 .arg(::getpid())
                                 .arg(OwnStartTicks())
                                 .arg(QRandomGenerator::global()->generate() % 1000000u, 6, 10, QLatin1Char('0')) +
                             suffix;
        if (CreateFileExclusive(name))
            return name;
        if (!QFileInfo(folder).isDir())
            return {};
        if (errno != EEXIST)
            return {};
    }
    return {};
}

bool WriteFileChecked(const QString& path, const QByteArray& bytes, QString* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetError(error, ErrnoText());
        return false;
    }
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            SetError(error, n < 0 ? ErrnoText() : QStringLiteral("nothing written"));
            ok = false;
            break;
        }
        data += n;
        left -= n;
    }
    if (ok && ::fsync(fd) != 0) {
        SetError(error, ErrnoText());
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        SetError(error, ErrnoText());
        ok = false;
    }
    return ok && SyncWrittenFile(path, bytes.size(), error);
}

bool SyncWrittenFile(const QString& path, qint64 expectedSize, QString* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, ErrnoText());
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    if (!ok)
        SetError(error, ErrnoText());
    struct stat st {};
    if (ok && ::fstat(fd, &st) != 0) {
        SetError(error, ErrnoText());
        ok = false;
    }
    if (ok && expectedSize >= 0 && st.st_size != expectedSize) {
        SetError(error, QStringLiteral("%1 bytes written of %2").arg(qint64(st.st_size)).arg(expectedSize));
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        SetError(error, ErrnoText());
        ok = false;
    }
    return ok;
}

bool ReplaceFileWith(const QString& tempFile, const QString& target, QString* error)
{
    const QByteArray from = QFile::encodeName(tempFile);
    const QByteArray to = QFile::encodeName(target);
    struct stat st {};
    if (::stat(to.constData(), &st) == 0)
        ::chmod(from.constData(), st.st_mode & 07777);
    else
        ::chmod(from.constData(), 0666 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());
    if (::rename(from.constData(), to.constData()) != 0) {
        if (error)
            *error = ErrnoText();
        ::unlink(from.constData());
        return false;
    }
    SyncFolder(QFileInfo(target).absolutePath());
    return true;
}

bool SaveThroughTempFile(const QString& target, const std::function<bool(const QString&)>& writer, QString* error,
                         const QString& tempSuffix)
{
    const QString temp = CreateSiblingTempFile(target, tempSuffix);
    if (temp.isEmpty()) {
        SetError(error, QStringLiteral("cannot create a file in %1").arg(QFileInfo(target).absolutePath()));
        return false;
    }
    bool ok = false;
    try {
        ok = writer(temp);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    if (ok && !SyncWrittenFile(temp, -1, error))
        ok = false;
    if (!ok) {
        QFile::remove(temp);
        SetError(error, QStringLiteral("writing %1 failed").arg(target));
        return false;
    }
    return ReplaceFileWith(temp, target, error);
}

bool SaveFileAtomically(const QString& target, const QByteArray& bytes, QString* error)
{
    return SaveThroughTempFile(
        target, [&](const QString& temp) { return WriteFileChecked(temp, bytes, error); }, error);
}

} // namespace os
