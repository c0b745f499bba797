/*
 * Maps member names to ids and back through one process-wide table, and gives library objects
 * their default behaviour. Lookups fold case and take the table's lock. An object that overrides
 * neither Invoke nor Put ends in NoMember, which turns the id back into a name for the error.
 */
#include "cadsim/basic/Object.h"

#include <QHash>
#include <mutex>

namespace cadsim::basic {

namespace {

struct Names {
    std::mutex lock;
    // Each id is its key's index in names, so both containers must grow together under the lock.
    QHash<QString, int> ids;
    std::vector<QString> names;
};

Names& Table()
{
    static Names table;
    return table;
}

} // namespace

int InternMember(const QString& name)
{
    Names& t = Table();
    const QString key = name.toLower();
    std::lock_guard<std::mutex> guard(t.lock);
    const auto it = t.ids.constFind(key);
    if (it != t.ids.constEnd())
        return *it;
    const int id = static_cast<int>(t.names.size());
    t.names.push_back(key);
    t.ids.insert(key, id);
    return id;
}

QString MemberName(int id)
{
    Names& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    // The name is copied out under the lock, because a later push_back may move the strings. An
    // unknown id gives an empty string.
    return id >= 0 && static_cast<size_t>(id) < t.names.size() ? t.names[static_cast<size_t>(id)] : QString();
}

void Store(Arg& arg, const Value& v)
{
    if (!arg.ref)
        return;
    if (v.kind == Value::Kind::Array || !arg.refType || arg.ref->kind == Value::Kind::Array)
        *arg.ref = v; // an array variable's type is that of its elements
    else
        *arg.ref = Convert(v, *arg.refType);
}

Value Object::Invoke(int member, Args&)
{
    NoMember(member);
}

void Object::Put(int member, const Value&)
{
    NoMember(member);
}

void Object::NoMember(int member) const
{
    throw RuntimeError(QStringLiteral("%1 has no member %2").arg(ClassName(), MemberName(member)));
}

void NeedArgs(const Args& args, size_t min, size_t max, const char* member)
{
    if (args.size() < min || args.size() > max)
        throw RuntimeError(QStringLiteral("wrong number of arguments to %1").arg(QLatin1String(member)));
}

} // namespace cadsim::basic
