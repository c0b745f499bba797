#include "platform/automation/RuntimeFolder.h"

#include "platform/os/SafeSave.h"
#include "platform/os/TempFolder.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace automation {

namespace {

// Creates the folder 0700 when missing and checks that it is a private folder of ours.
QString PrivateFolder(const QByteArray& dir)
{
    auto refused = [&](const char* why) {
        return std::runtime_error("runtime folder " + dir.toStdString() + " refused: " + why);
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

} // namespace

QString RuntimeDir()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!xdg.isEmpty() && ::stat(xdg.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return PrivateFolder(xdg + "/sheetsmith");
    return PrivateFolder(QFile::encodeName(os::PrivateTempDir() + QStringLiteral("runtime")));
}

QString RuntimeSubdir(const QString& name)
{
    return PrivateFolder(QFile::encodeName(RuntimeDir() + name));
}

bool WriteRecord(const QString& path, const Record& record)
{
    QByteArray bytes;
    for (auto it = record.begin(); it != record.end(); ++it)
        bytes += it.key().toUtf8() + '=' + QString(it.value()).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8() + '\n';
    return os::SaveFileAtomically(path, bytes);
}

std::optional<Record> ReadRecord(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    Record record;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const int eq = line.indexOf('=');
        if (eq <= 0)
            return std::nullopt;
        record.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return record;
}

QStringList ListRecords(const QString& subdir, const QString& prefix)
{
    const QString dir = RuntimeSubdir(subdir);
    QStringList paths;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        if (name.startsWith(prefix) && !name.startsWith(QLatin1Char('.')))
            paths << dir + name;
    return paths;
}

} // namespace automation
