/*
 * Wraps late-bound member calls so that an exception of any type ends as a log entry and a plain
 * "no value" answer. An engaged optional holding an empty Variant therefore still means the call
 * succeeded.
 */
#include "platform/automation/Try.h"

#include "platform/os/DebugLog.h"
#include "platform/os/LogCaught.h"

namespace automation {

namespace {

// Must run inside a catch block, since the failure is not passed in. Should building the text
// throw, the bare kind is logged instead, because an exception leaving a noexcept function ends
// the program.
void LogFailedMember(const char* kind, const QString& member) noexcept
{
    try {
        if (!DebugLogOn())
            return;
        LogCaught(QStringLiteral("Automation %1 %2").arg(QLatin1String(kind), member));
    } catch (const std::exception&) {
        LogCaught(kind);
    }
}

} // namespace

std::optional<Variant> TryGet(const Variant& object, const QString& member, Args args)
{
    try {
        return Get(object, member, std::move(args));
    } catch (...) {
        LogFailedMember("Get", member);
    }
    return std::nullopt;
}

std::optional<Variant> TryCall(const Variant& object, const QString& member, Args args)
{
    try {
        return Call(object, member, std::move(args));
    } catch (...) {
        LogFailedMember("Call", member);
    }
    return std::nullopt;
}

bool TryPut(const Variant& object, const QString& member, const Variant& value, Args args)
{
    try {
        Put(object, member, value, std::move(args));
        return true;
    } catch (...) {
        LogFailedMember("Put", member);
    }
    return false;
}

} // namespace automation
