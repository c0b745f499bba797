// Rounding to a whole number with halves to the even neighbour, independent of the thread's rounding mode.
#pragma once

#include <cmath>
#include <cstdint>

inline int64_t RoundHalfEven(double v)
{
    const double f = std::floor(v);
    const double diff = v - f;
    int64_t r = static_cast<int64_t>(f);
    if (diff > 0.5 || (diff == 0.5 && (r & 1)))
        ++r;
    return r;
}
