/*
 * Builds one simulated CAD around a shared SimState and puts it within reach of clients. The
 * constructor connects the state to the family's interpreter through function hooks; Start then
 * registers classes, running object, DDE and windows, and Stop takes them back with the ids and
 * cookies kept from Start. Commands arriving by DDE are journalled and handed to the state as
 * keyins or command text. Most hooks point into the Simulator, so the destructor stops first and
 * clears them afterwards.
 */
#include "cadsim/Simulator.h"
#include "cadsim/TypedInput.h"
#include "cadsim/basic/ElementDump.h"

#include "cadsim/CommandLine.h"
#include "cadsim/model/Script.h"
#include "cadsim/objects/Applications.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/dde/Dde.h"
#include "platform/os/TempFolder.h"
#include "platform/os/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace cadsim {

namespace {

// Namespace for ClassIdOf; with another value every ProgID would get a different class id.
const QUuid kClassNamespace(QStringLiteral("{3c1f6a52-8e0b-4d27-9a41-5b7e2c90d613}"));

// Joins the three lists in the order running, creatable, registered. A ProgID in several lists,
// even in different case, appears once in its first spelling, so it is registered once.
QStringList UniqueProgIds(const Profile& p)
{
    QStringList all;
    for (const QStringList* list : {&p.running, &p.creatable, &p.registered})
        for (const QString& id : *list)
            if (!all.contains(id, Qt::CaseInsensitive))
                all << id;
    return all;
}

// Makes the program file the CAD reports as its FullName, with the profile's last-write date.
QString MakeExecutable(const QString& folder, const Profile& p)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(p.executable.isEmpty() ? QStringLiteral("cad.exe") : p.executable);
    QFile f(path);
    // A file left from an earlier run is removed; the path is returned all the same, so FullName
    // can name a program that is not there.
    if (!p.executableExists)
        f.remove();
    else if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write("simulated CAD program\n");
        // Written out before the date is set, since a later write would change the modification
        // time again. Noon keeps the date clear of midnight.
        f.flush();
        f.setFileTime(QDateTime(p.executableDate, QTime(12, 0)), QFileDevice::FileModificationTime);
        f.close();
    }
    return path;
}

} // namespace

// The profile goes into the state first because the variables, the windows and the family tests
// below read it from there.
Simulator::Simulator(Profile profile, Mode mode) : state_(std::make_shared<SimState>()), mode_(mode)
{
    state_->profile = std::move(profile);
    state_->drawing.SetDefaultVariables(state_->profile.variables);
    state_->die = [this](const QString& where) { Die(where); };
    if (mode_ == Mode::Published)
        state_->defer = [](std::function<void()> work) { QTimer::singleShot(0, std::move(work)); };
    windows_ = std::make_shared<SimWindows>(state_->profile.windows, state_->journal, mode_ == Mode::Published);
    state_->mainWindow = windows_->MainWindow();
    application_ = MakeApplication(state_);
    // Captures this and not the application's pointer, so the state does not own the application.
    state_->application = [this] { return application_; };
    if (state_->profile.family == Family::MicroStation || state_->profile.family == Family::MicroStationV7) {
        keyins_ = std::make_unique<KeyinStream>(*state_);
        state_->runKeyin = [keyins = keyins_.get()](const QByteArray& bytes) { keyins->Run(bytes); };
        state_->setAppVariable = [keyins = keyins_.get()](const QString& name, const QString& value) {
            keyins->session().appVariables[name] = value;
        };
        const bool levelNames = state_->profile.family == Family::MicroStation;
        // Uses a raw pointer because the hook is stored in the state itself; a shared pointer
        // would keep the state alive through its own member.
        state_->elementDump = [state = state_.get(), levelNames](int model, bool selectionOnly) {
            return basic::RoutineElementDump(state->drawing, model, selectionOnly, levelNames);
        };
    }
    // The AutoCAD family's command line and AutoLISP.
    if (state_->profile.family == Family::AutoCad || state_->profile.family == Family::IntelliCad) {
        // Shared so that TypedInput can hold it weakly; the hooks below use the raw pointer and
        // are cleared in the destructor.
        commandLine_ = std::make_shared<CommandLine>(*state_, [this] { return application_; });
        CommandLine* line = commandLine_.get();
        state_->runCommand = [line](const QByteArray& bytes) { line->Feed(bytes); };
        state_->evaluateLisp = [line](const QString& text) { return line->Evaluate(text); };
        state_->commandWaiting = [line] { return line->Waiting(); };
        windows_->SetKeyboard(std::make_shared<TypedInput>(*state_, commandLine_));
    }
}

