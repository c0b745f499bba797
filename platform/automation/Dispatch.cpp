#include "platform/automation/Dispatch.h"

#include "platform/automation/MessageFilter.h"
#include "platform/automation/Transport.h"
#include "platform/os/Clock.h"

#include <algorithm>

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
Variant InTurn(const ObjectPtr& object, std::vector<PathStep>& steps)
{
    std::vector<Variant> results;
    size_t at = 0;
    ObjectPtr target;
    try {
        return RunPathSteps(object, steps, results, at, target, [](const ObjectPtr& on, PathStep& step) {
            return Invoke(on, step.member, step.kind, step.args);
        });
    } catch (const Error& e) {
        throw PathError(e, at);
    }
}

void CheckPath(const std::vector<PathStep>& steps)
{
    if (steps.empty() || steps.size() > kMaxPathSteps)
        throw Error(E_INVALIDARG, QStringLiteral("A member path of %1 steps").arg(steps.size()));
    for (size_t i = 0; i < steps.size(); ++i) {
        for (const Variant& a : steps[i].args)
            if (a.isByRef() && i + 1 < steps.size())
                throw Error(E_INVALIDARG, QStringLiteral("A by-reference argument before the last member of a path: ") + steps[i].member);
        for (const auto& [argument, step] : steps[i].earlier)
            if (step >= i || argument >= steps[i].args.size())
                throw Error(E_INVALIDARG, QStringLiteral("No earlier result for argument %1 of %2").arg(argument).arg(steps[i].member));
    }
}

// The steps from a rejected one on, as a path of their own: the earlier results they take are the values
// the rejection handed back, and the indexes of the rest count from the rejected step.
void ResumeAt(std::vector<PathStep>& steps, const PathRejected& rejected)
{
    const size_t from = rejected.step();
    for (size_t i = from; i < steps.size(); ++i) {
        std::vector<std::pair<quint32, quint32>> later;
        for (const auto& [argument, step] : steps[i].earlier) {
            if (step >= from) {
                later.emplace_back(argument, quint32(step - from));
                continue;
            }
            const auto given = std::find_if(rejected.results().begin(), rejected.results().end(),
                                            [step = step](const auto& r) { return r.first == step; });
            if (given == rejected.results().end())
                throw Error(E_INVALIDARG, QStringLiteral("A rejected path answered without the result of step %1").arg(step));
            steps[i].args[argument] = given->second;
        }
        steps[i].earlier = std::move(later);
    }
    steps.erase(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(from));
}

} // namespace

Variant RunPathSteps(const ObjectPtr& first, std::vector<PathStep>& steps, std::vector<Variant>& results, size_t& at,
                     ObjectPtr& target, const std::function<Variant(const ObjectPtr&, PathStep&)>& invoke)
{
    results.clear();
    results.reserve(steps.size());
    if (steps.empty())
        return {};
    for (at = 0; at < steps.size(); ++at) {
        PathStep& step = steps[at];
        target = !step.on.isEmpty() ? ObjectIn(step.on) : at == 0 ? first : ObjectIn(results.back());
        for (const auto& [argument, earlier] : step.earlier)
            step.args[argument] = results[earlier];
        results.push_back(invoke(target, step));
    }
    return results.back();
}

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
                    ResumeAt(steps, rejected);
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
