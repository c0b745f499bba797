// Time and peak resident memory of one phase of a benchmark program.
#pragma once

#include <QElapsedTimer>

#include <fstream>
#include <malloc.h>
#include <string>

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

} // namespace bench
