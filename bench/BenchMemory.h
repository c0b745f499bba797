// Time, processor time and peak resident memory of a benchmark program, of one of its phases, and of another
// process it runs beside it.
#pragma once

#include <QElapsedTimer>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace bench {

inline long StatusKb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// A virtual machine may hand the memory its programs free back to its host, and the next program to take
// it waits while the host supplies it afresh: a run after gdalwarp spent four times the system time of a
// run after our own. Touching and freeing more than any contender takes, just before each timed run,
// starts them all alike, as on a machine that keeps its memory.
inline void TouchFreeMemory()
{
    constexpr size_t kBytes = size_t(1) << 30;
    void* block = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return;
    ::madvise(block, kBytes, MADV_HUGEPAGE);
    std::memset(block, 1, kBytes);
    ::munmap(block, kBytes);
}

// How a timed run starts: straight after the run before it ("plain"), after 5 s of idle, as a user's
// first run after a pause meets the machine ("idle": a host that takes freed memory back has taken it
// by then), or just after the touch of free memory above ("touched"). BENCH_STARTS picks them
// (e.g. "plain,idle"); all three when unset.
enum class Start { Plain, AfterIdle, Touched };

inline const char* StartName(Start s)
{
    return s == Start::Plain ? "plain" : s == Start::AfterIdle ? "idle" : "touched";
}

inline std::vector<Start> Starts()
{
    const char* picked = std::getenv("BENCH_STARTS");
    std::vector<Start> starts;
    for (Start s : {Start::Plain, Start::AfterIdle, Start::Touched})
        if (!picked || !*picked || std::strstr(picked, StartName(s)))
            starts.push_back(s);
    return starts;
}

// Readies the machine as the start asks, just before a timed run.
inline void Begin(Start s)
{
    if (s == Start::AfterIdle)
        std::this_thread::sleep_for(std::chrono::seconds(5));
    else if (s == Start::Touched)
        TouchFreeMemory();
}

// The machine's load average over the last minute, 5 and 15 minutes, as /proc/loadavg gives it.
inline std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct Phase {
    double seconds;
    double peakMb; // above the resident size at the start of the phase
};

// Runs the work after resetting the peak resident size, so that the phase measures its own peak.
template <typename F>
Phase Measure(F&& work)
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKb("VmRSS");
    QElapsedTimer timer;
    timer.start();
    work();
    const double seconds = timer.nsecsElapsed() / 1e9;
    return {seconds, (StatusKb("VmHWM") - before) / 1024.0};
}

// Another process's peak resident size in MB, from /proc; -1 when it cannot be read.
inline double PeakMbOf(long long pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) / 1024.0;
    return -1;
}

// The processor seconds (user and system) this process has used.
inline double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The processor seconds (user and system) another process has used; 0 when it has gone. The
// scheduler's own count of its threads' time (/proc/PID/task/*/schedstat, in nanoseconds) where there is
// one, since clock ticks blur a run of a few tens of milliseconds; it leaves out threads that have ended.
inline double CpuSecondsOf(long long pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code error;
    unsigned long long ns = 0;
    bool counted = false;
    for (const auto& task : std::filesystem::directory_iterator(proc + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long taskNs = 0;
        if (schedstat >> taskNs) {
            ns += taskNs;
            counted = true;
        }
    }
    if (counted)
        return double(ns) / 1e9;
    std::ifstream stat(proc + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind(')');
    if (end == std::string::npos)
        return 0;
    // The fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    std::istringstream fields(text.substr(end + 1));
    std::string field;
    double ticks = 0;
    for (int k = 3; k <= 15 && fields >> field; ++k)
        if (k >= 14)
            ticks += std::stod(field);
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

} // namespace bench
