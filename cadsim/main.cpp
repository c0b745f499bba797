// cadsim --family <code> [--variant <profile>] --script <file> [--journal <file>] [--outside-rot] [--wait-input]
// (cadsim --help) Runs the script's set-up, prints "ready", serves the simulated CAD on its event loop and
// ends at the control object's Quit, SIGTERM or SIGINT (within a second, whatever it runs). Each line of
// its standard input is one more script statement (a click, a pick...); with --wait-input a member that
// waits for the user when no input is left prints the CAD's prompt and reads the next lines until one
// gives it some. Exit 2: bad arguments,
// profile or script line; exit 3: the simulated CAD died inside a call; exit 4: it cannot be served to
// other processes (runtime folder refused, no endpoint).
#include "cadsim/Control.h"
#include "cadsim/Simulator.h"
#include "cadsim/model/Profile.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/MessageFilter.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/os/ConsoleApplication.h"
#include "platform/os/TextCodec.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kBadInput = 2;
constexpr int kDied = 3;
constexpr int kCannotServe = 4;

int signalPipe[2] = {-1, -1};

// The event loop quits on the pipe's byte; a program that keeps the loop from it for a second is ended
// by the alarm.
void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
    ::alarm(1);
}

void OnAlarm(int)
{
    ::_exit(128 + SIGTERM);
}

int Refuse(const QString& why)
{
    std::fprintf(stderr, "cadsim: %s\n", why.toLocal8Bit().constData());
    return kBadInput;
}

// The runtime folder refused, no endpoint (automation::Error is one too).
int CannotServe(const std::exception& e)
{
    std::fprintf(stderr, "cadsim: cannot serve: %s\n", e.what());
    return kCannotServe;
}

// A busy simulator rejects incoming calls before they reach any object.
class BusyFilter final : public automation::MessageFilter {
public:
    explicit BusyFilter(cadsim::Simulator& sim) : sim_(sim) {}
    uint32_t HandleInComingCall(uint32_t, int64_t) override
    {
        return sim_.faults().RejectsAll().value_or(automation::SERVERCALL_ISHANDLED);
    }
    int64_t RetryRejectedCall(int64_t, uint32_t) override { return -1; }

private:
    cadsim::Simulator& sim_;
};

// The lines of the standard input as they come.
class InputLines {
public:
    // One read of what the input holds (it blocks only while the input holds nothing); false at its end.
    bool Read()
    {
        char chunk[4096];
        ssize_t n = 0;
        do
            n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        buffer_.append(chunk, n);
        return true;
    }
    // The next whole line read; at the input's end the rest too.
    std::optional<QString> Take()
    {
        qsizetype end = buffer_.indexOf('\n');
        if (end < 0 && (!ended_ || buffer_.isEmpty()))
            return std::nullopt;
        if (end < 0)
            end = buffer_.size();
        const QByteArray line = buffer_.left(end);
        buffer_.remove(0, end + 1);
        return QString::fromLocal8Bit(line).trimmed();
    }
    bool Ended() const { return ended_; }

private:
    QByteArray buffer_;
    bool ended_ = false;
};

void RunInputLine(cadsim::Simulator& sim, const QString& line)
{
    const QString why = sim.RunScriptLine(line);
    if (!why.isEmpty())
        std::fprintf(stderr, "cadsim: %s: %s\n", line.toLocal8Bit().constData(), why.toLocal8Bit().constData());
}

// The usage, the families with their profiles and the script statements; the statements are the ones
// the script reader documents.
void PrintHelp()
{
    QString text = QStringLiteral(
        "usage: cadsim --family <code> [--variant <profile>] --script <file> [--journal <file>] [--outside-rot]\n"
        "              [--wait-input]\n"
        "--outside-rot: the application stays out of the running-object table and the class registry.\n"
        "Runs the script's set-up, prints \"ready\" and serves the simulated CAD until its control object's\n"
        "Quit, SIGTERM or SIGINT. Exit 2: bad arguments, profile or script line; exit 3: died inside a call.\n"
        "Each line of the standard input is one more statement (point, corner, pick, escape...), run at once.\n"
        "--wait-input: when the CAD waits for a click and no input is left, it prints its prompt and \"waiting for\n"
        "input\" and waits for the next line of the standard input (without it, and at the input's end, the\n"
        "click is an Escape).\n\n"
        "Families and their profiles (* the family's default):\n");
    const std::vector<cadsim::Profile> profiles = cadsim::AllProfiles();
    for (const QString& family : cadsim::FamilyCodes()) {
        QStringList names;
        for (const cadsim::Profile& p : profiles)
            if (p.familyCode.compare(family, Qt::CaseInsensitive) == 0)
                names << p.name + (p.isDefault ? QStringLiteral("*") : QString());
        text += QStringLiteral("  %1  %2\n").arg(family, -6).arg(names.join(QLatin1Char(' ')));
    }
    text += QStringLiteral(
        "\nScript statements (one a line, \"#\" starts a comment):\n"
        "  document PATH | close NAME | activate NAME      documents\n"
        "  variable NAME VALUE                             a system variable of the active document\n"
        "  element KIND layer=L color=C points=x,y,z;...   [handle= id= text=\"...\" block= xdata=a|b bulges= attribs= dxf=]\n"
        "  component KIND points=... [depth=N]             a component of the last element\n"
        "  save-dxf PATH                                   the active document's drawing as a DXF file\n"
        "  xdata CODE=VALUE ...                            typed extended data of the last element\n"
        "  xrecord DICTIONARY RECORD CODE=VALUE ...        an XRecord of the drawing's dictionary\n"
        "      (binary 1004 as hex digits, points 1010-1033 as x,y,z, reals 1040-1042, whole 1070 1071)\n"
        "  modified 0|1   cell-library NAME ...            the modified flag, the attached library's cells\n"
        "  raster PATH X Y WIDTH HEIGHT [ROTATION] [handle=H] [pixels=W,H]\n"
        "  select HANDLE ...   fence x,y;x,y;...           the selection set and the fence\n"
        "  busy all|after-command|member NAME TYPE MS|until-freed   free\n"
        "  cmdactive A B C   cmdactive-after-command MS\n"
        "  die-in MEMBER [N]   raise MEMBER HRESULT   garbage MACRO   delay MACRO MS [RUNS]\n"
        "  write-in-parts [BYTES]                          program files longer than BYTES: half, the rest when\n"
        "                                                  the command ends\n"
        "  routine-answer hpDumpProc 0|1|2 [X Y Z]|none|garbage   the routine library's answer\n"
        "  point X Y Z [view=N]   motion X Y Z   corner X Y Z   pick HANDLE (an element or a raster)\n"
        "  miss   enter   reset   escape\n"
        "  type TEXT   pause MS                            scripted input\n"
        "  hold FILE                                       the user stops for good (\"waiting\" written to FILE)\n");
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

} // namespace

