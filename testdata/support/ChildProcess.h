// Runs a piece of a test in a forked child, so that a test can limit what the child may do (a small
// largest file standing in for a full disk) or kill it part way.
#pragma once

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// The child's exit code (0..255); -1 when it did not exit by itself (killed by a signal).
inline int RunInChild(const std::function<int()>& body, long maxFileBytes = -1)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (maxFileBytes >= 0) {
            // Writes past the limit fail with EFBIG, as they would with ENOSPC on a full disk.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{rlim_t(maxFileBytes), rlim_t(maxFileBytes)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::_exit(body());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testsupport
