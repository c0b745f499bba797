// Waiting for what another process does, in tests that start one: a gate on its visible effect.
#pragma once

#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace testsupport {

// Waits until `done` answers true; the bound (real time) only ends a test whose peer never acts.
// Answers whether it came.
inline bool AwaitOtherProcess(const std::function<bool()>& done, int boundMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > boundMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace testsupport
