#include "core/PagesAhead.h"
#include "platform/os/UsableCpus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

uint8_t Pattern(size_t i) { return uint8_t(i * 131 + (i >> 12)); }

// Pages of the block that are not mapped yet.
size_t PagesNotMapped(const uint8_t* begin, size_t bytes)
{
    const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(begin) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(begin) + bytes + page - 1) / page * page;
    std::vector<unsigned char> resident((end - first) / page);
    if (::mincore(reinterpret_cast<void*>(first), end - first, resident.data()) != 0)
        return resident.size();
    size_t missing = 0;
    for (const unsigned char r : resident)
        missing += (r & 1) == 0;
    return missing;
}

// While a writer fills the half of a fresh block it reaches first, from its end, the pages are mapped from that
// end on another thread: every page of the block is mapped, the bytes written before and meanwhile are kept and
// the rest stays zero.
TEST(PagesAhead, MapsTheWholeBlockAndKeepsEveryByte)
{
    if (os::UsableCpus() < 2)
        GTEST_SKIP() << "this process may use one CPU only: nothing is mapped ahead";
    constexpr size_t kBytes = size_t(24) << 20, kWritten = kBytes / 2, kEarly = 4096;
    for (const bool downward : {true, false}) {
        SCOPED_TRACE(downward ? "downward" : "upward");
        auto* block = static_cast<uint8_t*>(std::calloc(kBytes, 1));
        ASSERT_NE(block, nullptr);
        const auto index = [&](size_t n) { return downward ? kBytes - 1 - n : n; }; // the writer's n-th byte
        for (size_t n = 0; n < kEarly; ++n) // written before the pages are mapped ahead
            block[index(n)] = Pattern(index(n));
        bool mapped = false;
        {
            TPagesAhead ahead(block, kBytes, downward);
            std::thread writer([&] {
                for (size_t n = kEarly; n < kWritten; ++n)
                    block[index(n)] = Pattern(index(n));
            });
            writer.join();
            mapped = ahead.Finish();
        }
        if (!mapped) {
            std::free(block);
            GTEST_SKIP() << "the system maps no pages ahead";
        }
        EXPECT_EQ(PagesNotMapped(block, kBytes), 0u);
        size_t wrong = 0;
        for (size_t n = 0; n < kBytes; ++n)
            wrong += block[index(n)] != (n < kWritten ? Pattern(index(n)) : 0);
        EXPECT_EQ(wrong, 0u);
        std::free(block);
    }
}

} // namespace
