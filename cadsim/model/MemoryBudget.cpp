#include "cadsim/model/MemoryBudget.h"

#include <cstdio>
#include <unistd.h>

namespace cadsim {

namespace {

constexpr int64_t kCheckEvery = 16384;

} // namespace

int64_t ResidentBytes()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long long size = 0, resident = 0;
    const int read = std::fscanf(f, "%lld %lld", &size, &resident);
    std::fclose(f);
    return read == 2 ? resident * ::sysconf(_SC_PAGESIZE) : 0;
}

void MemoryBudget::Start()
{
    base_ = ResidentBytes();
    work_ = 0;
}

bool MemoryBudget::Exceeded(int64_t work)
{
    work_ += work;
    if (work_ < kCheckEvery)
        return false;
    work_ = 0;
    const int64_t now = ResidentBytes();
    return now > 0 && now - base_ > limit_;
}

} // namespace cadsim
