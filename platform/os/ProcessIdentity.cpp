#include "platform/os/ProcessIdentity.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <unistd.h>

namespace os {

namespace {

QByteArray ReadSmallFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(4096);
}

// Field 22 of /proc/<pid>/stat: the start time in clock ticks after boot; empty for a process that
// is gone or only a zombie.
QString StartTicks(const QString& process)
{
    const QByteArray stat = ReadSmallFile(QStringLiteral("/proc/%1/stat").arg(process));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is field 3 (state), so field 22 is fields[19].
    if (fields.size() <= 19 || fields[0] == "Z" || fields[0] == "X")
        return {};
    return QString::fromLatin1(fields[19]);
}

QString BootId()
{
    return QString::fromLatin1(ReadSmallFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed().left(8));
}

// The inode of the pid namespace, from the link "/proc/self/ns/pid" ("pid:[4026531836]").
QString PidNamespace()
{
    char buf[64] = {};
    const ssize_t n = ::readlink("/proc/self/ns/pid", buf, sizeof buf - 1);
    const QString link = QString::fromLatin1(buf, n > 0 ? n : 0);
    const qsizetype open = link.indexOf(QLatin1Char('[')), close = link.indexOf(QLatin1Char(']'));
    return open >= 0 && close > open + 1 ? link.mid(open + 1, close - open - 1) : QString();
}

} // namespace

QString BootIdentity()
{
    static const QString identity = [] {
        const QString boot = BootId();
        if (boot.size() != 8)
            return QString();
        const QString ns = PidNamespace();
        return ns.isEmpty() ? boot : boot + QLatin1Char('p') + ns;
    }();
    return identity;
}

QString ExecutablePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

namespace {

// Whether /proc numbers processes as this pid namespace does: a /proc mounted for an outer namespace
// (a container started without its own) shows other processes under this namespace's pids.
bool ProcNumbersOwnNamespace()
{
    static const bool own = [] {
        char buf[32] = {};
        const ssize_t n = ::readlink("/proc/self", buf, sizeof buf - 1);
        return n > 0 && QByteArray(buf, n) == QByteArray::number(qint64(::getpid()));
    }();
    return own;
}

QString Tag(qint64 pid, const QString& start)
{
    return start.isEmpty() ? QString() : QStringLiteral("%1:%2:%3").arg(pid).arg(start, BootIdentity());
}

} // namespace

QString ProcessTag(qint64 pid)
{
    return Tag(pid, StartTicks(QString::number(pid)));
}

QString CurrentProcessTag()
{
    // "self", not the pid: /proc may be the mount of an outer pid namespace, which numbers us otherwise.
    return Tag(::getpid(), StartTicks(QStringLiteral("self")));
}

TaggedProcess JudgeProcessTag(const QString& tag)
{
    const QStringList parts = tag.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return TaggedProcess::Dead;
    bool ok = false;
    const qint64 pid = parts[0].toLongLong(&ok);
    if (!ok || pid <= 0 || parts[1].isEmpty())
        return TaggedProcess::Dead;
    // The boot id, then the pid namespace after "p" (older tags name only the boot).
    const QString& identity = parts[2];
    if (identity.left(8) != BootId())
        return TaggedProcess::Dead;
    if (identity != BootIdentity() || BootIdentity().size() <= 8 || !ProcNumbersOwnNamespace())
        return TaggedProcess::Unknown;
    return StartTicks(QString::number(pid)) == parts[1] ? TaggedProcess::Alive : TaggedProcess::Dead;
}

} // namespace os
