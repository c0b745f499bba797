// Bitmaps freed beside their owner's work: all of them gone once Finish returns; on one CPU, or when no
// thread starts, gone before Take returns.
#include "core/BitmapsFreedBeside.h"
#include "core/ThreadStart.h"
#include "testdata/support/ChildProcess.h"
#include "testdata/support/HeapMeter.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

constexpr int kSide = 1024; // 1 MB a bitmap of 8 bits

// Three separate bitmaps, whose pixels alone take 3 * 1024 * 1024 = 3145728 bytes, the amount the
// test looks for on the heap.
std::vector<std::unique_ptr<Bitmap>> ThreeBitmaps()
{
    std::vector<std::unique_ptr<Bitmap>> b;
    for (int i = 0; i < 3; ++i)
        b.push_back(std::make_unique<Bitmap>(kSide, kSide, 8));
    return b;
}

TEST(BitmapsFreedBeside, EveryBitmapIsFreedByFinishAndAtOnceWhereNoThreadHelps)
{
    if (!testsupport::HeapMeter::Start())
        GTEST_SKIP() << "the heap is counted by the sanitizer's allocator only";
    const struct {
        const char* name;
        // Two CPUs are the least that leave room for a thread beside the owner.
        int cpus;
        bool startFails;
        bool freedAtTake;   // gone before Take returns
    } cases[] = {
        {"one CPU", 1, false, true},
        {"no thread starts", 2, true, true},
        {"a thread of its own", 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda reports through its return value, which comes back as code, and the
        // expectation is checked out here.
        const int code = testsupport::RunOnCpus(c.cpus, [&] {
            // This case has two CPUs, so it is the failing start, not the CPU count, that makes
            // Take free the bitmaps itself.
            if (c.startFails)
                SetThreadStartFault([] { throw std::runtime_error("no thread"); });
            std::vector<std::unique_ptr<Bitmap>> bitmaps = ThreeBitmaps();
            // Measured after the bitmaps exist and before Take, so a drop below it is memory given
            // back.
            const int64_t held = testsupport::HeapMeter::Current();
            TBitmapsFreedBeside freed;
            freed.Take(std::move(bitmaps));
            const bool goneAtTake = testsupport::HeapMeter::Current() <= held - 3 * int64_t(kSide) * kSide;
            freed.Finish();
            const bool goneAtFinish = testsupport::HeapMeter::Current() <= held - 3 * int64_t(kSide) * kSide;
            // Holds for the three cases alike: after Finish nothing may be left.
            if (!goneAtFinish)
                return 1;
            // With a thread of its own the bitmaps may or may not be gone when Take returns,
            // depending on timing, so goneAtTake counts only where the case promises it.
            return c.freedAtTake && !goneAtTake ? 2 : 0;
        });
        if (code == 255)
            GTEST_SKIP() << "this process may not use " << c.cpus << " CPUs";
        EXPECT_EQ(code, 0) << "1: not all freed by Finish; 2: kept past Take";
    }
}

} // namespace
