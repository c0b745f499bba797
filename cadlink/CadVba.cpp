/*
 * Runs one macro of a VBA project in the connected CAD by loading the project, starting the macro
 * and unloading the project again. RunVbaMacro picks the path by platform type, and inside each
 * path the useaxauto setting decides between automation calls and text handed over as commands or
 * a generated BASIC macro. The project's path comes from the facts found at connection; errors
 * thrown by the automation calls are logged and become the answer 0.
 */
#include "cadlink/CadVba.h"

#include "cadlink/CadBackend.h"
#include "cadlink/CadCommands.h"
#include "cadlink/CadLinkConnection.h"
#include "cadlink/CadUstnMacro.h"
#include "cadlink/CadVersionCodes.h"
#include "cadlink/texts/CadTexts.h"
#include "core/MyUtls.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/DebugLog.h"
#include "platform/os/LogCaught.h"

#include <QStringList>
#include <exception>

namespace hookplane {

using automation::Call;
using automation::Get;

namespace {

const QString kDrawingModule = QStringLiteral("ThisDrawing.");
const QChar Q = QLatin1Char('"');
const QChar CR = QLatin1Char('\r');

// The GstarCAD versions whose VBA loads ".vbi" projects and runs macros only by command.
bool GstarVbi(const CadLinkState& s)
{
    return s.platform.CadType == cadIcad && (s.platform.CadVersion == cvGstarCad2010 || s.platform.CadVersion == cvGstarCad2012);
}

// Logs the error being handled; the run answers 0.
int Failed(const QString& name) noexcept
{
    // Must be called inside a catch block, because the text is taken from the exception being
    // handled. The logging is wrapped since an exception leaving a noexcept function would end the
    // program.
    IgnoringFailure("Failed", [&] { DebugLog(QStringLiteral("VBA macro %1 failed: %2").arg(name, CaughtErrorText())); });
    return 0;
}

// MicroStation: three keyins by automation, or a macro that keys them in. The project's path and the
// macro's name with its arguments are parts of keyins.
int RunInMicroStation(const QString& name)
{
    const CadLinkState& s = CadLink();
    const QString project = s.facts.VbaProjectFile;
    // Both texts are tested before the first keyin, so a macro name that cannot be sent does not
    // leave the project loaded.
    if (!cadtext::Sendable(cadtext::Target::Keyin, project) || !cadtext::Sendable(cadtext::Target::Keyin, name))
        return 0;
    const CadLinkScope link;
    if (!s.settings.useaxauto) {
        const auto send = [](const QString& keyin) { return QStringLiteral("MbeSendCommand ") + cadtext::BasicString(keyin); };
        const QStringList program{QStringLiteral("Sub main"), send(QStringLiteral("VBA LOAD ") + project), send(QStringLiteral("VBA RUN ") + name),
                                  send(QStringLiteral("VBA UNLOAD ") + project), QStringLiteral("End Sub")};
        // The copy goes to the overload for temporaries and takes the completion lines. As the
        // program ends in "End Sub", the run waits for its marker, and the unload keyin has been
        // issued before that marker is written.
        if (hookplane::RunUstnMacroWait(QStringList(program)) < 1) {
            DebugLog(QStringLiteral("VBA macro %1: the macro that runs it did not run").arg(name));
            return 0;
        }
        return 1;
    }
    try {
        if (s.platform.CadType == cadUstn7) {
            for (const QString& keyin : {QStringLiteral("VBA LOAD ") + project, QStringLiteral("VBA RUN ") + name,
                                         QStringLiteral("VBA UNLOAD ") + project})
                Call(s.connection.CadApplication, QStringLiteral("MbeSendCommand"), {Variant(keyin)});
        } else {
            const CadObject queue = Get(s.connection.CadApplication, QStringLiteral("CadInputQueue"));
            // The load keyin quotes the project's path, the unload keyin does not.
            for (const QString& keyin : {QStringLiteral("VBA LOAD ") + Q + project + Q, QStringLiteral("VBA RUN ") + name,
                                         QStringLiteral("VBA UNLOAD ") + project})
                Call(queue, QStringLiteral("SendKeyIn"), {Variant(keyin)});
        }
    } catch (...) {
        LogCaught("RunInMicroStation");
        return Failed(name);
    }
    return 1;
}

// GstarCAD 2010 to 2012: the project by its members, the macro by the "-vbarun" command.
int RunInGstar(const QString& name)
{
    const CadLinkState& s = CadLink();
    const QString project = s.facts.VbaProjectFile;
    const QString macro = IcadMacroName(name);
    // Only the macro's name enters the command text; the project's path travels as an automation
    // argument, so only the name is tested.
    if (!cadtext::Sendable(cadtext::Target::CommandLine, macro))
        return 0;
    // Clears a copy still loaded from before; a failure of this call is ignored. A failing LoadVBI
    // is not caught here but in RunInAcadFamily.
    IgnoringFailure("RunInGstar: UnloadVBI", [&] { Call(s.connection.CadApplication, QStringLiteral("UnloadVBI"), {Variant(project)}); });
    Call(s.connection.CadApplication, QStringLiteral("LoadVBI"), {Variant(project)});
    // GstarCAD 2012 needs a moment between loading, running and unloading.
    const bool pauses = s.platform.CadVersion == cvGstarCad2012;
    if (pauses)
        SleepMs(100);
    // The first CR ends the command, the second the macro name given to its prompt. For
    // "ThisDrawing.Start" the text after the prefix is "-vbarun", CR, "Start", CR.
    const int sent = hookplane::SendCadCommandEx(s.facts.CommandPrefix + QStringLiteral("-vbarun") + CR + macro + CR, true);
    if (pauses)
        SleepMs(100);
    Call(s.connection.CadApplication, QStringLiteral("UnloadVBI"), {Variant(project)});
    // Tested only after the unload, so a refused command does not leave the project loaded.
    if (sent != 1) {
        DebugLog(QStringLiteral("VBA macro %1: the run command was not taken").arg(name));
        return 0;
    }
    return 1;
}

// The AutoCAD and IntelliCAD families: commands without automation, else the CAD's VBA members.
int RunInAcadFamily(const QString& name)
{
    const CadLinkState& s = CadLink();
    const QString project = s.facts.VbaProjectFile;
    const CadLinkScope link;
    if (!s.settings.useaxauto) {
        if (!cadtext::Sendable(cadtext::Target::CommandLine, project + QLatin1Char('!') + name))
            return 0;
        // The macro is addressed as project, "!" and name, for example p.dvb!Module1.Start.
        const QString run = s.facts.CommandPrefix + QStringLiteral("_-VBARUN ") + cadtext::CommandLineString(project + QLatin1Char('!') + name) + CR;
        const QString unload = s.facts.CommandPrefix + QStringLiteral("_VBAUNLOAD ") + cadtext::CommandLineString(project) + CR;
        if (hookplane::SendCadCommandEx(run, false) != 1) {
            DebugLog(QStringLiteral("VBA macro %1: the run command was not taken").arg(name));
            return 0;
        }
        hookplane::SendCadCommandEx(unload, false);
        return 1;
    }
    try {
        if (GstarVbi(s))
            return RunInGstar(name);
        const Variant file(project);
        // ZwCAD is matched by its exact name ahead of the shared calls, because its project
        // members and its drawing module are named differently.
        if (s.platform.CadName == QLatin1String("ZwCAD")) {
            Call(s.connection.CadApplication, QStringLiteral("LoadZVB"), {file});
            Call(s.connection.CadApplication, QStringLiteral("RunMacro"), {Variant(ZwCadMacroName(name))});
            Call(s.connection.CadApplication, QStringLiteral("UnloadZVB"), {file});
            return 1;
        }
        Call(s.connection.CadApplication, QStringLiteral("LoadDVB"), {file});
        // "ThisDrawing.Start" goes to AutoCAD unchanged but to the IntelliCAD family as "Start".
        Call(s.connection.CadApplication, QStringLiteral("RunMacro"), {Variant(s.platform.CadType == cadIcad ? IcadMacroName(name) : name)});
        // progeCAD keeps the project loaded.
        if (s.platform.CadName != QLatin1String("progeCAD"))
            Call(s.connection.CadApplication, QStringLiteral("UnloadDVB"), {file});
        return 1;
    } catch (...) {
        LogCaught("RunInAcadFamily");
        return Failed(name);
    }
}

} // namespace

QString IcadMacroName(const QString& name)
{
    return name.startsWith(kDrawingModule) ? name.mid(kDrawingModule.size()) : name;
}

QString ZwCadMacroName(const QString& name)
{
    return name.startsWith(kDrawingModule) ? QStringLiteral("ThisDocument.") + name.mid(kDrawingModule.size()) : name;
}

int RunVbaMacro(const QString& name)
{
    ::EnsureCadInit();
    const CadLinkState& s = CadLink();
    if (!s.settings.hpUseVbaMacro)
        return 0;
    switch (s.platform.CadType) {
    case cadUstn7:
    case cadUstn8: return RunInMicroStation(name);
    case cadAcad:
    case cadIcad: return RunInAcadFamily(name);
    // Other platforms get this code rather than 0, so a caller can tell an unsupported CAD from a
    // failed run; with VBA macros switched off the answer is 0 even there.
    default: return crNoOperation;
    }
}

} // namespace hookplane
