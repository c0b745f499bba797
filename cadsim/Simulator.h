// One simulated CAD from a profile. Start registers its ProgIDs (a creatable one hands out the running
// application), its application in the running-object table, its DDE services and its windows; Stop
// undoes them. In process everything runs on the caller's thread and clock: effects and answer files
// exist when a call returns. Published, the registrations reach other processes and commands run from
// the event loop after the call that sent them.
#pragma once

#include "cadsim/KeyinStream.h"
#include "cadsim/SimWindows.h"
#include "cadsim/objects/SimState.h"
#include "platform/automation/Object.h"

#include <QUuid>
#include <functional>
#include <memory>

namespace dde {
class Server;
}

namespace cadsim {

class CommandLine;

class Simulator {
public:
    enum class Mode { InProcess, Published };

    explicit Simulator(Profile profile, Mode mode = Mode::InProcess);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Makes the executable file (FullName, with the profile's date) below the install root, then
    // registers everything. The install root defaults to "cadsim-install/" in the private temporary folder.
    void Start(const QString& installRoot = {});
    void Stop();
    bool running() const { return started_; }
    bool dead() const { return state_->dead; }

    // Runs set-up and input statements (Script.h); false with "line N: reason".
    bool RunScript(const QString& text, QString* error = nullptr);
    QString RunScriptLine(const QString& line);

    const Profile& profile() const { return state_->profile; }
    Drawing& drawing() { return state_->drawing; }
    Input& input() { return state_->input; }
    Journal& journal() { return state_->journal; }
    Faults& faults() { return state_->faults; }
    SimState& state() { return *state_; }
    SimWindows& windows() { return *windows_; }
    automation::ObjectPtr application() const { return application_; }
    // The AutoCAD and IntelliCAD families' command line and AutoLISP; nullptr for the other families.
    CommandLine* commandLine() { return commandLine_.get(); }

    // What death inside a call does besides dropping the registrations (the program ends at once).
    void SetDeathAction(std::function<void()> action) { deathAction_ = std::move(action); }

    // MicroStation's keyin stream; nullptr for the other families.
    KeyinStream* keyins() { return keyins_.get(); }

    // The class id the simulator gives a ProgID.
    static QUuid ClassIdOf(const QString& progId);

private:
    void Die(const QString& where);
    void RegisterClasses();
    void RegisterDde();
    bool DdeExecute(const QString& service, const QString& topic, const QString& command);

    std::shared_ptr<SimState> state_;
    Mode mode_;
    automation::ObjectPtr application_;
    std::shared_ptr<SimWindows> windows_;
    std::function<void()> deathAction_;
    bool started_ = false;
    std::vector<QUuid> classes_;
    std::vector<uint32_t> activeObjects_;
    std::vector<uint32_t> classObjects_;
    std::vector<std::unique_ptr<dde::Server>> ddeServers_;
    std::unique_ptr<KeyinStream> keyins_;
    std::shared_ptr<CommandLine> commandLine_;
};

} // namespace cadsim
