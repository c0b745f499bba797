#include "cadsim/model/Faults.h"

#include "platform/os/Clock.h"

#include <algorithm>

namespace cadsim {

namespace {
int64_t Now()
{
    return os::CurrentClock().TickMs();
}
} // namespace

void Faults::AddBusy(const BusyFault& fault)
{
    Active a;
    a.fault = fault;
    a.startMs = Now();
    a.armed = fault.scope != BusyFault::Scope::AfterCommand;
    busy_.push_back(a);
}

void Faults::Free()
{
    for (Active& a : busy_) {
        a.freed = true;
        if (a.fault.scope == BusyFault::Scope::AfterCommand) {
            a.freed = false;
            a.armed = false;
        }
    }
}

bool Faults::Running(const Active& a, int64_t now)
{
    if (!a.armed || a.freed)
        return false;
    return a.fault.untilFreed || now < a.startMs + a.fault.durationMs;
}

std::optional<uint32_t> Faults::Rejects(const QString& member) const
{
    if (busy_.empty())
        return std::nullopt;
    const int64_t now = Now();
    for (const Active& a : busy_)
        if (Running(a, now) &&
            (a.fault.scope != BusyFault::Scope::Member || a.fault.member.compare(member, Qt::CaseInsensitive) == 0))
            return a.fault.rejectType;
    return std::nullopt;
}

std::optional<uint32_t> Faults::RejectsAll() const
{
    const int64_t now = Now();
    for (const Active& a : busy_)
        if (Running(a, now) && a.fault.scope != BusyFault::Scope::Member)
            return a.fault.rejectType;
    return std::nullopt;
}

void Faults::SetCmdActiveSequence(std::vector<int32_t> values)
{
    cmdActive_.assign(values.begin(), values.end());
}

std::optional<int32_t> Faults::NextCmdActive()
{
    if (!cmdActive_.empty()) {
        const int32_t v = cmdActive_.front();
        cmdActive_.pop_front();
        return v;
    }
    if (lastCommandMs_ && Now() < *lastCommandMs_ + cmdActiveAfterCommandMs_)
        return 1;
    return std::nullopt;
}

void Faults::NoteCommand()
{
    const int64_t now = Now();
    lastCommandMs_ = now;
    for (Active& a : busy_)
        if (a.fault.scope == BusyFault::Scope::AfterCommand) {
            a.armed = true;
            a.freed = false;
            a.startMs = now;
        }
}

void Faults::DieIn(const QString& member, int occurrence)
{
    dieIn_.insert(member.toLower(), std::max(occurrence, 1));
}

bool Faults::ShouldDie(const QString& member)
{
    if (dieIn_.isEmpty())
        return false;
    const auto it = dieIn_.find(member.toLower());
    if (it == dieIn_.end())
        return false;
    if (--*it > 0)
        return false;
    dieIn_.erase(it);
    return true;
}

std::optional<int64_t> Faults::TakeMacroDelay(const QString& macro)
{
    const auto it = delays_.find(macro.toLower());
    if (it == delays_.end())
        return std::nullopt;
    const int64_t ms = it->ms;
    if (it->runs > 0 && --it->runs == 0)
        delays_.erase(it);
    return ms;
}

std::optional<int32_t> Faults::Raises(const QString& member) const
{
    if (raising_.isEmpty())
        return std::nullopt;
    const auto it = raising_.constFind(member.toLower());
    if (it == raising_.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace cadsim
