#include "platform/automation/Object.h"

namespace automation {

Error::Error(HResult hr, const QString& text, const QString& source)
    : std::runtime_error((text + QStringLiteral(" (") + HResultText(hr) + QLatin1Char(')')).toStdString()),
      hr_(hr), text_(text), source_(source)
{
}

CallRejected::CallRejected(uint32_t rejectType)
    : std::runtime_error("call rejected by the callee, type " + std::to_string(rejectType)), type_(rejectType)
{
}

QString HResultText(HResult hr)
{
    return QStringLiteral("0x") + QString::number(static_cast<uint32_t>(hr), 16).rightJustified(8, QLatin1Char('0')).toUpper();
}

DispatchObject::DispatchObject(QString source) : source_(std::move(source)) {}

void DispatchObject::Method(const QString& name, int argCount, Handler call)
{
    members_.insert(name.toLower(), Member{argCount, std::move(call), {}});
}

void DispatchObject::Property(const QString& name, std::function<Variant()> get,
                              std::function<void(const Variant&)> put)
{
    Setter setter;
    if (put)
        setter = [put = std::move(put)](Args&, const Variant& value) { put(value); };
    members_.insert(name.toLower(), Member{0, [get = std::move(get)](Args&) { return get(); }, std::move(setter)});
}

void DispatchObject::IndexedProperty(const QString& name, int argCount, Handler get, Setter put)
{
    members_.insert(name.toLower(), Member{argCount, std::move(get), std::move(put)});
}

Variant DispatchObject::Invoke(const QString& member, InvokeKind kind, Args& args)
{
    try {
        return InvokeMember(member, kind, args);
    } catch (Error& e) {
        if (e.source().isEmpty())
            e.setSource(source_);
        throw;
    } catch (const CallRejected&) {
        throw;
    } catch (const VariantError& e) {
        throw Error(DISP_E_TYPEMISMATCH, QString::fromStdString(e.what()), source_);
    } catch (const std::exception& e) {
        throw Error(E_UNEXPECTED, QString::fromStdString(e.what()), source_);
    }
}

Variant DispatchObject::InvokeMember(const QString& member, InvokeKind kind, Args& args)
{
    const auto it = members_.constFind(member.toLower());
    if (it == members_.constEnd())
        throw Error(DISP_E_UNKNOWNNAME, QStringLiteral("Unknown name: ") + member);
    const Member& m = *it;
    const size_t given = kind == InvokeKind::Put ? args.size() - (args.empty() ? 0 : 1) : args.size();
    if (kind == InvokeKind::Put && (!m.put || args.empty()))
        throw Error(DISP_E_MEMBERNOTFOUND, QStringLiteral("Member cannot be set: ") + member);
    if (m.argCount != AnyCount && given != static_cast<size_t>(m.argCount))
        throw Error(DISP_E_BADPARAMCOUNT, QStringLiteral("Invalid number of parameters: ") + member);
    if (kind == InvokeKind::Put) {
        const Variant value = args.back().deref();
        Args index(args.begin(), args.end() - 1);
        m.put(index, value);
        return {};
    }
    return m.get(args);
}

} // namespace automation