Simulator::~Simulator()
{
    // Withdraws the registrations while the hooks still work. The state is shared and may outlive
    // this object, so hooks into it must not stay behind.
    Stop();
    state_->die = nullptr;
    state_->application = nullptr;
    state_->defer = nullptr;
    state_->runKeyin = nullptr;
    state_->setAppVariable = nullptr;
    state_->elementDump = nullptr;
    state_->runCommand = nullptr;
    state_->evaluateLisp = nullptr;
    state_->commandWaiting = nullptr;
    commandLine_.reset();
}

// Hashes the lower-case ProgID, so any spelling in any process arrives at the same id.
QUuid Simulator::ClassIdOf(const QString& progId)
{
    return QUuid::createUuidV5(kClassNamespace, progId.toLower());
}

void Simulator::Start(const QString& installRoot)
{
    // A second Start does nothing, and a dead CAD stays down; after a plain Stop it can start
    // again.
    if (started_ || state_->dead)
        return;
    const Profile& p = state_->profile;
    const QString root = installRoot.isEmpty() ? os::PrivateTempDir() + QStringLiteral("cadsim-install") : installRoot;
    // Path and program file are ready before the classes are registered, because from then on
    // clients can reach the application.
    state_->installPath = QDir(root).filePath(p.installFolder);
    state_->fullName = MakeExecutable(state_->installPath, p);
    RegisterClasses();
    RegisterDde();
    if (mode_ == Mode::InProcess)
        os::RegisterWindowProvider(windows_);
    windows_->Show();
    started_ = true;
}

void Simulator::RegisterClasses()
{
    const Profile& p = state_->profile;
    const auto app = application_;
    for (const QString& id : UniqueProgIds(p)) {
        const QUuid clsid = ClassIdOf(id);
        const bool creatable = p.creatable.contains(id, Qt::CaseInsensitive);
        if (mode_ == Mode::InProcess) {
            // A class that is not creatable is still registered, but its factory gives nullptr.
            automation::RegisterClass(id, clsid, [app, creatable]() -> automation::ObjectPtr { return creatable ? app : nullptr; });
        } else {
            // The record lets other processes resolve the ProgID; no server is started for it.
            automation::RegisterLocalServer(id, clsid, QString());
            if (creatable)
                classObjects_.push_back(automation::RegisterClassObject(clsid, [app] { return app; }));
        }
        classes_.push_back(clsid);
        if (p.running.contains(id, Qt::CaseInsensitive))
            activeObjects_.push_back(automation::RegisterActiveObject(app, clsid));
    }
}

void Simulator::RegisterDde()
{
    for (const DdeSpec& spec : state_->profile.dde) {
        auto server = std::make_unique<dde::Server>(spec.service);
        // Service and topic are copied into the handler, which is called long after this loop has
        // ended.
        for (const QString& topic : spec.topics)
            server->AddTopic(topic, [this, service = spec.service, topic](const QString& command) {
                return DdeExecute(service, topic, command);
            });
        server->Register();
        ddeServers_.push_back(std::move(server));
    }
}

// True means that the command was passed on, not that it succeeded; a dead CAD refuses it.
bool Simulator::DdeExecute(const QString& service, const QString& topic, const QString& command)
{
    if (state_->dead)
        return false;
    state_->journal.Add(QStringLiteral("dde %1|%2 %3").arg(service, topic, QuoteBytes(os::ToCp1250(command))));
    const Family f = state_->profile.family;
    if (f == Family::MicroStation || f == Family::MicroStationV7)
        state_->SendKeyin(command);
    else
        state_->SendCommand(command);
    return true;
}

void Simulator::Stop()
{
    if (!started_)
        return;
    // Cleared first, so a further Stop, such as the destructor's after Die, returns at once.
    started_ = false;
    for (uint32_t cookie : activeObjects_) {
        // A failed revoke is passed over so that the remaining registrations are still undone.
        try {
            automation::RevokeActiveObject(cookie);
        } catch (const automation::Error&) {
        }
    }
    activeObjects_.clear();
    for (uint32_t cookie : classObjects_)
        automation::RevokeClassObject(cookie);
    classObjects_.clear();
    for (const QUuid& clsid : classes_)
        automation::UnregisterClass(clsid);
    classes_.clear();
    ddeServers_.clear();
    windows_->Withdraw();
    if (mode_ == Mode::InProcess)
        os::UnregisterWindowProvider(windows_.get());
}

void Simulator::Die(const QString& where)
{
    // Journal and dead flag come before the death action, which may end the program and not
    // return.
    state_->journal.Add(QStringLiteral("died in ") + where);
    state_->dead = true;
    if (deathAction_)
        deathAction_();
    Stop();
}

bool Simulator::RunScript(const QString& text, QString* error)
{
    return cadsim::RunScript(text, ScriptTarget{state_->drawing, state_->input, state_->faults}, error);
}

QString Simulator::RunScriptLine(const QString& line)
{
    return cadsim::RunScriptLine(line, ScriptTarget{state_->drawing, state_->input, state_->faults});
}

} // namespace cadsim
