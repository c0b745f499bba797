#include "cadsim/objects/SimObject.h"

namespace cadsim {

using namespace automation;

namespace {

const char* KindText(InvokeKind kind)
{
    switch (kind) {
    case InvokeKind::Get: return "get";
    case InvokeKind::Put: return "put";
    case InvokeKind::Call: return "call";
    }
    return "?";
}

Error Disconnected()
{
    return Error(RPC_E_DISCONNECTED, QStringLiteral("The object invoked has disconnected from its clients"));
}

} // namespace

QString ObjectName(const Variant& value)
{
    const ObjectPtr object = value.deref().toObject();
    if (const auto* sim = dynamic_cast<const SimObject*>(object.get()))
        return sim->path();
    return {};
}

SimObject::SimObject(std::shared_ptr<SimState> state, QString kind, QString path, const MemberTable* classMembers)
    : DispatchObject(state->profile.appName, classMembers), state_(std::move(state)), kind_(std::move(kind)), path_(std::move(path))
{
}

void SimObject::Fail(const QString& text, HResult hr)
{
    throw Error(hr, text);
}

bool SimObject::Listed(const QStringList& names, const QString& member) const
{
    for (const QString& n : names)
        if (n.compare(member, Qt::CaseInsensitive) == 0 ||
            n.compare(kind_ + QLatin1Char('.') + member, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

Variant SimObject::Invoke(const QString& member, InvokeKind kind, Args& args)
{
    SimState& s = *state_;
    if (s.dead)
        throw Disconnected();
    if (const std::optional<uint32_t> type = s.faults.Rejects(member))
        throw CallRejected(*type);
    auto line = [&](const QString& answer) {
        QString text = QLatin1String("call ") + path_ + QLatin1Char('.') + member + QLatin1Char(' ') +
                       QLatin1String(KindText(kind)) + QLatin1Char('(');
        for (size_t i = 0; i < args.size(); ++i) {
            if (i > 0)
                text += QLatin1String(", ");
            if (args[i].isByRef())
                text += QLatin1Char('&');
            text += FormatValue(args[i], ObjectName);
        }
        s.journal.Add(text + QLatin1String(") -> ") + answer);
    };
    if (s.faults.ShouldDie(member)) {
        if (s.die)
            s.die(path_ + QLatin1Char('.') + member);
        s.dead = true;
        throw Disconnected();
    }
    try {
        if (Listed(s.profile.missingMembers, member))
            throw Error(DISP_E_UNKNOWNNAME, QStringLiteral("Unknown name: ") + member);
        std::optional<int32_t> raised = s.faults.Raises(member);
        if (!raised)
            for (auto it = s.profile.raisingMembers.cbegin(); it != s.profile.raisingMembers.cend(); ++it)
                if (Listed({it.key()}, member))
                    raised = it.value();
        if (raised)
            throw Error(*raised, QStringLiteral("%1 failed").arg(member));
        Variant result = DispatchObject::Invoke(member, kind, args);
        line(FormatValue(result, ObjectName));
        return result;
    } catch (Error& e) {
        if (e.source().isEmpty())
            e.setSource(source());
        line(QStringLiteral("error ") + HResultText(e.hr()));
        throw;
    }
}

} // namespace cadsim
