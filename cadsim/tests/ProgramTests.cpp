// The program cadsim: registrations seen from another process, busy through its incoming-call filter,
// death mid-call, stale records of a killed instance, bad input, the control object and the journal file.
#include "cadsim/tests/SimTestSupport.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/PublishedWindows.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/automation/Transport.h"
#include "platform/dde/Dde.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>

using namespace automation;
using simtest::CodeOf;

namespace {

// Runs the cadsim executable as a child process and checks from this process what others can see
// of it: automation objects, DDE topics, top-level windows, exit codes and files. Launch writes
// the script into the test's temporary tree, starts the program and normally returns once it can
// be called. A test then finds the application through GetActiveObject, steers the program through
// its control object, ends it with Quit or a signal, and reads the result with ExitCode. The
// connection state lives in one Transport shared by the whole test process, so it is reset between
// programs and after each test.
class Program : public ::testing::Test {
protected:
    void SetUp() override { RegisterPublishedWindowsProvider(); }
    void TearDown() override
    {
        // A failed ASSERT leaves a test early with its program still running, so whatever is left
        // is ended here.
        for (auto& p : processes_)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                // kill() does not wait, so without this the next test could start beside a dying
                // program.
                p->waitForFinished(5000);
            }
        Transport::Instance().Reset();
    }

    // Starts cadsim; with ready, waits for its "ready" line.
    QProcess* Launch(const QStringList& args, const QString& script, bool ready = true)
    {
        // The count of programs launched so far names the file, script0.txt then script1.txt, so a
        // second launch in one test does not overwrite the first one's script.
        const QString path = tree.write(QStringLiteral("script%1.txt").arg(processes_.size()), script.toUtf8());
        auto p = std::make_unique<QProcess>();
        p->setProgram(CADSIM_EXE);
        p->setArguments(QStringList(args) << "--script" << path);
        p->start();
        // Only EXPECT works here, because gtest's ASSERT macros need a function that returns void.
        EXPECT_TRUE(p->waitForStarted(240000));
        if (ready) {
            QByteArray out;
            // The line may arrive in pieces, "rea" and then "dy\n", so the output is gathered
            // before it is searched. What is read here is gone for a caller that reads standard
            // output later.
            while (!out.contains("ready\n") && p->waitForReadyRead(240000))
                out += p->readAllStandardOutput();
            EXPECT_TRUE(out.contains("ready\n")) << p->readAllStandardError().toStdString();
        }
        // The fixture owns the process. The returned pointer stays valid when a later Launch grows
        // the vector, because only the unique_ptr moves, not the QProcess.
        processes_.push_back(std::move(p));
        return processes_.back().get();
    }

    // Gives -1 when the program still runs after the wait and -2 when a signal ended it. Both are
    // negative, so neither can be mistaken for a real exit code.
    static int ExitCode(QProcess* p)
    {
        if (!p->waitForFinished(240000))
            return -1;
        return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2;
    }

    // Looked up anew on each call, so it reaches the program that runs now and not one from an
    // earlier round.
    static Variant Control() { return Variant(GetActiveObject("CadSim.Control")); }

    testsupport::TempTree tree;

private:
    std::vector<std::unique_ptr<QProcess>> processes_;
};

// What one family must show to other processes while it runs. `unknown` is a class name that must
// not be found at that time, and an empty `ddeService` skips the DDE checks.
struct ProgramRow {
    const char* family;
    const char* running;
    const char* unknown;
    const char* ddeService; // "" none
    const char* ddeTopic;
    const char* windowClass;
    const char* titleStart;
    const char* versionText;
};

// ICAD.Application has to be found in the third row and refused in the fourth, so a registration
// that outlived its program would show up there.
const ProgramRow kPrograms[] = {
    {"USTN", "MicroStationDGN.Application", "MicroStation.Application", "Ustn", "keyin", "MstnTop", "MicroStation V8i",
     "08.11.09.357"},
    {"ACAD", "AutoCAD.Application", "BricscadApp.AcadApplication", "AutoCAD.R22.DDE", "SYSTEM", "AfxMDIFrame140u",
     "Autodesk AutoCAD 2018", "22.0s (LMS Tech)"},
    {"ICAD", "ICAD.Application", "ZWCAD.Application", "", "", "IntelliCADApplicationWindow", "IntelliCAD 8.4", "8.4.1"},
    {"TCAD", "TurboCAD.Application", "ICAD.Application", "", "", "TurboCAD_MainFrame", "TurboCAD Pro 21", "21.1"},
};

} // namespace

