// Library objects of MicroStation BASIC (MbeElement, MbeState, ...): members are called by interned
// ids, so the interpreter looks a name up once, when it compiles the program.
#pragma once

#include "cadsim/basic/Value.h"

#include <QString>
#include <vector>

namespace cadsim::basic {

// The process-wide id of a member name (compared without case); the same name gives the same id.
int InternMember(const QString& name);
QString MemberName(int id);

// One argument of a call: by reference when `ref` is set (the callee may write it), else by value.
struct Arg {
    Value value;
    Value* ref = nullptr;
    const TypeSpec* refType = nullptr;
    const Value& Get() const { return ref ? *ref : value; }
};
using Args = std::vector<Arg>;

// Writes a by-reference argument, converted to the variable's type; a value argument takes nothing.
void Store(Arg& arg, const Value& v);

class Object {
public:
    virtual ~Object() = default;
    virtual QString ClassName() const = 0;
    // obj.member and obj.member(args): a property read or a method call.
    virtual Value Invoke(int member, Args& args);
    // obj.member = value
    virtual void Put(int member, const Value& value);

protected:
    [[noreturn]] void NoMember(int member) const;
};

// The argument count a member needs: fails as BASIC does with fewer or more.
void NeedArgs(const Args& args, size_t min, size_t max, const char* member);

} // namespace cadsim::basic
