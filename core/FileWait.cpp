/*
 * Polls for a file until it exists or has content. WaitForFile hands the whole wait to the
 * installed waiter; without one it runs the silent loop, which probes the file and then asks the
 * thread's innermost guard whether the writer has gone. Guards form a stack per thread, linked
 * through previous_.
 */
#include "core/FileWait.h"

#include "platform/os/Clock.h"
#include "platform/os/DebugLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <atomic>

namespace {

// Set while other units start, so constant-initialised.
constinit std::atomic<FileWaiter> g_waiter{nullptr};

// At least one character can be read from the file; an error while opening counts as none.
bool HasContent(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    char c = 0;
    return f.read(&c, 1) == 1;
}

thread_local FileWriterGuard* t_writerGuard = nullptr;

} // namespace

FileWriterGuard::FileWriterGuard(std::function<bool()> gone)
    : gone_(std::move(gone)), previous_(t_writerGuard)
{
    t_writerGuard = this;
}

FileWriterGuard::~FileWriterGuard()
{
    // Puts the outer guard back, so guards must end in reverse order of their creation and on the
    // thread that made them.
    t_writerGuard = previous_;
}

bool FileWriterGone()
{
    return t_writerGuard && t_writerGuard->gone_ && t_writerGuard->gone_();
}

void SetFileWaiter(FileWaiter waiter)
{
    g_waiter.store(waiter);
}

int ProbeWaitedFile(const QString& file, int state)
{
    if (!QFileInfo(file).isFile())
        return 0;
    if (state == 1)
        return 1;
    return HasContent(file) ? 2 : 0;
}

int WaitForFileSilently(const QString& file, int state, int options, int limit)
{
    os::Clock& clock = os::CurrentClock();
    // One second is taken off the limit: a limit of 10 puts the deadline 9000 ms ahead.
    const int64_t deadline = clock.TickMs() + int64_t(limit - 1) * 1000;
    do {
        QCoreApplication::processEvents();
        // Probed before the guard is asked, so a file completed just before its writer went is
        // still found.
        if (const int reached = ProbeWaitedFile(file, state))
            return reached;
        if (FileWriterGone())
            return 0;
        clock.SleepMs(state == 1 ? 10 : 700);
    } while (options != 0 && clock.TickMs() < deadline);
    return 0;
}

int WaitForFile(const QString& file, int state, const QString& info, int options, int limit, const QString& info2)
{
    if (const FileWaiter waiter = g_waiter.load())
        return waiter(file, state, info, options, limit, info2);
    const int reached = WaitForFileSilently(file, state, options, limit);
    if (reached == 0 && options != 2 && !FileWriterGone())
        DebugLog(QStringLiteral("No window to wait in for ") + file + QStringLiteral(": ") + info);
    return reached;
}
