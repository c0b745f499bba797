// Runs a piece of a test in a forked child, so that a test can limit what the child may do (a small
// largest file standing in for a full disk), kill it part way, or measure the memory it took.
#pragma once

#include "platform/os/UsableCpus.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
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

struct MeasuredRun {
    int exitCode = -1;       // as RunInChild answers
    long peakGrowthKb = -1;  // the child's peak resident size above its size when the body started
};

// A file of `bytes` bytes that takes no disk: the size alone (ftruncate), zeros when read.
inline bool MakeSparseFile(const char* path, long long bytes)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool sized = ::ftruncate(fd, off_t(bytes)) == 0;
    return ::close(fd) == 0 && sized;
}

namespace detail {
inline long StatusKb(const char* field)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(field);
    while (kb < 0 && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':')
            kb = std::atol(line + n + 1);
    std::fclose(status);
    return kb;
}
} // namespace detail

// How far this process's resident size rose above its size at the start while the body ran: the peak
// is reset just before it (clear_refs). -1 when /proc does not tell.
inline long PeakGrowthKb(const std::function<void()>& body)
{
    ::malloc_trim(0);
    if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
    const long before = detail::StatusKb("VmRSS");
    body();
    const long peak = detail::StatusKb("VmHWM");
    return before < 0 || peak < 0 ? -1 : peak - before;
}

// Runs the body in a forked child and answers its exit code and the peak growth of its resident size
// while the body ran.
inline MeasuredRun RunMeasuredInChild(const std::function<int()>& body)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const int code = RunInChild([&] {
        ::close(pipeFds[0]);
        int result = 1;
        const long growth = PeakGrowthKb([&] { result = body(); });
        (void)!::write(pipeFds[1], &growth, sizeof growth);
        return result;
    });
    ::close(pipeFds[1]);
    MeasuredRun run;
    run.exitCode = code;
    long growth = -1;
    if (::read(pipeFds[0], &growth, sizeof growth) == ssize_t(sizeof growth))
        run.peakGrowthKb = growth;
    ::close(pipeFds[0]);
    return run;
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