TEST_F(Program, RegistersItsProfileForOtherProcessesAndRemovesItAtQuit)
{
    for (const ProgramRow& row : kPrograms) {
        SCOPED_TRACE(row.family);
        QProcess* p = Launch({"--family", row.family}, "document C:\\cad\\plan.dwg");
        const Variant app(GetActiveObject(row.running));
        EXPECT_EQ(Get(app, "Version").toString(), row.versionText);
        // CodeOf gives S_OK when nothing is thrown, so finding the object by mistake also fails
        // this check.
        EXPECT_EQ(CodeOf([&] { GetActiveObject(row.unknown); }), CO_E_CLASSSTRING);
        if (QString(row.family) != "TCAD") { // TurboCAD is found running only, never created
            EXPECT_EQ(Get(Variant(CreateObject(row.running)), "Version").toString(), row.versionText);
        }
        // Declared outside the condition because the same object tries to open the topic again
        // after the program has quit.
        dde::Conversation conversation;
        if (*row.ddeService) {
            EXPECT_TRUE(conversation.Open(row.ddeService, row.ddeTopic));
            EXPECT_TRUE(conversation.Execute("ZOOM", true));
        }
        const os::WindowHandle main = os::FindWindowByClass(row.windowClass);
        // Must be an ASSERT: the next line dereferences the window's info, which needs a real
        // window.
        ASSERT_NE(main, 0u);
        EXPECT_TRUE(os::FindWindowInfo(main)->title.startsWith(row.titleStart));
        EXPECT_TRUE(os::BringWindowToTop(main));
        EXPECT_TRUE(os::PostWindowMessage(main, os::WM_USER, 0, 0));
        // Read only after the DDE and window steps, so that their lines are already in it.
        const QString journal = Get(Control(), "Journal").toString();
        EXPECT_TRUE(journal.contains(QStringLiteral("window %1 raise\n").arg(row.windowClass))) << journal.toStdString();
        // WM_USER is 0x0400, and the two zeros are the message's parameters as posted above.
        EXPECT_TRUE(journal.contains(QStringLiteral("window %1 message 0x0400 0 0\n").arg(row.windowClass)));
        if (*row.ddeService) {
            EXPECT_TRUE(journal.contains(QStringLiteral("dde %1|%2 \"ZOOM\"\n").arg(row.ddeService, row.ddeTopic)));
        }

        // From here on the object, the DDE topic and the window must all be gone. Waiting for the
        // exit code first keeps these checks from racing the shutdown.
        Call(Control(), "Quit");
        EXPECT_EQ(ExitCode(p), 0);
        EXPECT_EQ(CodeOf([&] { GetActiveObject(row.running); }), CO_E_CLASSSTRING);
        if (*row.ddeService) {
            EXPECT_FALSE(conversation.Open(row.ddeService, row.ddeTopic));
        }
        EXPECT_EQ(os::FindWindowByClass(row.windowClass), 0u);
        // The next row talks to a new process, so nothing of the connection to this one may be
        // kept.
        Transport::Instance().Reset();
    }
}

