// Helpers of the automation tests.
#pragma once

#include "platform/automation/HResult.h"
#include "platform/automation/MessageFilter.h"

#include <functional>
#include <memory>

namespace automationtest {

// The HRESULT an automation call fails with, S_OK when it does not fail.
inline automation::HResult CodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const automation::Error& e) {
        return e.hr();
    }
    return automation::S_OK;
}

// The filter the CAD link registers: retry "busy" after 99 ms, cancel everything else.
class RetryBusyFilter : public automation::MessageFilter {
public:
    uint32_t HandleInComingCall(uint32_t, int64_t) override { return automation::SERVERCALL_ISHANDLED; }
    int64_t RetryRejectedCall(int64_t, uint32_t type) override
    {
        ++retries;
        return type == automation::SERVERCALL_RETRYLATER ? 99 : -1;
    }
    int retries = 0;
};

// Registers a filter (or none) for the guard's lifetime.
struct FilterGuard {
    explicit FilterGuard(std::shared_ptr<automation::MessageFilter> f) : previous(automation::RegisterMessageFilter(std::move(f))) {}
    ~FilterGuard() { automation::RegisterMessageFilter(previous); }
    std::shared_ptr<automation::MessageFilter> previous;
};

} // namespace automationtest
