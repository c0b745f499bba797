// Another process that holds a file's lock: a forked child that takes it at Hold and lets it go at
// Release (or when the holder is destroyed).
#pragma once

#include "platform/os/FileLock.h"

#include <QString>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

class LockHolder {
public:
    LockHolder() = default;
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Answers whether the child holds the lock now.
    bool Hold(const QString& file, os::FileLock::Kind kind = os::FileLock::Kind::Exclusive)
    {
        int ready[2], release[2];
        if (::pipe(ready) != 0)
            return false;
        if (::pipe(release) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return false;
        }
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            os::FileLock lock;
            const char ok = lock.Lock(file, kind) ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(release[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char ok = '0';
        const bool held = child_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == '1';
        ::close(ready[0]);
        return held;
    }

    // Ends the child, and with it its lock.
    void Release()
    {
        if (release_ >= 0) {
            (void)!::write(release_, "x", 1);
            ::close(release_);
            release_ = -1;
        }
        if (child_ > 0) {
            ::waitpid(child_, nullptr, 0);
            child_ = -1;
        }
    }

private:
    pid_t child_ = -1;
    int release_ = -1;
};

} // namespace testsupport