// In the fault statements 2 is the "retry later" answer, which RetryFilter retries, and 1 is a
// plain rejection, for which it returns -1 and so gives up.
TEST_F(Program, BusyCallsAreRetriedUntilServedAndTypeOneFailsAtOnce)
{
    Launch({"--family", "ACAD"}, "document C:\\cad\\plan.dwg");
    const Variant app(GetActiveObject("AutoCAD.Application"));
    const Variant control = Control();

    // Busy until freed: the third retry frees it from the caller's side.
    class FreeingFilter : public simtest::RetryFilter {
    public:
        explicit FreeingFilter(Variant control) : control_(std::move(control)) {}
        int64_t RetryRejectedCall(int64_t elapsed, uint32_t type) override
        {
            // The base class counts the rejection, so it has to run first: on the third one
            // `rejections` is already 3 when it is compared.
            const int64_t wait = RetryFilter::RetryRejectedCall(elapsed, type);
            // This is a second call made while the call to Name is still pending. It gets through
            // because the fault covers the member Name only.
            if (rejections == 3)
                Call(control_, "Free");
            return wait;
        }

    private:
        Variant control_;
    };
    Call(control, "Fault", {"busy member Name 2 until-freed"});
    auto freeing = std::make_shared<FreeingFilter>(control);
    {
        // The block puts the previous filter back before the next fault is set, so each part
        // counts its own rejections.
        simtest::FilterGuard filter(freeing);
        EXPECT_EQ(Get(app, "Name").toString(), "AutoCAD");
    }
    // The third rejection frees the member and still returns a wait of 99 ms, so the fourth
    // attempt is served and the count stops at 3.
    EXPECT_EQ(freeing->rejections, 3);

    // Busy for a time, through the program's incoming-call filter.
    Call(control, "Fault", {"busy all 2 1500"});
    auto retry = std::make_shared<simtest::RetryFilter>();
    {
        simtest::FilterGuard filter(retry);
        EXPECT_EQ(Get(app, "Caption").toString(), "Autodesk AutoCAD 2018 - [Drawing1.dwg]");
    }
    // How many retries fit into the busy time depends on the machine, so only the first one is
    // certain.
    EXPECT_GE(retry->rejections, 1);

    // Nothing frees this fault, so a filter that went on retrying would never return.
    Call(control, "Fault", {"busy member Caption 1 until-freed"});
    auto once = std::make_shared<simtest::RetryFilter>();
    simtest::FilterGuard filter(once);
    EXPECT_EQ(CodeOf([&] { Get(app, "Caption"); }), RPC_E_CALL_REJECTED);
    EXPECT_EQ(once->rejections, 1);
}

// The die-in statement makes the program exit while it is serving SendCommand, so the caller is
// left waiting for a reply that cannot come.
TEST_F(Program, DeathMidCallDisconnectsAndLeavesNothingBehind)
{
    QProcess* p = Launch({"--family", "ACAD", "--variant", "autocad"}, "document C:\\cad\\plan.dwg\ndie-in SendCommand");
    const Variant doc = Get(Variant(GetActiveObject("AutoCAD.Application")), "ActiveDocument");
    EXPECT_EQ(CodeOf([&] { Call(doc, "SendCommand", {"_LINE\r"}); }), RPC_E_DISCONNECTED);
    // The program leaves by itself with code 3; a death by signal would give -2 here.
    EXPECT_EQ(ExitCode(p), 3);
    // Differs from the end by Quit in the first test, where the same lookup fails with
    // CO_E_CLASSSTRING.
    EXPECT_EQ(CodeOf([&] { GetActiveObject("AutoCAD.Application"); }), MK_E_UNAVAILABLE);
    dde::Conversation conversation;
    EXPECT_FALSE(conversation.Open("AutoCAD.R22.DDE", "SYSTEM"));
    EXPECT_EQ(os::FindWindowByClass("AfxMDIFrame140u"), 0u);
}

// SIGKILL cannot be caught, so the first program gets no chance to remove its registrations. The
// second one has to start over them.
TEST_F(Program, AKilledInstancesStaleRecordsDoNotStopANewOne)
{
    QProcess* first = Launch({"--family", "ICAD"}, "document C:\\cad\\a.dwg");
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    EXPECT_EQ(ExitCode(first), -2);
    Transport::Instance().Reset();
    QProcess* second = Launch({"--family", "ICAD"}, "document C:\\cad\\b.dwg");
    const Variant app(GetActiveObject("ICAD.Application"));
    // The two scripts open different drawings, so b.dwg proves that the object found belongs to
    // the second program.
    EXPECT_EQ(Get(Get(app, "ActiveDocument"), "FullName").toString(), "C:\\cad\\b.dwg");
    const auto windows = os::AllTopLevelWindows();
    // Exactly one window: the killed program's must not be listed beside the new one.
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [](const os::WindowInfo& w) { return w.className == "IntelliCADApplicationWindow"; }),
              1);
    ::kill(static_cast<pid_t>(second->processId()), SIGTERM);
    // SIGTERM is handled as an orderly end, hence 0 and not the -2 of the killed one.
    EXPECT_EQ(ExitCode(second), 0);
}

