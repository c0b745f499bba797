// The message-filter hook of the calling path: what happens to a call that the callee rejected,
// and whether calls coming in are served.
#pragma once

#include <cstdint>
#include <memory>

namespace automation {

constexpr uint32_t CALLTYPE_TOPLEVEL = 1; // the process waits for no call of its own
constexpr uint32_t CALLTYPE_NESTED = 2;   // it arrives while this thread waits for an outgoing call

// How long a call waits for its answer where no filter says otherwise; the wait's answer for a call
// without an answer for elapsedMs (as MessageFilter::ReplyOverdue).
constexpr int64_t kReplyLimitMs = 60 * 1000;
int64_t WaitWithinReplyLimit(int64_t elapsedMs);

class MessageFilter {
public:
    virtual ~MessageFilter() = default;
    // A call from another process is about to be served: SERVERCALL_ISHANDLED serves it,
    // SERVERCALL_REJECTED or SERVERCALL_RETRYLATER answer the caller with that reject type.
    virtual uint32_t HandleInComingCall(uint32_t callType, int64_t tickMs) = 0;
    // The callee rejected an outgoing call: answer the milliseconds to wait before calling again,
    // or a negative number to fail the call. elapsedMs counts from the first attempt.
    virtual int64_t RetryRejectedCall(int64_t elapsedMs, uint32_t rejectType) = 0;
    // An outgoing call has had no answer for elapsedMs: answer the milliseconds to wait before asking
    // again, or a negative number to give the call up (it fails with RPC_E_TIMEOUT). Without a filter
    // a call is given up after kReplyLimitMs.
    virtual int64_t ReplyOverdue(int64_t elapsedMs) { return WaitWithinReplyLimit(elapsedMs); }
    // A call that was retried, or asked about as overdue, has ended, served or failed.
    virtual void RetriesEnded() {}
    // The callee served a call.
    virtual void CallServed() {}
};

// Registers the filter of the calling thread and answers the one it replaces; nullptr registers none.
// Without a filter a rejected call fails at once.
std::shared_ptr<MessageFilter> RegisterMessageFilter(std::shared_ptr<MessageFilter> filter);
std::shared_ptr<MessageFilter> CurrentMessageFilter();

} // namespace automation
