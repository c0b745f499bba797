#include "core/RowBands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

TEST(RowBands, EveryRowOnceInConsecutiveBands)
{
    struct Case {
        int rows;
        size_t bytes;
    };
    for (const Case c : {Case{1, 0}, Case{1000, 0}, Case{31, size_t(64) << 20}, Case{1000, size_t(64) << 20}, Case{7777, size_t(5) << 20}}) {
        SCOPED_TRACE(c.rows);
        std::vector<std::atomic<int>> seen(static_cast<size_t>(c.rows));
        std::atomic<int> bands{0};
        ForRowBands(c.rows, c.bytes, [&](int first, int end) {
            ASSERT_LT(first, end);
            ++bands;
            for (int y = first; y < end; ++y)
                ++seen[static_cast<size_t>(y)];
        });
        for (int y = 0; y < c.rows; ++y)
            ASSERT_EQ(seen[static_cast<size_t>(y)].load(), 1) << "row " << y;
        if (c.bytes == 0)
            EXPECT_EQ(bands.load(), 1) << "a small pass stays one band";
    }
    ForRowBands(0, size_t(64) << 20, [](int, int) { FAIL() << "no rows, no band"; });
}

TEST(RowBands, AnExceptionOfABandReachesTheCallerAfterAllBandsRan)
{
    std::atomic<int> rows{0};
    EXPECT_THROW(ForRowBands(4000, size_t(64) << 20,
                             [&](int first, int end) {
                                 rows += end - first;
                                 if (end == 4000)
                                     throw std::runtime_error("last band");
                             }),
                 std::runtime_error);
    EXPECT_EQ(rows.load(), 4000) << "every band ran";
}

} // namespace
