#include "platform/ui/Tick.h"

#include <atomic>

namespace ui {

namespace {
std::atomic<int> g_override{0};
}

int TickMs(int designMs)
{
    const int ms = g_override.load();
    return ms > 0 ? ms : designMs;
}

ScopedTickInterval::ScopedTickInterval(int ms) : previous_(g_override.exchange(ms)) {}

ScopedTickInterval::~ScopedTickInterval()
{
    g_override.store(previous_);
}

} // namespace ui
