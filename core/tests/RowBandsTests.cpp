/*
 * Checks how ForRowBands splits a pass over rows into bands that may run on several threads. The
 * callbacks count rows and bands in atomics, because they can run at the same time. Passes of 64
 * MB are used where a split is wanted, and the thread start hook injects failures into it.
 */
#include "core/RowBands.h"
#include "core/ThreadStart.h"
#include "platform/os/UsableCpus.h"
#include "testdata/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <system_error>
#include <thread>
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
            // Inside the lambda ASSERT_LT leaves only this band, not the test; the row counts
            // below then show the gap.
            ASSERT_LT(first, end);
            ++bands;
            for (int y = first; y < end; ++y)
                ++seen[static_cast<size_t>(y)];
        });
        for (int y = 0; y < c.rows; ++y)
            ASSERT_EQ(seen[static_cast<size_t>(y)].load(), 1) << "row " << y;
        if (c.bytes == 0) {
            EXPECT_EQ(bands.load(), 1) << "a small pass stays one band";
        }
    }
    ForRowBands(0, size_t(64) << 20, [](int, int) { FAIL() << "no rows, no band"; });
}

TEST(RowBands, AnExceptionOfABandReachesTheCallerAfterAllBandsRan)
{
    std::atomic<int> rows{0};
    EXPECT_THROW(ForRowBands(4000, size_t(64) << 20,
                             [&](int first, int end) {
                                 // Counted before the throw, so the failing band's rows are part
                                 // of the 4000 too.
                                 rows += end - first;
                                 // Bands are consecutive, so only the last one ends at the row
                                 // count, and exactly one band throws.
                                 if (end == 4000)
                                     throw std::runtime_error("last band");
                             }),
                 std::runtime_error);
    EXPECT_EQ(rows.load(), 4000) << "every band ran";
}

// A thread that cannot be started for want of resources leaves its band to the caller; one that fails
// for want of memory fails the pass, after the bands started have ended.
TEST(RowBands, AFailedThreadStartEndsInTheCallerNotInTerminate)
{
    if (os::UsableCpus() < 3)
        GTEST_SKIP() << "needs three cores for two thread starts";
    struct Case {
        const char* name;
        std::function<void()> fault;
        bool fails;
    };
    const Case cases[] = {
        {"no resources", [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); }, false},
        {"no memory", [] { throw std::bad_alloc(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> starts{0}, rows{0};
        // The hook runs at each thread start. The first start succeeds and the second fails, so
        // one band is already under way when the fault strikes.
        SetThreadStartFault([&] {
            if (++starts == 2)
                c.fault();
        });
        const auto pass = [&] { ForRowBands(4000, size_t(64) << 20, [&](int first, int end) { rows += end - first; }); };
        if (c.fails) {
            EXPECT_THROW(pass(), std::bad_alloc);
            // The pass gives up the bands it could not start, so some rows are never counted.
            EXPECT_LT(rows.load(), 4000);
        } else {
            EXPECT_NO_THROW(pass());
            EXPECT_EQ(rows.load(), 4000);
        }
        // The hook holds references to starts and c, which end with this iteration. It must be
        // cleared before then, or a later thread start would call into dead variables.
        SetThreadStartFault(nullptr);
    }
}

// A pass is split among the CPUs this process may use, not the machine's.
TEST(RowBands, APassRunsOnTheCpusOfTheAffinityMask)
{
    if (os::UsableCpus() < 2)
        GTEST_SKIP() << "this process may use one CPU only";
    const int bands = testsupport::RunOnCpus(2, [] {
        std::atomic<int> count{0};
        ForRowBands(4000, size_t(64) << 20, [&](int, int) { ++count; });
        return count.load();
    });
    EXPECT_EQ(bands, 2);
}

} // namespace
