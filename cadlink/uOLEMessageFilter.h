// The link's message filter, registered for the whole run: a call that the CAD rejects as busy
// ("retry later") is offered again every 99 ms, for at most 60 s, after which it fails with
// RPC_E_CALL_REJECTED; a call rejected outright fails at once; incoming calls are accepted.
// After a second of retries the wait window shows with its break button; a break cancels the call
// as the limit does, and every call the CAD rejects after it, until the CAD serves one.
// A call the CAD does not answer (its process stopped) waits the same way: after a second the wait
// window, until the CAD answers or the user breaks the wait; where no window can show (nobody to break
// it) the call is given up after the quiet time.
#pragma once

#include "cadlink/CadLinkUi.h"
#include "platform/automation/MessageFilter.h"

#include <cstdint>
#include <memory>

class IOleMessageFilter : public automation::MessageFilter {
public:
    static constexpr int64_t kRetryDelayMs = 99;
    static constexpr int64_t kRetryLimitMs = 60 * 1000;
    static constexpr int64_t kWaitWindowAfterMs = 1000;
    static constexpr uint32_t PENDINGMSG_WAITDEFPROCESS = 2;

    uint32_t HandleInComingCall(uint32_t callType, int64_t tickMs) override;
    ~IOleMessageFilter() override;
    int64_t RetryRejectedCall(int64_t elapsedMs, uint32_t rejectType) override;
    int64_t ReplyOverdue(int64_t elapsedMs) override;
    void RetriesEnded() override;
    void CallServed() override { broken_ = false; }
    // The wait window of the call being retried (null while none shows).
    TWaitFrm* WaitWindow() const;
    // Pending messages are left to the default processing.
    uint32_t MessagePending(uint32_t pendingType, int64_t tickMs);

    // Registers a new filter for the calling thread (the one before is released); RevokeFilter
    // registers none.
    static void RegisterFilter();
    static void RevokeFilter();

private:
    void ShowWaitWindow();
    void CloseWaitWindow();

    std::unique_ptr<CadBusyWindow> wait_;
    bool broken_ = false;
};