TEST_F(Program, RefusesBadInputWithExitCodeTwo)
{
    struct Bad {
        QStringList args;
        const char* script;
        const char* message;
    };
    const Bad cases[] = {
        {{"--family", "ACAD"}, "document a.dwg\nelement LINE points=0,0;1,1\npoint 1\n", "line 3: point needs X Y [Z]"},
        {{"--family", "XCAD"}, "", "unknown family \"XCAD\""},
        {{"--family", "ACAD", "--variant", "nosuch"}, "", "unknown profile \"nosuch\""},
        {{"--family", "TCAD", "--variant", "autocad"}, "", "profile \"autocad\" is of family ACAD, not TCAD"},
        {{"--family"}, "", "usage: cadsim"},
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.message);
        // No "ready" line is expected, so Launch must not wait for one.
        QProcess* p = Launch(b.args, b.script, false);
        EXPECT_EQ(ExitCode(p), 2);
        EXPECT_TRUE(p->readAllStandardError().contains(b.message));
        EXPECT_FALSE(p->readAllStandardOutput().contains("ready"));
    }
}

TEST_F(Program, ControlQueuesInputAndTheJournalFileHoldsTheSession)
{
    const QString journalPath = tree.file("journal.txt");
    QProcess* p = Launch({"--family", "TCAD", "--journal", journalPath}, "document C:\\tc\\plan.tcw\npoint 1 2 0");
    const Variant app(GetActiveObject("TurboCAD.Application"));
    const Variant control = Control();
    Call(control, "Input", {"pick 2A"});
    // The refused statement must not enter the queue: the takes below go from the pick straight to
    // the escape.
    EXPECT_EQ(CodeOf([&] { Call(control, "Input", {"point 1"}); }), E_INVALIDARG);
    QStringList taken;
    for (int i = 0; i < 3; ++i)
        taken << Call(control, "TakeInput").toString();
    // Scripted input comes before input queued through the control object, and an empty queue
    // gives an escape. "point 1 2 0" comes back in full form, with decimals and its view.
    EXPECT_EQ(taken, QStringList({"point 1.0 2.0 0.0 view=1", "pick 2A", "escape"}));
    Get(Get(app, "ActiveDrawing"), "FullName");
    Get(app, "version");
    ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
    EXPECT_EQ(ExitCode(p), 0);
    // The file is compared whole, so the calls to the control object above must leave no line in
    // it. Backslashes inside a quoted value are doubled in the journal.
    EXPECT_EQ(tree.read("journal.txt"), "call Application.ActiveDrawing get() -> Drawing[plan.tcw]\n"
                                        "call Drawing[plan.tcw].FullName get() -> \"C:\\\\tc\\\\plan.tcw\"\n"
                                        "call Application.version get() -> \"21.1\"\n");
}

// A person clicks by typing statements on the program's standard input. With --wait-input a member that
// finds no input left prints the CAD's prompt and "waiting for input" and reads the next line; a wrong
// line is told on stderr and skipped; at the input's end the click is an Escape.
TEST_F(Program, TypedLinesAreInputAndAWaitingMemberReadsThem)
{
    QProcess* p = Launch({"--family", "ACAD", "--wait-input"}, "document C:\\dwg\\plan.dwg");
    const Variant control = Control();
    // Both lines go out in one write, so the wrong one must be skipped without losing the point
    // behind it.
    p->write("bogus 1\npoint 1 2 0\n");
    ASSERT_TRUE(p->waitForBytesWritten(240000));
    EXPECT_EQ(Call(control, "TakeInput").toString(), "point 1.0 2.0 0.0 view=1");
    p->write("pick 3EA\n");
    ASSERT_TRUE(p->waitForBytesWritten(240000));
    EXPECT_EQ(Call(control, "TakeInput").toString(), "pick 3EA");
    // Closing the channel is the end of the input, which turns the next TakeInput into an escape.
    p->closeWriteChannel();
    const Variant utility = Get(Get(Variant(GetActiveObject("AutoCad.Application")), "ActiveDocument"), "Utility");
    // The space and the carriage return at the end of the prompt are missing from the expected
    // output, where a line feed follows the colon directly.
    Call(utility, "Prompt", {QString::fromUtf8("Wskaż punkt na rastrze: \r")});
    EXPECT_EQ(Call(control, "TakeInput").toString(), "escape");
    const QByteArray waiting = QString::fromUtf8("Wskaż punkt na rastrze:\nwaiting for input (point X Y Z, corner X Y Z, "
                                                 "pick HANDLE, escape)\n").toUtf8();
    QByteArray out;
    while (!out.contains(waiting) && p->waitForReadyRead(240000))
        out += p->readAllStandardOutput();
    EXPECT_TRUE(out.contains(waiting)) << out.toStdString();
    ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
    EXPECT_EQ(ExitCode(p), 0);
    // Read after the exit, so the message has surely arrived; it quotes the wrong line.
    EXPECT_TRUE(p->readAllStandardError().contains("cadsim: bogus 1: "));
}

