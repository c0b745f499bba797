#include "core/TiffReadAhead.h"

#include "core/LibTiff.h"
#include "core/ThreadStart.h"
#include "core/vtDebug.h"
#include "platform/os/FileIdentity.h"
#include "platform/os/UsableCpus.h"

#include <atomic>
#include <ctime>
#include <exception>
#include <mutex>
#include <thread>

namespace {

using os::FileIdentity;
using os::IdentityOfOpen;

struct ReadAhead {
    ReadAhead() = default;
    ReadAhead(ReadAhead&&) = default;
    ReadAhead& operator=(ReadAhead&&) = default;
    // A run that ends without dropping it (an early exit) waits for the thread rather than abort.
    ~ReadAhead()
    {
        if (thread.joinable())
            thread.join();
    }

    std::thread thread;
    // Written by the thread, read after it was joined.
    std::optional<Bitmap> bitmap;
    FileIdentity opened, done;
    QStringList log;
    bool decoding = false;
    timespec started{};
};

std::mutex& Lock()
{
    static std::mutex m;
    return m;
}
std::optional<ReadAhead>& Held()
{
    static std::optional<ReadAhead> held;
    return held;
}
std::atomic<int64_t> settleNs{1000000000};
thread_local ReadAhead* onThread = nullptr;

// Waits for the thread of what is held (the lock held by the caller).
void JoinHeld()
{
    if (Held() && Held()->thread.joinable())
        Held()->thread.join();
}

// What is held, its thread ended, taken out (the lock held by the caller).
std::optional<ReadAhead> Joined()
{
    JoinHeld(); // before the move: the thread writes into the one held
    std::optional<ReadAhead> taken = std::move(Held());
    Held().reset();
    return taken;
}

} // namespace

void StartTiffReadAhead(const QString& fileName)
{
    std::lock_guard lock(Lock());
    if (Held() || os::UsableCpus() < 2)
        return;
    ReadAhead& r = Held().emplace();
    ::clock_gettime(CLOCK_REALTIME, &r.started);
    try {
        r.thread = StartThread([&r, fileName] {
            onThread = &r;
            try {
                Bitmap bmp;
                if (ReadPlainTiff(fileName, bmp) && os::SameKnownFile(r.opened, r.done))
                    r.bitmap.emplace(std::move(bmp));
            } catch (const std::exception&) {
                r.bitmap.reset(); // out of memory: nothing to take, the load decodes as ever
            }
            onThread = nullptr;
        });
    } catch (const std::exception&) {
        Held().reset(); // no thread: the load decodes as ever
    }
}

void DropTiffReadAhead()
{
    std::lock_guard lock(Lock());
    Joined();
}

bool TiffReadAheadHeld()
{
    std::lock_guard lock(Lock());
    return Held().has_value();
}

void WaitForTiffReadAhead()
{
    std::lock_guard lock(Lock());
    JoinHeld();
}

void SetTiffReadAheadSettle(std::chrono::milliseconds settle)
{
    settleNs = int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(settle).count());
}

std::optional<TTiffReadAhead> TakeTiffReadAhead(int fd)
{
    std::optional<ReadAhead> r;
    {
        std::lock_guard lock(Lock());
        r = Joined();
    }
    if (!r || !r->bitmap)
        return std::nullopt;
    // The file decoded is the one open here, as it was then, and it had not changed shortly before the
    // decode started (a change in the same clock step as the decode's start would leave its times alike).
    const FileIdentity now = IdentityOfOpen(fd);
    if (!os::SameKnownFile(now, r->opened) || r->opened.ctimeNs > os::NanosecondsOf(r->started) - settleNs.load() ||
        r->opened.mtimeNs > os::NanosecondsOf(r->started) - settleNs.load())
        return std::nullopt;
    return TTiffReadAhead{std::move(*r->bitmap), std::move(r->log)};
}

bool OnTiffReadAheadThread() { return onThread != nullptr; }

void NoteTiffReadAheadFile(int fd)
{
    if (!onThread)
        return;
    (onThread->decoding ? onThread->done : onThread->opened) = IdentityOfOpen(fd);
}

void TiffLog(const QString& line)
{
    if (!onThread) {
        DebugLog(line);
        return;
    }
    if (onThread->decoding)
        onThread->log << line;
}

void TiffReadAheadDecoding()
{
    if (onThread)
        onThread->decoding = true;
}
