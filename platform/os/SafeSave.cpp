#include "platform/os/SafeSave.h"

#include "platform/os/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

QString CreateSiblingTempFile(const QString& target, const QString& suffix)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral("%1/.%2.%3.tmp")
                                 .arg(folder, info.fileName())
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
            *error = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(from.constData());
        return false;
    }
    return true;
}

bool SaveThroughTempFile(const QString& target, const std::function<bool(const QString&)>& writer, QString* error,
                         const QString& tempSuffix)
{
    const QString temp = CreateSiblingTempFile(target, tempSuffix);
    if (temp.isEmpty()) {
        if (error)
            *error = QStringLiteral("cannot create a file in %1").arg(QFileInfo(target).absolutePath());
        return false;
    }
    bool ok = false;
    try {
        ok = writer(temp);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    if (!ok) {
        QFile::remove(temp);
        if (error && error->isEmpty())
            *error = QStringLiteral("writing %1 failed").arg(target);
        return false;
    }
    return ReplaceFileWith(temp, target, error);
}

bool SaveFileAtomically(const QString& target, const QByteArray& bytes, QString* error)
{
    return SaveThroughTempFile(
        target,
        [&](const QString& temp) {
            QFile f(temp);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return false;
            if (f.write(bytes) != bytes.size())
                return false;
            if (!f.flush())
                return false;
            ::fsync(f.handle());
            f.close();
            return f.error() == QFileDevice::NoError;
        },
        error);
}

} // namespace os
