/*
 * Routes the free functions to one process-wide sink held in an atomic pointer.
 */
#include "core/ThreadProgress.h"

#include <atomic>

namespace {
std::atomic<ThreadProgressSink*> g_sink{nullptr};
}

ThreadProgressSink* SetThreadProgressSink(ThreadProgressSink* sink)
{
    return g_sink.exchange(sink);
}

bool BreakRequested()
{
    // One load, so the null test and the call use the same pointer despite a concurrent swap.
    ThreadProgressSink* sink = g_sink.load();
    return sink && sink->BreakRequested();
}

bool ThreadProgressShown()
{
    ThreadProgressSink* sink = g_sink.load();
    return sink && sink->ProgressShown();
}

void SetThreadProgress(int position)
{
    if (ThreadProgressSink* sink = g_sink.load())
        sink->SetProgress(position);
}
