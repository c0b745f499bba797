// The calling path of late-bound calls: by-reference arguments copied in and out, rejected calls
// handed to the message filter, the short forms Get, Put and Call, and member paths.
#pragma once

#include "platform/automation/Object.h"

#include <functional>
#include <utility>
#include <vector>

namespace automation {

// Calls a member. A by-reference argument's slot is copied in before the call and receives the callee's
// value after a successful call, whether the object lives in this process or another. A rejected call is
// offered to the thread's message filter, which has it retried after a delay (serving only incoming calls
// meanwhile) or failed with RPC_E_CALL_REJECTED. There is no time limit.
Variant Invoke(const ObjectPtr& object, const QString& member, InvokeKind kind, Args args = {});

// The same on a variant that holds an object; E_POINTER when it holds none.
Variant Get(const Variant& object, const QString& member, Args args = {});
void Put(const Variant& object, const QString& member, const Variant& value, Args args = {});
Variant Call(const Variant& object, const QString& member, Args args = {});

// The object a variant holds; throws E_POINTER when it holds none.
ObjectPtr ObjectIn(const Variant& value);

// One member of a path, called on what the step before answered, or on an object named for it.
struct PathStep {
    QString member;
    InvokeKind kind = InvokeKind::Call;
    Args args; // a Put's new value last
    Variant on; // empty: the step before's result (the path's object for the first step)
    // (argument, step): that argument is what that earlier step answered.
    std::vector<std::pair<quint32, quint32>> earlier;

    static PathStep Get(QString member, Args args = {}) { return {std::move(member), InvokeKind::Get, std::move(args), {}, {}}; }
    static PathStep Call(QString member, Args args = {}) { return {std::move(member), InvokeKind::Call, std::move(args), {}, {}}; }
    static PathStep Put(QString member, const Variant& value) { return {std::move(member), InvokeKind::Put, {value.deref()}, {}, {}}; }
    PathStep On(const Variant& object) &&
    {
        on = object;
        return std::move(*this);
    }
    PathStep WithResultOf(quint32 step, quint32 argument) &&
    {
        earlier.emplace_back(argument, step);
        return std::move(*this);
    }
};

constexpr size_t kMaxPathSteps = 16;

// A member path's error: the error itself, with the step that raised it, or that had not run when the
// error came otherwise (a lost connection, a rejection given up, a path that is no path).
class PathError : public Error {
public:
    PathError(const Error& error, size_t step) : Error(error), step_(step) {}
    size_t step() const { return step_; }

private:
    size_t step_;
};

// Runs the steps in turn from `first`, each through `invoke(target, step)`, its target and earlier results
// taken as the step says; `at` follows the step running and `target` its object, for the caller's errors.
// Every result is kept in `results`. Throws E_POINTER when a step's target is no object.
Variant RunPathSteps(const ObjectPtr& first, std::vector<PathStep>& steps, std::vector<Variant>& results, size_t& at,
                     ObjectPtr& target, const std::function<Variant(const ObjectPtr&, PathStep&)>& invoke);

// Calls the members in turn, each on the object the one before answered ("ActiveDocument.ModelSpace.
// AddLine(a, b)") or on the object named for it, an argument perhaps what an earlier step answered
// ("CreateElement(..)", then "ActiveModel.Add(that element)"), and answers the last one's result. The CAD
// receives the same calls as from Invoke one by one, but a path on an object of another process travels as
// one request: the objects in between stay in that process. The first failing step ends the path with its
// own error as a PathError (E_POINTER when the step before answered no object); a rejected step is retried
// as Invoke retries, from that step on.
// Only the last step takes by-reference arguments; an empty path, a longer one than kMaxPathSteps, a
// by-reference argument of an earlier step or an earlier result that is no earlier step's is E_INVALIDARG.
Variant InvokePath(const ObjectPtr& object, std::vector<PathStep> steps);
Variant InvokePath(const Variant& object, std::vector<PathStep> steps);

// The two-step path of a member of a member: `last` on what the property `via` of `object` answers
// ("ActiveDocument.SendCommand(text)").
inline Variant InvokeThrough(const Variant& object, QString via, PathStep last)
{
    return InvokePath(object, {PathStep::Get(std::move(via)), std::move(last)});
}

} // namespace automation