int main(int argc, char** argv)
{
    os::ConsoleApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    QString family, variant, scriptPath, journalPath;
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        PrintHelp();
        return 0;
    }
    // A CAD that automation cannot reach: its window only, nothing in the running-object table.
    const bool outsideRot = args.removeAll(QStringLiteral("--outside-rot")) > 0;
    const bool waitInput = args.removeAll(QStringLiteral("--wait-input")) > 0;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        QString* target = a == QLatin1String("--family")    ? &family
                          : a == QLatin1String("--variant") ? &variant
                          : a == QLatin1String("--script")  ? &scriptPath
                          : a == QLatin1String("--journal") ? &journalPath
                                                            : nullptr;
        if (!target || i + 1 >= args.size())
            return Refuse(QStringLiteral("usage: cadsim --family <code> [--variant <profile>] --script <file> [--journal <file>] "
                                         "[--outside-rot] [--wait-input]"));
        *target = args[++i];
    }
    if (family.isEmpty() || scriptPath.isEmpty())
        return Refuse(QStringLiteral("--family and --script are required"));
    QString why;
    std::optional<cadsim::Profile> profile = cadsim::FindProfile(family, variant, &why);
    if (!profile)
        return Refuse(why);
    if (outsideRot) {
        profile->running.clear();
        profile->creatable.clear();
    }
    QString script;
    if (!os::ReadTextFile(scriptPath, script))
        return Refuse(QStringLiteral("cannot read the script %1").arg(scriptPath));

    std::unique_ptr<cadsim::Simulator> published;
    try {
        published = std::make_unique<cadsim::Simulator>(*profile, cadsim::Simulator::Mode::Published);
    } catch (const std::exception& e) {
        return CannotServe(e);
    }
    cadsim::Simulator& sim = *published;
    if (!sim.RunScript(script, &why))
        return Refuse(QStringLiteral("%1: %2").arg(scriptPath, why));
    if (!journalPath.isEmpty() && !sim.journal().WriteTo(journalPath))
        return Refuse(QStringLiteral("cannot write the journal %1").arg(journalPath));
    sim.SetDeathAction([] { ::_exit(kDied); });

    if (::pipe(signalPipe) != 0)
        return Refuse(QStringLiteral("cannot make the signal pipe"));
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    ::signal(SIGALRM, OnAlarm);
    ::signal(SIGTERM, OnSignal);
    ::signal(SIGINT, OnSignal);

    const QUuid controlClass = cadsim::Simulator::ClassIdOf(QString::fromLatin1(cadsim::kControlProgId));
    uint32_t control = 0;
    try {
        sim.Start();
        automation::RegisterMessageFilter(std::make_shared<BusyFilter>(sim));
        automation::RegisterLocalServer(QString::fromLatin1(cadsim::kControlProgId), controlClass, QString());
        control = automation::RegisterActiveObject(
            std::make_shared<cadsim::ControlObject>(sim, [] { QCoreApplication::quit(); }), controlClass);
    } catch (const std::exception& e) {
        return CannotServe(e);
    }

    // Statements typed while the CAD runs; a member waiting for the user reads them itself. Started in
    // the background of a terminal, the program finds the input ended rather than being stopped.
    ::signal(SIGTTIN, SIG_IGN);
    InputLines lines;
    QSocketNotifier typed(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&typed, &QSocketNotifier::activated, &app, [&] {
        if (!lines.Read())
            typed.setEnabled(false);
        while (const std::optional<QString> line = lines.Take())
            RunInputLine(sim, *line);
    });
    if (waitInput)
        sim.input().SetWaitForUser([&] {
            // What the window asks for, on its own line, then what the person may type.
            if (!sim.state().asking.isEmpty())
                std::printf("%s\n", sim.state().asking.toUtf8().constData());
            std::printf("waiting for input (point X Y Z, corner X Y Z, pick HANDLE, escape)\n");
            std::fflush(stdout);
            for (;;) {
                while (const std::optional<QString> line = lines.Take()) {
                    RunInputLine(sim, *line);
                    if (sim.input().Pending() > 0)
                        return true;
                }
                if (lines.Ended() || !lines.Read())
                    return false;
            }
        });

    // Delayed macro effects come due on the real clock.
    QTimer due;
    QObject::connect(&due, &QTimer::timeout, &app, [&sim] { sim.state().RunDue(); });
    due.start(20);

    std::printf("ready\n");
    std::fflush(stdout);
    const int code = app.exec();
    ::alarm(0);

    automation::RevokeActiveObject(control);
    automation::UnregisterClass(controlClass);
    automation::RegisterMessageFilter(nullptr);
    sim.Stop();
    return code;
}
