#include "platform/automation/Dispatch.h"

#include "platform/automation/MessageFilter.h"
#include "platform/automation/Transport.h"
#include "platform/os/Clock.h"

namespace automation {

namespace {

ObjectPtr Target(const Variant& object)
{
    ObjectPtr target;
    try {
        target = object.toObject();
    } catch (const VariantError&) {
    }
    if (!target)
        throw Error(E_POINTER, QStringLiteral("The value holds no automation object"));
    return target;
}

} // namespace

Variant Invoke(const ObjectPtr& object, const QString& member, InvokeKind kind, Args args)
{
    if (!object)
        throw Error(E_POINTER, QStringLiteral("The value holds no automation object"));
    os::Clock& clock = os::CurrentClock();
    const int64_t start = clock.TickMs();
    // The filter that retried the call hears when it ends, however it ends.
    struct RetryEnd {
        std::shared_ptr<MessageFilter> filter;
        ~RetryEnd()
        {
            if (filter)
                filter->RetriesEnded();
        }
    } retried;
    for (;;) {
        try {
            // The callee works on slots of its own, so that a failed call leaves the caller's values as they were.
            Args attempt;
            attempt.reserve(args.size());
            for (const Variant& a : args)
                attempt.push_back(a.isByRef() ? Variant::Ref(a.deref()) : a);
            Variant result = object->Invoke(member, kind, attempt);
            for (size_t i = 0; i < args.size(); ++i)
                if (args[i].isByRef())
                    args[i].assign(attempt[i].deref());
            if (const auto filter = CurrentMessageFilter())
                filter->CallServed();
            return result;
        } catch (const CallRejected& rejected) {
            const auto filter = CurrentMessageFilter();
            const int64_t wait = filter ? filter->RetryRejectedCall(clock.TickMs() - start, rejected.rejectType()) : -1;
            if (filter)
                retried.filter = filter;
            if (wait < 0)
                throw Error(RPC_E_CALL_REJECTED, QStringLiteral("Call was rejected by callee: ") + member);
            Transport::Instance().ServeIncomingFor(wait);
        }
    }
}

Variant Get(const Variant& object, const QString& member, Args args)
{
    return Invoke(Target(object), member, InvokeKind::Get, std::move(args));
}

void Put(const Variant& object, const QString& member, const Variant& value, Args args)
{
    args.push_back(value.deref());
    Invoke(Target(object), member, InvokeKind::Put, std::move(args));
}

Variant Call(const Variant& object, const QString& member, Args args)
{
    return Invoke(Target(object), member, InvokeKind::Call, std::move(args));
}

} // namespace automation
