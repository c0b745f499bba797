// A process that the test started, held by a pidfd: its signals reach that process or none, never a later
// one given the same pid. The pidfd is opened while the pid is known to be the test's: a child not yet
// waited for, or a pid whose start is checked after the pidfd was opened (the tag that the process's
// record names, or a start no earlier than the moment the test started it).
#pragma once

#include "platform/os/ProcessIdentity.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <ctime>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h> // pidfd calls by number: glibc 2.36 declares them without C linkage for C++
#include <unistd.h>
#include <utility>

namespace testsupport {

class OwnProcess {
public:
    OwnProcess() = default;
    OwnProcess(OwnProcess&& other) noexcept : pid_(std::exchange(other.pid_, 0)), fd_(std::exchange(other.fd_, -1)) {}
    OwnProcess& operator=(OwnProcess&& other) noexcept
    {
        std::swap(pid_, other.pid_);
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~OwnProcess()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // A child of this process that has not been waited for (a running QProcess's processId()).
    static OwnProcess Child(qint64 pid) { return OwnProcess(pid); }

    // The process that a record names by its pid and its tag (os::ProcessTag: the pid, then its start):
    // none when the pid is another process's now or no process has it.
    static OwnProcess Tagged(qint64 pid, const QString& tag)
    {
        OwnProcess p(pid);
        const QString start = tag.section(u':', 0, 1);
        if (!p.Holds() || start.isEmpty() || os::ProcessTag(pid).section(u':', 0, 1) != start)
            return {};
        return p;
    }

    // A process that started at or after `ticks` (BootTicksNow() taken before the test started it).
    static OwnProcess StartedSince(qint64 pid, unsigned long long ticks)
    {
        OwnProcess p(pid);
        const std::optional<unsigned long long> start = p.StatField(19);
        if (!p.Holds() || !start || *start < ticks)
            return {};
        return p;
    }
    // The time since boot in the clock ticks of the start times that /proc gives.
    static unsigned long long BootTicksNow()
    {
        timespec t{};
        ::clock_gettime(CLOCK_BOOTTIME, &t);
        const long hz = ::sysconf(_SC_CLK_TCK);
        // The start time is rounded down to a tick.
        return (unsigned long long)t.tv_sec * hz + (unsigned long long)t.tv_nsec * hz / 1000000000ull;
    }

    bool Holds() const { return fd_ >= 0; }
    qint64 Pid() const { return pid_; }
    // Whether the process has not ended (a zombie has).
    bool Running() const
    {
        pollfd p{fd_, POLLIN, 0};
        return fd_ >= 0 && ::poll(&p, 1, 0) == 0;
    }
    // False when the process has ended or is not held.
    bool Signal(int signal) const { return fd_ >= 0 && ::syscall(SYS_pidfd_send_signal, fd_, signal, nullptr, 0) == 0; }
    // Waits until the process ended; the bound only ends a test whose process never does.
    bool AwaitExit(int boundMs = 60000) const
    {
        pollfd p{fd_, POLLIN, 0};
        int n = 0;
        do
            n = ::poll(&p, 1, boundMs);
        while (n < 0 && errno == EINTR);
        return fd_ >= 0 && n == 1;
    }
    bool Terminate(int boundMs = 60000) const { return Signal(SIGTERM) && AwaitExit(boundMs); }

    // Whether every thread of the process is stopped (a group stop has reached each of them); false once
    // the process has ended.
    bool AllThreadsStopped() const
    {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid_);
        const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (threads.isEmpty() || !Running())
            return false;
        for (const QString& t : threads) {
            const std::optional<QString> state = Field(tasks + u'/' + t + QStringLiteral("/stat"), 0);
            if (state && *state != u"T" && *state != u"t")
                return false;
        }
        return Running();
    }

private:
    explicit OwnProcess(qint64 pid) : pid_(pid), fd_(pid > 0 ? int(::syscall(SYS_pidfd_open, pid_t(pid), 0)) : -1) {}

    // Field n of /proc/<pid>/stat counted from the state (n = 0) on, behind the name in parentheses.
    static std::optional<QString> Field(const QString& path, int n)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray stat = f.readAll();
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            return std::nullopt;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (n >= fields.size())
            return std::nullopt;
        return QString::fromLatin1(fields[n]);
    }
    std::optional<unsigned long long> StatField(int n) const
    {
        const std::optional<QString> text = Field(QStringLiteral("/proc/%1/stat").arg(pid_), n);
        bool ok = false;
        const unsigned long long v = text ? text->toULongLong(&ok) : 0;
        return ok ? std::optional(v) : std::nullopt;
    }

    qint64 pid_ = 0;
    int fd_ = -1;
};

// Starts the process in a process group of its own. A test that stops it (SIGSTOP) keeps it stopped
// however the suite runs: when a group holding a stopped process is orphaned (the shell that started the
// suite in the background exits), the kernel sends that group SIGHUP and SIGCONT.
inline void InOwnProcessGroup(QProcess& process)
{
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

} // namespace testsupport
