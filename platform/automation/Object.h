// Objects called by member name, and the base class that makes writing one short.
#pragma once

#include "platform/os/Variant.h"
#include "platform/automation/HResult.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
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

// An object whose members are registered in its constructor:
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
// the source is the ProgID given here.
class DispatchObject : public Object {
public:
    static constexpr int AnyCount = -1;
    using Handler = std::function<Variant(Args& args)>;
    using Setter = std::function<void(Args& args, const Variant& value)>;

    explicit DispatchObject(QString source = {});
    Variant Invoke(const QString& member, InvokeKind kind, Args& args) override;
    const QString& source() const { return source_; }

protected:
    void Method(const QString& name, int argCount, Handler call);
    void Property(const QString& name, std::function<Variant()> get, std::function<void(const Variant&)> put = {});
    // A property with arguments (an index); the setter receives them and the new value.
    void IndexedProperty(const QString& name, int argCount, Handler get, Setter put = {});

private:
    struct Member {
        int argCount = 0;
        Handler get;
        Setter put;
    };
    Variant InvokeMember(const QString& member, InvokeKind kind, Args& args);
    QString source_;
    QHash<QString, Member> members_; // by lower-cased name
};

} // namespace automation
