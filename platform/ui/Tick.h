// The interval of the forms' timers. Tests shorten it so that a window's one-second tick does not make them
// wait for seconds; the windows count ticks, not time.
#pragma once

namespace ui {

// The interval to use for a timer designed with `designMs`.
int TickMs(int designMs);

// Makes every timer created through TickMs tick every `ms` milliseconds for the guard's lifetime.
class ScopedTickInterval {
public:
    explicit ScopedTickInterval(int ms);
    ~ScopedTickInterval();
    ScopedTickInterval(const ScopedTickInterval&) = delete;
    ScopedTickInterval& operator=(const ScopedTickInterval&) = delete;

private:
    int previous_;
};

} // namespace ui
