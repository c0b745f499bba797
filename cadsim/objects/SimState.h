// What the objects of one simulated CAD share: its profile, drawing, input, faults and journal, and the
// channels the simulator fills in (commands, keyins, AutoLISP, death).
#pragma once

#include "cadsim/model/Drawing.h"
#include "cadsim/model/Faults.h"
#include "cadsim/model/Input.h"
#include "cadsim/model/Journal.h"
#include "cadsim/model/Profile.h"
#include "platform/automation/Object.h"
#include "platform/os/WindowDirectory.h"

#include <QByteArray>
#include <functional>

namespace cadsim {

struct SimState {
    Profile profile;
    Drawing drawing;
    Input input;
    Faults faults;
    Journal journal;

    bool dead = false;
    os::WindowHandle mainWindow = 0;
    QString installPath; // Path: the folder of the executable
    QString fullName;    // FullName: the executable, a real file
    QStringList loadedProjects;
    // MicroStation's active settings, which keyins and the object model share ("LV", "CO", "WT", "LC",
    // "TH", "TW", "TXJ", "ANGLE" in radians, "AS", "AC").
    QMap<QString, QString> ustnActive;
    // The AutoCAD-family prompt line: what the prompts since its last line break wrote.
    QString promptArea;
    // What the CAD asks the person for, as they read it: the last line written to the AutoCAD family's
    // command line, or MicroStation's command and prompt fields as its status bar shows them.
    QString asking;
    // A text written to the AutoCAD family's command line (a prompt, a prompt argument, AutoLISP's
    // output): its last line that is not blank is what the CAD asks for; one of line breaks only clears it.
    void WriteCommandLine(const QString& text);
    // MicroStation's command and prompt fields after a write to either.
    void ShowUstnFields(const QString& command, const QString& prompt);

    // Set by the simulator. die ends the CAD inside the call that `where` names.
    std::function<void(const QString& where)> die;
    // The CAD's application object (the loader projects hand it to the connector).
    std::function<automation::ObjectPtr()> application;
    // What the command line and the keyin stream do with what they were sent (after the journal line);
    // the language interpreters come in here.
    std::function<void(const QByteArray& bytes)> runCommand;
    std::function<void(const QByteArray& bytes)> runKeyin;
    std::function<Variant(const QString& expression)> evaluateLisp;
    // MicroStation's application variables (the expression setter of its object model).
    std::function<void(const QString& name, const QString& value)> setAppVariable;
    // When set, commands run later, from the event loop (CMDACTIVE reads 1 until they have run).
    std::function<void(std::function<void()>)> defer;
    int pendingCommands = 0;
    // The AutoCAD-family command line: whether a command waits for input (CMDACTIVE bit 0).
    std::function<bool()> commandWaiting;

    // The AutoCAD-family command line: Windows-1250 bytes, journalled as sent.
    void SendCommand(const QString& text);
    // A MicroStation keyin, journalled as sent.
    void SendKeyin(const QString& text);
    // A MicroStation keyin queued behind the current call (SendCommand): journalled now, run when the
    // program's event loop comes to it, at once in process.
    void QueueKeyin(const QString& text);
    // A file the CAD wrote, journalled by its name.
    void NoteFileWritten(const QString& path);

    // Work that comes due `ms` after now on the current clock; RunDue does what is due (in process the
    // test calls it as its clock moves, the program from its event loop).
    void Later(int64_t ms, std::function<void()> action);
    void RunDue();

    // Work the current command still does when it ends: at the next command, or when the link asks
    // whether a command runs (EndCommand answers whether there was any).
    void AtCommandEnd(std::function<void()> action) { commandEnd_.push_back(std::move(action)); }
    bool EndCommand();

    // MicroStation's elements as the routine library's element dump (set by the simulator): the model's
    // elements, or only the selected ones.
    std::function<QByteArray(int model, bool selectionOnly)> elementDump;

private:
    std::vector<std::pair<int64_t, std::function<void()>>> later_;
    std::vector<std::function<void()>> commandEnd_;
};

} // namespace cadsim
