// Fresh memory mapped ahead of a writer on a thread of its own: the writer of a large block that one thread
// alone can fill (a scan in one coded strip) would otherwise stop for a page fault every page.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

class TPagesAhead {
public:
    // Maps the pages of [begin, begin + bytes) writable, in steps from the end the writer starts at (the
    // highest address first when `downward`), with their contents kept. Nothing is started for a block of
    // less than some megabytes, on one CPU, or where the system cannot map pages ahead.
    TPagesAhead(uint8_t* begin, size_t bytes, bool downward);
    // Stops between two steps and waits for the thread.
    ~TPagesAhead();
    TPagesAhead(const TPagesAhead&) = delete;
    TPagesAhead& operator=(const TPagesAhead&) = delete;

    // Waits until the thread has ended; true when every page of the block was mapped.
    bool Finish();

private:
    void Run(uint8_t* begin, size_t bytes, bool downward);

    std::atomic<bool> stop_{false};
    bool whole_ = false;
    std::thread thread_;
};
