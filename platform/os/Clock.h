// The clock seam: every wait and every "now" of the system goes through the current clock,
// so code that waits can be tested on a virtual clock.
#pragma once

#include <QDateTime>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace os {

class Clock {
public:
    virtual ~Clock() = default;
    // Local wall-clock time.
    virtual QDateTime Now() = 0;
    // Milliseconds of a steady clock, for deadlines and time-outs.
    virtual int64_t TickMs() = 0;
    // Waits without processing messages.
    virtual void SleepMs(int64_t ms) = 0;
};

class RealClock final : public Clock {
public:
    QDateTime Now() override;
    int64_t TickMs() override;
    void SleepMs(int64_t ms) override;
};

// Time stands still until somebody sleeps or advances it. Thread safe.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2022, 7, 27), QTime(14, 5, 9)));
    QDateTime Now() override;
    int64_t TickMs() override;
    void SleepMs(int64_t ms) override;
    void Advance(int64_t ms);
    // Total milliseconds slept or advanced so far.
    int64_t Elapsed();

private:
    std::mutex mutex_;
    QDateTime start_;
    int64_t elapsed_ = 0;
};

// The clock in use (a RealClock unless a test set another).
Clock& CurrentClock();

// Installs a clock for the guard's lifetime and restores the previous one.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

} // namespace os
