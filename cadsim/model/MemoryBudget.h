// What one program run may add to the process's memory. The interpreters ask after every few thousand
// steps of work (steps, cells made, characters copied);
// past the budget the run ends as the program's error ("insufficient memory", "Out of memory"), before
// the machine runs out.
#pragma once

#include <cstdint>

namespace cadsim {

class MemoryBudget {
public:
    static constexpr int64_t kDefaultBytes = int64_t(1) << 30;

    void SetLimit(int64_t bytes) { limit_ = bytes; }
    // The run's start: growth is counted from the process's resident size now.
    void Start();
    // Whether the run has grown past the budget, given the work done since the last call; reads the
    // resident size only once the work since the last reading passes a few thousand units.
    bool Exceeded(int64_t work);

private:
    int64_t limit_ = kDefaultBytes;
    int64_t base_ = 0;
    int64_t work_ = 0;
};

// The process's resident memory in bytes (0 when it cannot be read).
int64_t ResidentBytes();

} // namespace cadsim
