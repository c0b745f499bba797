// Bitmaps handed back to the system on a thread of its own while their owner goes on with work that needs
// none of them (saving the settings, closing down): freeing a scan's pages takes milliseconds.
#pragma once

#include "core/Bitmap.h"

#include <memory>
#include <thread>
#include <vector>

class TBitmapsFreedBeside {
public:
    TBitmapsFreedBeside() = default;
    // Waits until every bitmap taken is freed.
    ~TBitmapsFreedBeside();
    TBitmapsFreedBeside(const TBitmapsFreedBeside&) = delete;
    TBitmapsFreedBeside& operator=(const TBitmapsFreedBeside&) = delete;

    // Frees the bitmaps on a thread of its own; at once, on this thread, on one CPU, when a thread runs
    // already, or when none can be started.
    void Take(std::vector<std::unique_ptr<Bitmap>> bitmaps);
    // Waits until every bitmap taken is freed.
    void Finish();

private:
    std::thread thread_;
};
