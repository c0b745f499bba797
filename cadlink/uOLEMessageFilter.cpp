#include "cadlink/uOLEMessageFilter.h"

#include "platform/automation/HResult.h"
#include "platform/os/DebugLog.h"

#include <memory>

uint32_t IOleMessageFilter::HandleInComingCall(uint32_t, int64_t)
{
    return automation::SERVERCALL_ISHANDLED;
}

int64_t IOleMessageFilter::RetryRejectedCall(int64_t elapsedMs, uint32_t rejectType)
{
    if (rejectType != automation::SERVERCALL_RETRYLATER)
        return -1;
    if (elapsedMs >= kRetryLimitMs) {
        DebugLog(QStringLiteral("CAD busy for %1 ms: the call is cancelled").arg(elapsedMs));
        return -1;
    }
    return kRetryDelayMs;
}

uint32_t IOleMessageFilter::MessagePending(uint32_t, int64_t)
{
    return PENDINGMSG_WAITDEFPROCESS;
}

void IOleMessageFilter::RegisterFilter()
{
    automation::RegisterMessageFilter(std::make_shared<IOleMessageFilter>());
}

void IOleMessageFilter::RevokeFilter()
{
    automation::RegisterMessageFilter(nullptr);
}
