// Starting worker threads through one door, so that tests can make a start fail as it would without
// memory or resources.
#pragma once

#include <functional>
#include <thread>
#include <utility>

// Called before each StartThread; a test's fault throws in place of the start (nullptr: none).
void SetThreadStartFault(std::function<void()> fault);
void RunThreadStartFault();

template <class F, class... A>
std::thread StartThread(F&& f, A&&... args)
{
    RunThreadStartFault();
    return std::thread(std::forward<F>(f), std::forward<A>(args)...);
}
