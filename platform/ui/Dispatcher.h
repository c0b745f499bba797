// How a worker thread reaches the user interface, and how the user interface waits for a worker.
// A worker posts closures to the UI thread (queued, never blocking); the UI thread waits for a worker
// with a helper that keeps running those closures (and timers and painting, but no user input).
#pragma once

#include <QThread>
#include <functional>

namespace ui {

bool IsUiThread();

// Queues a closure for the UI thread; returns at once. Dropped when there is no application.
// Called on the UI thread it is queued as well, never run inside the caller.
void PostToUi(std::function<void()> closure);

// Runs the UI thread's pending events except user input, until `done` answers true.
// A wait scope (WaitGuard.h) is held for the whole wait.
void WaitUntil(const std::function<bool()>& done);

// Waits for a thread to end while serving the closures it posts; the last ones are run before returning.
void WaitForThread(QThread& thread);

} // namespace ui
