// The Mbe library of MicroStation BASIC over the simulated drawing: the Mbe functions, MbeState,
// MbeSession, MbeSettings and Basic, the records MbePoint, MbeRange, MbeSetMember and MbeEDField, and
// the objects MbeElement, MbeElementSet and MbeTag. Input comes from the scripted user: a data point
// with its view, a pick (a data point on the element it names), a reset (also Escape and Enter) or a
// typed command.
#pragma once

#include "cadsim/basic/DesignFile.h"
#include "cadsim/basic/Interpreter.h"
#include "cadsim/basic/Session.h"
#include "cadsim/objects/SimState.h"

namespace cadsim::basic {

// The library's names, the same for every run.
const LibraryNames& MbeNames();

class MbeLibrary final : public Library {
public:
    MbeLibrary(SimState& sim, UstnSession& session);
    ~MbeLibrary() override;

    const LibraryNames& Names() const override { return MbeNames(); }
    std::shared_ptr<Object> Global(int slot) override;
    Value Call(int function, Args& args) override;
    std::shared_ptr<Object> New(const QString& objectClass) override;
    void SetOptionBase(int base) override;

    struct Shared; // what the library's objects share during one run

private:
    std::shared_ptr<Shared> shared_;
    std::vector<std::shared_ptr<Object>> globals_;
};

} // namespace cadsim::basic
