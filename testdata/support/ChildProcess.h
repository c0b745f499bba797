// Runs a piece of a test in a forked child, so that a test can limit what the child may do (a small
// largest file standing in for a full disk) or kill it part way.
#pragma once

#include "platform/os/UsableCpus.h"

#include <csignal>
#include <functional>
#include <sched.h>
#include <vector>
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

// The body's exit code in a child whose affinity holds the first `count` CPUs of this process's own; 255
// when the child could not be limited so, -1 as RunInChild.
inline int RunOnCpus(int count, const std::function<int()>& body)
{
    return RunInChild([&] {
        const std::vector<int> cpus = os::AffinityCpus();
        if (count < 1 || int(cpus.size()) < count)
            ::_exit(255);
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int i = 0; i < count; ++i)
            CPU_SET(cpus[size_t(i)], &set);
        if (::sched_setaffinity(0, sizeof set, &set) != 0)
            ::_exit(255);
        return body();
    });
}

} // namespace testsupport
