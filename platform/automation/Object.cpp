/*
 * Turns a call by member name into a handler call, and what a handler throws into errors that
 * carry a code and a source. Invoke wraps InvokeMember, which searches the object's own table,
 * then its class's, and checks the arguments before running a getter or setter. The registration
 * methods wrap handlers that take no object into the table's form, so both tables are called
 * alike.
 */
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
    // The unsigned cast keeps a failure code from printing with a minus sign; S_FALSE gives
    // "0x00000001". Only the digits are put in upper case, not the "0x".
    return QStringLiteral("0x") + QString::number(static_cast<uint32_t>(hr), 16).rightJustified(8, QLatin1Char('0')).toUpper();
}

namespace {

char16_t Folded(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u >= 'A' && u <= 'Z' ? char16_t(u + ('a' - 'A')) : u;
    return QChar::toCaseFolded(u);
}

} // namespace

size_t NoCaseHash::operator()(const QString& name) const noexcept
{
    size_t h = 14695981039346656037ull;
    // Each character is folded before it is mixed in, so "Value" and "VALUE" hash alike; otherwise
    // NoCaseEqual would never get to compare them.
    for (const QChar c : name)
        h = (h ^ Folded(c)) * 1099511628211ull;
    return h;
}

bool NoCaseEqual::operator()(const QString& a, const QString& b) const noexcept
{
    // Callers mostly spell a member as it was declared; that costs a fraction of the folded compare.
    return a.size() == b.size() && (a == b || a.compare(b, Qt::CaseInsensitive) == 0);
}

const MemberTable::Member* MemberTable::Find(const QString& name) const
{
    const auto it = members_.find(name);
    return it == members_.end() ? nullptr : &it->second;
}

DispatchObject::DispatchObject(QString source, const MemberTable* classMembers)
    : source_(std::move(source)), class_(classMembers)
{
}

void DispatchObject::Method(const QString& name, int argCount, Handler call)
{
    // The empty setter makes a Put on a method fail with DISP_E_MEMBERNOTFOUND.
    own_.Add(name, {argCount, [call = std::move(call)](Object&, Args& a) { return call(a); }, {}});
}

void DispatchObject::Property(const QString& name, std::function<Variant()> get,
                              std::function<void(const Variant&)> put)
{
    MemberTable::Setter setter;
    // An absent setter must stay empty: InvokeMember tests for it, and a lambda around an empty
    // function would pass that test.
    if (put)
        setter = [put = std::move(put)](Object&, Args&, const Variant& value) { put(value); };
    own_.Add(name, {0, [get = std::move(get)](Object&, Args&) { return get(); }, std::move(setter)});
}

void DispatchObject::IndexedProperty(const QString& name, int argCount, Handler get, Setter put)
{
    MemberTable::Setter setter;
    if (put)
        setter = [put = std::move(put)](Object&, Args& a, const Variant& value) { put(a, value); };
    own_.Add(name, {argCount, [get = std::move(get)](Object&, Args& a) { return get(a); }, std::move(setter)});
}

Variant DispatchObject::Invoke(const QString& member, InvokeKind kind, Args& args)
{
    try {
        return InvokeMember(member, kind, args);
    } catch (Error& e) {
        // A source already set is kept, so an error passed on from another object still names that
        // one.
        if (e.source().isEmpty())
            e.setSource(source_);
        throw;
    } catch (const CallRejected&) {
        // CallRejected is also a std::exception; without this clause the last one would turn it
        // into E_UNEXPECTED and the message filter would never be asked.
        throw;
    } catch (const VariantError& e) {
        throw Error(DISP_E_TYPEMISMATCH, QString::fromStdString(e.what()), source_);
    } catch (const std::exception& e) {
        throw Error(E_UNEXPECTED, QString::fromStdString(e.what()), source_);
    }
}

Variant DispatchObject::InvokeMember(const QString& member, InvokeKind kind, Args& args)
{
    const MemberTable::Member* found = own_.Find(member);
    if (!found && class_)
        found = class_->Find(member);
    if (!found)
        throw Error(DISP_E_UNKNOWNNAME, QStringLiteral("Unknown name: ") + member);
    const MemberTable::Member& m = *found;
    // A Put's last argument is the new value and does not count: {3, "x"} gives one index. The
    // test for empty keeps the unsigned size from wrapping below zero.
    const size_t given = kind == InvokeKind::Put ? args.size() - (args.empty() ? 0 : 1) : args.size();
    if (kind == InvokeKind::Put && (!m.put || args.empty()))
        throw Error(DISP_E_MEMBERNOTFOUND, QStringLiteral("Member cannot be set: ") + member);
    if (m.argCount != AnyCount && given != static_cast<size_t>(m.argCount))
        throw Error(DISP_E_BADPARAMCOUNT, QStringLiteral("Invalid number of parameters: ") + member);
    if (kind == InvokeKind::Put) {
        const Variant value = args.back().deref();
        // The setter gets a vector of its own without the value, here {3}, while a getter below
        // works on the caller's args.
        Args index(args.begin(), args.end() - 1);
        m.put(*this, index, value);
        return {};
    }
    return m.get(*this, args);
}

} // namespace automation
