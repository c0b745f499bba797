#include "platform/os/Clock.h"

#include <atomic>
#include <thread>

namespace os {

namespace {

RealClock& TheRealClock()
{
    static RealClock clock;
    return clock;
}

std::atomic<Clock*>& Current()
{
    static std::atomic<Clock*> current{&TheRealClock()};
    return current;
}

} // namespace

QDateTime RealClock::Now()
{
    return QDateTime::currentDateTime();
}

int64_t RealClock::TickMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void RealClock::SleepMs(int64_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

VirtualClock::VirtualClock(QDateTime start) : start_(std::move(start)) {}

QDateTime VirtualClock::Now()
{
    std::lock_guard lock(mutex_);
    return start_.addMSecs(elapsed_);
}

int64_t VirtualClock::TickMs()
{
    std::lock_guard lock(mutex_);
    return elapsed_;
}

void VirtualClock::SleepMs(int64_t ms)
{
    Advance(ms);
}

void VirtualClock::Advance(int64_t ms)
{
    std::lock_guard lock(mutex_);
    if (ms > 0)
        elapsed_ += ms;
}

int64_t VirtualClock::Elapsed()
{
    std::lock_guard lock(mutex_);
    return elapsed_;
}

Clock& CurrentClock()
{
    return *Current().load();
}

ScopedClock::ScopedClock(Clock& clock) : previous_(Current().exchange(&clock)) {}

ScopedClock::~ScopedClock()
{
    Current().store(previous_);
}

} // namespace os
