#include "platform/automation/Dispatch.h"

#include "platform/automation/MessageFilter.h"
#include "platform/automation/Transport.h"
#include "platform/os/Clock.h"

namespace automation {

namespace {

Error NoObject()
{
    return Error(E_POINTER, QStringLiteral("The value holds no automation object"));
}

// Runs the attempt until it is served. A rejected attempt is offered to the thread's message filter, which
// has it made again after a delay (serving only incoming calls meanwhile) or failed with
// RPC_E_CALL_REJECTED, naming the member that `rejectedMember` answers then.
template <class Attempt, class Member>
Variant UntilServed(Attempt&& attempt, Member&& rejectedMember)
{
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
            Variant result = attempt();
            if (const auto filter = CurrentMessageFilter())
                filter->CallServed();
            return result;
        } catch (const CallRejected& rejected) {
            const auto filter = CurrentMessageFilter();
            const int64_t wait = filter ? filter->RetryRejectedCall(clock.TickMs() - start, rejected.rejectType()) : -1;
            if (filter)
                retried.filter = filter;
            if (wait < 0)
                throw Error(RPC_E_CALL_REJECTED, QStringLiteral("Call was rejected by callee: ") + rejectedMember());
            Transport::Instance().ServeIncomingFor(wait);
        }
    }
}

// The steps one by one through Invoke, each retried on its own.
Variant InTurn(const ObjectPtr& object, const std::vector<PathStep>& steps)
{
    Variant result;
    for (size_t i = 0; i < steps.size(); ++i) {
        try {
            result = Invoke(i == 0 ? object : ObjectIn(result), steps[i].member, steps[i].kind, steps[i].args);
        } catch (const Error& e) {
            throw PathError(e, i);
        }
    }
    return result;
}

void CheckPath(const std::vector<PathStep>& steps)
{
    if (steps.empty() || steps.size() > kMaxPathSteps)
        throw Error(E_INVALIDARG, QStringLiteral("A member path of %1 steps").arg(steps.size()));
    for (size_t i = 0; i + 1 < steps.size(); ++i)
        for (const Variant& a : steps[i].args)
            if (a.isByRef())
                throw Error(E_INVALIDARG, QStringLiteral("A by-reference argument before the last member of a path: ") + steps[i].member);
}

} // namespace

ObjectPtr ObjectIn(const Variant& value)
{
    ObjectPtr object;
    try {
        object = value.toObject();
    } catch (const VariantError&) {
    }
    if (!object)
        throw NoObject();
    return object;
}

Variant Invoke(const ObjectPtr& object, const QString& member, InvokeKind kind, Args args)
{
    if (!object)
        throw NoObject();
    return UntilServed(
        [&] {
            // The callee works on slots of its own, so that a failed call leaves the caller's values as they were.
            Args attempt;
            attempt.reserve(args.size());
            for (const Variant& a : args)
                attempt.push_back(a.isByRef() ? Variant::Ref(a.deref()) : a);
            Variant result = object->Invoke(member, kind, attempt);
            for (size_t i = 0; i < args.size(); ++i)
                if (args[i].isByRef())
                    args[i].assign(attempt[i].deref());
            return result;
        },
        [&] { return member; });
}

Variant InvokePath(const ObjectPtr& object, std::vector<PathStep> steps)
{
    size_t done = 0; // steps that ran before a rejected one
    try {
        if (!object)
            throw NoObject();
        CheckPath(steps);
        if (!IsRemote(object))
            return InTurn(object, steps);
        ObjectPtr target = object;
        return UntilServed(
            [&] {
                if (!IsRemote(target))
                    return InTurn(target, steps);
                try {
                    return InvokeRemotePath(target, steps);
                } catch (const PathRejected& rejected) {
                    // The rejected step is made again on the object it was called on.
                    target = rejected.target();
                    steps.erase(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(rejected.step()));
                    done += rejected.step();
                    throw;
                }
            },
            [&] { return steps.front().member; });
    } catch (const PathError& e) {
        throw PathError(e, done + e.step());
    } catch (const Error& e) {
        throw PathError(e, done);
    }
}

Variant InvokePath(const Variant& object, std::vector<PathStep> steps)
{
    return InvokePath(ObjectIn(object), std::move(steps));
}

Variant Get(const Variant& object, const QString& member, Args args)
{
    return Invoke(ObjectIn(object), member, InvokeKind::Get, std::move(args));
}

void Put(const Variant& object, const QString& member, const Variant& value, Args args)
{
    args.push_back(value.deref());
    Invoke(ObjectIn(object), member, InvokeKind::Put, std::move(args));
}

Variant Call(const Variant& object, const QString& member, Args args)
{
    return Invoke(ObjectIn(object), member, InvokeKind::Call, std::move(args));
}

} // namespace automation
