// The process's priority class, as a recording seam: a process on Linux cannot raise its own lowered
// priority again without privileges, so the class is only recorded, and observers see each change.
#pragma once

#include <functional>

namespace os {

enum class PriorityClass { Normal, Idle };

// Records the class and tells the observer; the scheduler's priority is left alone.
void SetProcessPriorityClass(PriorityClass priority);
PriorityClass ProcessPriorityClass();
// Receives every change (tests); nullptr for none. Answers the previous observer.
std::function<void(PriorityClass)> SetProcessPriorityObserver(std::function<void(PriorityClass)> observer);

} // namespace os
