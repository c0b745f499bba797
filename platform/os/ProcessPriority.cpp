/*
 * Keeps the priority class in an atomic and passes each value set to one replaceable observer.
 */
#include "platform/os/ProcessPriority.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace os {

namespace {

std::atomic<PriorityClass> current{PriorityClass::Normal};
std::mutex observerMutex;
std::function<void(PriorityClass)> observer;

} // namespace

void SetProcessPriorityClass(PriorityClass priority)
{
    current = priority;
    // The observer is copied under the lock and called after its release, so it may itself replace
    // the observer without a deadlock.
    std::function<void(PriorityClass)> tell;
    {
        std::lock_guard lock(observerMutex);
        tell = observer;
    }
    if (tell)
        tell(priority);
}

PriorityClass ProcessPriorityClass()
{
    return current;
}

std::function<void(PriorityClass)> SetProcessPriorityObserver(std::function<void(PriorityClass)> next)
{
    std::lock_guard lock(observerMutex);
    return std::exchange(observer, std::move(next));
}

} // namespace os
