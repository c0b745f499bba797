// Objects called by member name, and the base class that makes writing one short.
#pragma once

#include "platform/os/Variant.h"
#include "platform/automation/HResult.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace automation {

enum class InvokeKind : uint8_t { Get = 1, Put = 2, Call = 3 };

using Args = std::vector<Variant>;

// The late-bound interface. Member names are compared without case by every implementation.
class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;
    // Get and Call pass the arguments; Put passes them with the new value last. A by-reference argument
    // is a slot the callee may write (Variant::assign). Throws Error, or CallRejected when busy.
    virtual Variant Invoke(const QString& member, InvokeKind kind, Args& args) = 0;
};

using ObjectPtr = std::shared_ptr<Object>;

// Member names hashed and compared without case, without copies.
struct NoCaseHash {
    size_t operator()(const QString& name) const noexcept;
};
struct NoCaseEqual {
    bool operator()(const QString& a, const QString& b) const noexcept;
};

// Members by name; each handler receives the object it is called on, so that one table serves every
// object of a class. A later member of the same name replaces the earlier one.
class MemberTable {
public:
    using Handler = std::function<Variant(Object& self, Args& args)>;
    using Setter = std::function<void(Object& self, Args& args, const Variant& value)>;
    struct Member {
        int argCount = 0;
        Handler get;
        Setter put;
    };

    void Add(const QString& name, Member member) { members_.insert_or_assign(name, std::move(member)); }
    const Member* Find(const QString& name) const;

private:
    std::unordered_map<QString, Member, NoCaseHash, NoCaseEqual> members_;
};

// Adds members with handlers of a class's own type to its table, which is built once:
//
//   static const automation::MemberTable& Members() {
//       static const automation::MemberTable table = [] {
//           automation::MemberTable t;
//           automation::ClassMembers<Counter>(t).Property("Value", [](Counter& c) { return Variant(c.value_); });
//           return t;
//       }();
//       return table;
//   }
//
// A base class's members go into the same table through a ClassMembers of the base.
template <class T>
class ClassMembers {
public:
    explicit ClassMembers(MemberTable& table) : table_(table) {}
    void Method(const QString& name, int argCount, std::function<Variant(T&, Args&)> call)
    {
        table_.Add(name, {argCount, [call = std::move(call)](Object& o, Args& a) { return call(static_cast<T&>(o), a); }, {}});
    }
    void Property(const QString& name, std::function<Variant(T&)> get, std::function<void(T&, const Variant&)> put = {})
    {
        MemberTable::Setter setter;
        if (put)
            setter = [put = std::move(put)](Object& o, Args&, const Variant& v) { put(static_cast<T&>(o), v); };
        table_.Add(name, {0, [get = std::move(get)](Object& o, Args&) { return get(static_cast<T&>(o)); }, std::move(setter)});
    }

private:
    MemberTable& table_;
};

// An object whose members are registered in its constructor, or shared by its class (ClassMembers):
//
//   class Counter : public automation::DispatchObject {
//   public:
//       Counter() : DispatchObject("Demo.Counter") {
//           Property("Value", [this] { return Variant(value_); }, [this](const Variant& v) { value_ = v.toInt32(); });
//           Method("Add", 1, [this](Args& a) { value_ += a[0].toInt32(); return Variant(value_); });
//       }
//       int32_t value_ = 0;
//   };
//
// A method also answers a Get and a property getter a Call, as late binding does. A fixed argument count is
// checked (DISP_E_BADPARAMCOUNT); with AnyCount the handler decides. Errors thrown by handlers become
// Error: an Error keeps its code, a VariantError becomes DISP_E_TYPEMISMATCH, anything else E_UNEXPECTED;
// the source is the ProgID given here. Members registered by the object come before its class's.
class DispatchObject : public Object {
public:
    static constexpr int AnyCount = -1;
    using Handler = std::function<Variant(Args& args)>;
    using Setter = std::function<void(Args& args, const Variant& value)>;

    explicit DispatchObject(QString source = {}, const MemberTable* classMembers = nullptr);
    Variant Invoke(const QString& member, InvokeKind kind, Args& args) override;
    const QString& source() const { return source_; }

protected:
    void Method(const QString& name, int argCount, Handler call);
    void Property(const QString& name, std::function<Variant()> get, std::function<void(const Variant&)> put = {});
    // A property with arguments (an index); the setter receives them and the new value.
    void IndexedProperty(const QString& name, int argCount, Handler get, Setter put = {});

private:
    Variant InvokeMember(const QString& member, InvokeKind kind, Args& args);
    QString source_;
    const MemberTable* class_ = nullptr;
    MemberTable own_;
};

} // namespace automation
