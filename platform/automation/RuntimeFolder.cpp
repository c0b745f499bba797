/*
 * Stores string maps as small text files, one key=value line per entry, in private per-user
 * folders. Line breaks in a value come back as spaces, since a line break ends an entry.
 */
#include "platform/automation/RuntimeFolder.h"

#include "platform/os/SafeSave.h"
#include "platform/os/TempFolder.h"
#include "platform/os/UserRuntimeFolder.h"

#include <QDir>
#include <QFile>

namespace automation {

QString RuntimeSubdir(const QString& name)
{
    return os::MakePrivateFolder(os::UserRuntimeDir() + name, "runtime folder");
}

bool WriteRecord(const QString& path, const Record& record)
{
    QByteArray bytes;
    // Keys are written unchanged, so they must be non-empty and hold neither '=' nor a line break.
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
        // The first '=' splits the line, so a=b=c gives key a and value b=c; a line without one,
        // or with an empty key, rejects the whole record.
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
