#include "platform/automation/PublishedRecords.h"

#include "platform/os/DebugLog.h"
#include "platform/os/LogCaught.h"
#include "platform/os/ProcessIdentity.h"
#include "platform/automation/Transport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <signal.h>

namespace automation {

namespace {

QSet<QString>& OwnRecords()
{
    static QSet<QString> own;
    return own;
}

using os::TaggedProcess;

// Whether the process that wrote the record still runs, as far as this process can tell: by its tag (pid,
// start time, boot and pid namespace) where the record has one, so that a later process given the same
// pid is not taken for it, nor one of another namespace for a dead one. A record of an older writer names
// only the pid, which may be of another namespace: it is judged alive while that pid runs here, and
// otherwise not judged.
TaggedProcess OwnerState(const Record& r)
{
    const QString tag = r.value(QStringLiteral("process"));
    if (!tag.isEmpty())
        return os::JudgeProcessTag(tag);
    const qint64 pid = r.value(QStringLiteral("pid")).toLongLong();
    const bool runs = pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
    return runs ? TaggedProcess::Alive : TaggedProcess::Unknown;
}

// Whether the record was written under this process's pid in this pid namespace: by this process, or by
// an earlier one that had the pid.
bool WrittenUnderOwnPid(const Record& r)
{
    static const QString ownPid = QString::number(QCoreApplication::applicationPid());
    const QString tag = r.value(QStringLiteral("process"));
    if (tag.isEmpty())
        return r.value(QStringLiteral("pid")) == ownPid;
    return tag.section(QLatin1Char(':'), 0, 0) == ownPid && tag.section(QLatin1Char(':'), 2) == os::BootIdentity();
}

} // namespace

QString PublishRecord(const QString& subdir, const QString& prefix, Record record)
{
    static int serial = 0;
    const qint64 pid = QCoreApplication::applicationPid();
    record.insert(QStringLiteral("pid"), QString::number(pid));
    record.insert(QStringLiteral("process"), os::CurrentProcessTag());
    record.insert(QStringLiteral("endpoint"), Transport::Instance().Endpoint());
    record.insert(QStringLiteral("time"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    // Named after the endpoint, which no other process has, whatever pid namespace it runs in.
    const QString path = RuntimeSubdir(subdir) + QStringLiteral("%1-%2-%3").arg(prefix, record.value(QStringLiteral("endpoint"))).arg(++serial);
    if (!WriteRecord(path, record))
        throw Error(E_FAIL, QStringLiteral("Cannot write %1").arg(path));
    if (OwnRecords().isEmpty())
        Transport::Instance().AtExit([] {
            for (const QString& p : OwnRecords())
                QFile::remove(p);
            OwnRecords().clear();
        });
    OwnRecords().insert(path);
    return path;
}

void UnpublishRecord(const QString& path)
{
    if (OwnRecords().remove(path))
        QFile::remove(path);
}

bool VisitLiveRecords(const QString& subdir, const QString& prefix, const std::function<bool(const Record&)>& use)
{
    struct Entry {
        QString path;
        Record record;
        qint64 time;
    };
    std::vector<Entry> entries;
    for (const QString& path : ListRecords(subdir, prefix + QLatin1Char('-'))) {
        std::optional<Record> r = ReadRecord(path);
        if (!r) {
            DebugLog(QStringLiteral("automation: record %1 cannot be read").arg(path));
            continue;
        }
        if (WrittenUnderOwnPid(*r)) {
            if (!OwnRecords().contains(path))
                QFile::remove(path);
            continue;
        }
        const qint64 pid = r->value(QStringLiteral("pid")).toLongLong();
        if (OwnerState(*r) == TaggedProcess::Dead) {
            DebugLog(QStringLiteral("automation: dropping record %1: its process has ended").arg(path));
            QFile::remove(path);
            const QString endpoint = r->value(QStringLiteral("endpoint"));
            try {
                if (endpoint.startsWith(QString::number(pid) + QLatin1Char('-')))
                    QFile::remove(Transport::EndpointPath(endpoint)); // the socket a killed process left
            } catch (const Error&) {
                LogCaught("automation: the endpoint of a dropped record");
            }
            continue;
        }
        entries.push_back({path, *r, r->value(QStringLiteral("time")).toLongLong()});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
    for (const Entry& e : entries) {
        try {
            if (use(e.record))
                return true;
        } catch (const Error& err) {
            // A refusal of a live owner (a full endpoint, a busy peer) keeps its record, and so does any
            // failure of an owner that cannot be judged from here.
            if (OwnerState(e.record) != TaggedProcess::Dead) {
                DebugLog(QStringLiteral("automation: record %1 not used: %2").arg(e.path, err.text()));
                continue;
            }
            DebugLog(QStringLiteral("automation: dropping stale record %1: %2").arg(e.path, err.text()));
            QFile::remove(e.path);
        }
    }
    return false;
}

} // namespace automation
