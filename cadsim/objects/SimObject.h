// The base of every object of the simulated CAD: each call passes the faults (dead, busy, dying,
// missing or raising members) and leaves one journal line with its path, member, kind, arguments
// (by-reference ones as written back) and answer.
#pragma once

#include "cadsim/objects/SimState.h"
#include "platform/automation/Object.h"

#include <memory>

namespace cadsim {

// What a failing operation of the CAD raises (a missing document, project or macro).
constexpr automation::HResult kCadFailure = automation::E_FAIL;

class SimObject : public automation::DispatchObject {
public:
    // kind names the object in the profile's member lists ("Application.Hwnd"); path names it in the journal;
    // classMembers are the members its class shares (see automation::ClassMembers).
    SimObject(std::shared_ptr<SimState> state, QString kind, QString path, const automation::MemberTable* classMembers = nullptr);
    Variant Invoke(const QString& member, automation::InvokeKind kind, automation::Args& args) override;
    const QString& path() const { return path_; }
    const QString& kind() const { return kind_; }
    // Members may be registered from outside the class too: the families' drawing members keep files of their own.
    using DispatchObject::Method;
    using DispatchObject::Property;
    using DispatchObject::IndexedProperty;

protected:
    SimState& sim() { return *state_; }
    const std::shared_ptr<SimState>& state() const { return state_; }
    [[noreturn]] static void Fail(const QString& text, automation::HResult hr = kCadFailure);

private:
    bool Listed(const QStringList& names, const QString& member) const;
    std::shared_ptr<SimState> state_;
    QString kind_;
    QString path_;
};

// The journal's name of an object value: the path of a simulated object, empty for others.
QString ObjectName(const Variant& value);

} // namespace cadsim