// SIGTERM ends the program also while a program of its own keeps it busy.
TEST_F(Program, SigtermEndsItWhateverItRuns)
{
    QProcess* p = Launch({"--family", "ACAD"}, "document C:\\cad\\plan.dwg");
    const QString started = tree.file("started");
    dde::Conversation conversation;
    ASSERT_TRUE(conversation.Open("AutoCAD.R22.DDE", "SYSTEM"));
    // The file is created before the endless loop begins, so its existence shows that the program
    // has started to run.
    ASSERT_TRUE(conversation.Execute(QStringLiteral("(progn (close (open \"%1\" \"w\")) (while T (setq x 1)))\r").arg(started), false));
    QElapsedTimer waited;
    waited.start();
    // Waits by serving the transport in steps of 20 ms instead of sleeping, so that incoming
    // traffic is still handled.
    while (!QFile::exists(started) && waited.elapsed() < 240000)
        Transport::Instance().ServeIncomingFor(20);
    ASSERT_TRUE(QFile::exists(started)) << "the endless program did not start";
    ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
    // 128 + 15 = 143 is an exit code of the program's own, not a death by signal, which would give
    // -2. Idle programs in the other tests end with 0 on the same signal.
    EXPECT_EQ(ExitCode(p), 128 + SIGTERM);
}

// Under a runtime folder too deep for a socket address it still serves; a runtime folder it must refuse
// ends it with a message and exit code 4.
TEST_F(Program, ServesUnderAnyFoldersOrSaysWhyNot)
{
    // One folder name of 120 characters already exceeds the 108 bytes that Linux allows for a Unix
    // socket path.
    const QString deep = tree.path() + "/" + QString(120, 'd');
    ASSERT_TRUE(QDir().mkpath(deep) && QFile::setPermissions(deep, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    {
        // Set before Launch because the child inherits the environment, and kept while this
        // process looks for the program under the same folder.
        testsupport::EnvGuard runtime{"XDG_RUNTIME_DIR", deep.toStdString()};
        QProcess* p = Launch({"--family", "ICAD"}, "document C:\\cad\\a.dwg");
        const Variant app(GetActiveObject("ICAD.Application"));
        EXPECT_EQ(Get(Get(app, "ActiveDocument"), "FullName").toString(), "C:\\cad\\a.dwg");
        Call(Control(), "Quit");
        EXPECT_EQ(ExitCode(p), 0);
        Transport::Instance().Reset();
    }
    ASSERT_TRUE(QDir().mkpath(tree.file("xdg")) && QFile::setPermissions(tree.file("xdg"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The folder itself has the same owner-only permissions as the deep one that worked. What
    // differs is that the entry inside it is a symbolic link to another folder.
    ASSERT_TRUE(QFile::link(tree.path(), tree.file("xdg/sheetsmith")));
    testsupport::EnvGuard xdg{"XDG_RUNTIME_DIR", tree.file("xdg").toStdString()};
    QProcess* refused = Launch({"--family", "ICAD"}, "document C:\\cad\\a.dwg", false);
    EXPECT_EQ(ExitCode(refused), 4);
    const QByteArray err = refused->readAllStandardError();
    EXPECT_TRUE(err.contains("cadsim: cannot serve: runtime folder")) << err.toStdString();
}
