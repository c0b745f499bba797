#include "core/RowBands.h"

#include "core/ThreadStart.h"
#include "platform/os/LogCaught.h"
#include "platform/os/UsableCpus.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Below this a pass costs less than starting threads for it.
constexpr size_t kBandedBytes = size_t(4) << 20;
// Rows no band is made smaller than, and the most bands of one pass.
constexpr int kMinBandRows = 32;
constexpr unsigned kMaxBands = 16;

} // namespace

void ForRowBands(int rows, size_t bytes, const std::function<void(int first, int end)>& band)
{
    if (rows <= 0)
        return;
    const unsigned cores = std::clamp(unsigned(os::UsableCpus()), 1u, kMaxBands);
    const int bands = bytes < kBandedBytes ? 1 : std::clamp(rows / kMinBandRows, 1, static_cast<int>(cores));
    if (bands == 1) {
        band(0, rows);
        return;
    }
    const auto first = [&](int k) { return static_cast<int>(static_cast<long long>(rows) * k / bands); };
    std::mutex lock;
    std::exception_ptr failure;
    const auto run = [&](int k) {
        try {
            band(first(k), first(k + 1));
        } catch (...) {
            LogCaught("ForRowBands");
            const std::lock_guard<std::mutex> hold(lock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(bands - 1));
    std::exception_ptr startFailure;
    int k = 1;
    try {
        for (; k < bands; ++k)
            threads.push_back(StartThread(run, k));
    } catch (const std::system_error&) {
        // no thread to spare: the rest run here
    } catch (...) {
        LogCaught("ForRowBands");
        startFailure = std::current_exception(); // out of memory: the pass fails once the started bands end
    }
    if (!startFailure) {
        for (int rest = k; rest < bands; ++rest)
            run(rest);
        run(0);
    }
    for (std::thread& t : threads)
        t.join();
    if (startFailure)
        std::rethrow_exception(startFailure);
    if (failure)
        std::rethrow_exception(failure);
}
