/*
 * Keeps a message filter for each thread and works out the default wait for an overdue reply.
 */
#include "platform/automation/MessageFilter.h"

#include <utility>

namespace automation {

namespace {
thread_local std::shared_ptr<MessageFilter> registered;
}

int64_t WaitWithinReplyLimit(int64_t elapsedMs)
{
    // 45000 ms elapsed leaves 15000; from 60000 on the answer is -1, which gives the call up.
    return elapsedMs < kReplyLimitMs ? kReplyLimitMs - elapsedMs : -1;
}

std::shared_ptr<MessageFilter> RegisterMessageFilter(std::shared_ptr<MessageFilter> filter)
{
    return std::exchange(registered, std::move(filter));
}

std::shared_ptr<MessageFilter> CurrentMessageFilter()
{
    return registered;
}

} // namespace automation
