// Whole-image passes split into bands of rows that run side by side.
#pragma once

#include <cstddef>
#include <functional>

// Calls band(first, end) for consecutive bands covering rows [0, rows). A pass over `bytes` of memory
// large enough to pay for threads runs its bands on the CPUs this process may use (the calling thread
// takes one), a smaller one runs as a single band here. The bands must touch disjoint memory; when a thread cannot
// be started for want of resources its band runs on the calling thread; any other failure to start one
// (out of memory) is thrown here once the bands started have ended. An exception of a band is thrown
// here once all have ended.
void ForRowBands(int rows, size_t bytes, const std::function<void(int first, int end)>& band);
