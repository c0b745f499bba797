// The automation layer from AutoLISP: objects created in the CAD's process by ProgID, methods named by
// a symbol, the application object.
#include "cadsim/lisp/Interpreter.h"
#include "cadsim/lisp/Printer.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/RunningObjectTable.h"

namespace cadsim::lisp {

namespace {

// A null object becomes nil, so callers can pass on whatever a lookup returned. Anything else
// moves into a new cell's ext slot, which stays filled until ReleaseObject clears it.
Value ObjectValue(automation::ObjectPtr object)
{
    if (!object)
        return nullptr;
    auto cell = NewCell(Type::VlaObject);
    cell->ext = std::move(object);
    return cell;
}

// Tests ext as well as the type, because ReleaseObject empties a cell but leaves its type: a
// released object is then reported as a bad argument instead of being used.
automation::ObjectPtr ObjectArg(Interpreter& in, const Value& v)
{
    if (!Is(v, Type::VlaObject) || !v->ext)
        in.BadType("VLA-OBJECT", v);
    return v->object();
}

// Runs an automation call; its failure is AutoLISP's "Automation Error".
template<typename F> auto Guarded(Interpreter& in, F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const automation::Error& e) {
        in.Fail(QStringLiteral("Automation Error. ") + e.text());
    } catch (const std::exception& e) {
        in.Fail(QStringLiteral("Automation Error. ") + QString::fromLocal8Bit(e.what()));
    }
}

Value VlLoadCom(Interpreter&, Args&)
{
    return nullptr;
}

Value CreateObject(Interpreter& in, Args& a)
{
    // The argument is read outside the try, so an error it raises is not turned into nil.
    const QString progId = StringArg(in, a[0]);
    try {
        return ObjectValue(automation::CreateObject(progId));
    } catch (const std::exception&) {
        return nullptr;
    }
}

Value GetOrCreateObject(Interpreter& in, Args& a)
{
    const QString progId = StringArg(in, a[0]);
    try {
        // A null answer and an exception lead to the same place: both fall through to
        // CreateObject, which reads the same argument list again.
        if (automation::ObjectPtr running = automation::GetActiveObject(progId))
            return ObjectValue(std::move(running));
    } catch (const std::exception&) {
    }
    return CreateObject(in, a);
}

Value InvokeMethod(Interpreter& in, Args& a)
{
    const automation::ObjectPtr object = ObjectArg(in, a[0]);
    if (!Is(a[1], Type::Sym) && !Is(a[1], Type::Str))
        in.BadType("symbolp", a[1]);
    const QString member = a[1]->s;
    automation::Args args;
    // Arguments 0 and 1 are the object and the method, so the call's own start at 2:
    // (vlax-invoke-method obj 'Add 1 2.5) passes 1 and 2.5 in that order.
    for (size_t k = 2; k < a.size(); ++k)
        args.push_back(ToVariant(a[k]));
    const Variant answer = Guarded(in, [&] { return automation::Invoke(object, member, automation::InvokeKind::Call, args); });
    return FromVariant(in, answer);
}

Value AcadObject(Interpreter& in, Args&)
{
    return ObjectValue(in.host().application ? in.host().application() : nullptr);
}

Value ReleaseObject(Interpreter& in, Args& a)
{
    ObjectArg(in, a[0]);
    // Copies of a Value point at one cell, so this empties the object for every variable that
    // holds the cell. The check above makes a second release an error.
    a[0]->ext.reset();
    return nullptr;
}

} // namespace

Value FromVariant(Interpreter& in, const Variant& value)
{
    const Variant& v = value.deref();
    switch (v.type()) {
    case Variant::Type::Empty:
    case Variant::Type::Null: return nullptr;
    case Variant::Type::Bool: return in.Truth(v.toBool());
    case Variant::Type::Int32: return MakeInt(v.toInt32());
    case Variant::Type::Int64: {
        const int64_t i = v.toInt64();
        // Only values that fit 32 bits stay integers: 2147483647 does, while 2147483648 becomes
        // the real 2147483648.0.
        if (i >= INT32_MIN && i <= INT32_MAX)
            return MakeInt(static_cast<int32_t>(i));
        return MakeReal(static_cast<double>(i));
    }
    case Variant::Type::Double:
    case Variant::Type::Date: return MakeReal(v.toDouble());
    case Variant::Type::String: return MakeStr(v.toString());
    case Variant::Type::Object: return ObjectValue(v.toObject());
    case Variant::Type::Array: {
        std::vector<Value> items;
        for (const Variant& item : v.toArray().items())
            items.push_back(FromVariant(in, item));
        return ListOf(items);
    }
    case Variant::Type::ByRef: return nullptr;
    }
    return nullptr;
}

Variant ToVariant(const Value& v)
{
    if (!v)
        return Variant();
    switch (v->type) {
    case Type::Int: return Variant(v->i);
    case Type::Real: return Variant(v->r);
    case Type::Str: return Variant(v->s);
    // T crosses as Boolean true, the counterpart of Truth in FromVariant; another symbol crosses
    // as its name. nil has already left as an empty variant, not as Boolean false.
    case Type::Sym: return v->s == QLatin1String("T") ? Variant(true) : Variant(v->s);
    case Type::VlaObject: return Variant(v->object());
    case Type::Cons: {
        std::vector<Variant> items;
        for (const Value& item : ItemsOf(v))
            items.push_back(ToVariant(item));
        return Variant(VariantArray::FromList(std::move(items)));
    }
    default: return Variant();
    }
}

void DefineAutomationFunctions(Interpreter& in)
{
    // The numbers are the least and greatest argument counts, with -1 for no limit. The handlers
    // index a[0] and a[1] on the strength of the lower one.
    in.Define("vl-load-com", VlLoadCom, 0, 0);
    in.Define("vlax-get-or-create-object", GetOrCreateObject, 1, 1);
    in.Define("vlax-create-object", CreateObject, 1, 1);
    in.Define("vlax-invoke-method", InvokeMethod, 2, -1);
    in.Define("vlax-get-Acad-Object", AcadObject, 0, 0);
    in.Define("vlax-release-object", ReleaseObject, 1, 1);
}

} // namespace cadsim::lisp
