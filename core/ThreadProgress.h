// What long loops below the user interface (folder searches, conversions) need of the worker thread:
// the break request and the progress bar. The worker thread's window installs the sink while it runs;
// without one nothing is shown and no break is requested.
#pragma once

class ThreadProgressSink {
public:
    virtual ~ThreadProgressSink() = default;
    virtual bool BreakRequested() const = 0;
    // Whether a progress window is shown for the running worker.
    virtual bool ProgressShown() const = 0;
    // Position 0..100 of the progress bar; safe to call from the worker thread.
    virtual void SetProgress(int position) = 0;
};

// Installs (or with nullptr removes) the sink; answers the previous one.
ThreadProgressSink* SetThreadProgressSink(ThreadProgressSink* sink);

bool BreakRequested();
bool ThreadProgressShown();
void SetThreadProgress(int position);
