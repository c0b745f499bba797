#include "core/PagesAhead.h"

#include "core/ThreadStart.h"
#include "platform/os/UsableCpus.h"

#include <algorithm>
#include <exception>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Below this the writer's own faults cost less than a thread; each step maps this much.
constexpr size_t kMinBytes = size_t(4) << 20;
constexpr size_t kStepBytes = size_t(1) << 20;

} // namespace

TPagesAhead::TPagesAhead(uint8_t* begin, size_t bytes, bool downward)
{
#ifdef MADV_POPULATE_WRITE
    if (!begin || bytes < kMinBytes || os::UsableCpus() < 2)
        return;
    try {
        thread_ = StartThread([this, begin, bytes, downward] { Run(begin, bytes, downward); });
    } catch (const std::exception&) {
        // no thread: the writer maps the pages itself
    }
#else
    (void)begin;
    (void)bytes;
    (void)downward;
#endif
}

TPagesAhead::~TPagesAhead()
{
    stop_ = true;
    Finish();
}

bool TPagesAhead::Finish()
{
    if (thread_.joinable())
        thread_.join();
    return whole_;
}

void TPagesAhead::Run(uint8_t* begin, size_t bytes, bool downward)
{
#ifdef MADV_POPULATE_WRITE
    // Whole pages that hold the block: a page shared with a neighbour is mapped as it is, its bytes kept.
    const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(begin) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(begin) + bytes + page - 1) / page * page;
    const uintptr_t step = std::max<uintptr_t>(kStepBytes / page * page, page);
    for (uintptr_t done = 0; done < end - first; done += step) {
        if (stop_.load(std::memory_order_relaxed))
            return;
        const uintptr_t size = std::min(step, end - first - done);
        const uintptr_t at = downward ? end - done - size : first + done;
        if (::madvise(reinterpret_cast<void*>(at), size, MADV_POPULATE_WRITE) != 0)
            return; // an older system, or no memory: the writer's faults map the rest
    }
    whole_ = true;
#else
    (void)begin;
    (void)bytes;
    (void)downward;
#endif
}
