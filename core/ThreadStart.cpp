/*
 * Keeps one mutex-guarded fault for StartThread to run.
 */
#include "core/ThreadStart.h"

#include <mutex>

namespace {

std::mutex gFaultLock;
std::function<void()> gFault;

} // namespace

void SetThreadStartFault(std::function<void()> fault)
{
    const std::lock_guard<std::mutex> hold(gFaultLock);
    gFault = std::move(fault);
}

void RunThreadStartFault()
{
    // The copy runs after the lock is released, so a fault may call SetThreadStartFault without
    // deadlock.
    std::function<void()> fault;
    {
        const std::lock_guard<std::mutex> hold(gFaultLock);
        fault = gFault;
    }
    if (fault)
        fault();
}
