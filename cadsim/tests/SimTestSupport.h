// Helpers of the simulator's tests.
#pragma once

#include "cadsim/Simulator.h"
#include "platform/automation/HResult.h"
#include "platform/automation/MessageFilter.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

namespace simtest {

inline cadsim::Profile ProfileNamed(const QString& name)
{
    QString why;
    std::optional<cadsim::Profile> p = cadsim::ReadProfile(QDir(cadsim::ProfilesDir()).filePath(name + ".ini"), &why);
    if (!p)
        ADD_FAILURE() << why.toStdString();
    return p.value_or(cadsim::Profile{});
}

// The HRESULT a call fails with, S_OK when it does not fail.
inline automation::HResult CodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const automation::Error& e) {
        return e.hr();
    }
    return automation::S_OK;
}

// The link's filter: "retry later" is retried every 99 ms until the limit, anything else fails at once.
class RetryFilter : public automation::MessageFilter {
public:
    explicit RetryFilter(int64_t limitMs = -1) : limitMs_(limitMs) {}
    uint32_t HandleInComingCall(uint32_t, int64_t) override { return automation::SERVERCALL_ISHANDLED; }
    int64_t RetryRejectedCall(int64_t elapsedMs, uint32_t type) override
    {
        ++rejections;
        if (type != automation::SERVERCALL_RETRYLATER || (limitMs_ >= 0 && elapsedMs >= limitMs_))
            return -1;
        return 99;
    }
    int rejections = 0;

private:
    int64_t limitMs_;
};

struct FilterGuard {
    explicit FilterGuard(std::shared_ptr<automation::MessageFilter> f) : previous(automation::RegisterMessageFilter(std::move(f))) {}
    ~FilterGuard() { automation::RegisterMessageFilter(previous); }
    std::shared_ptr<automation::MessageFilter> previous;
};

} // namespace simtest
