// Commands and keyins: the member and the bytes the CAD got per family, route and wait; long keyins
// split into an "@" file; nanoCAD's LSP; the CMDACTIVE wait on the virtual clock; DDE's buffer; the prompt.
#include "cadlink/CadCommands.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/tests/LinkTestSupport.h"

#include "core/AppIniFile.h"
#include "platform/os/ProcessPriority.h"
#include "platform/os/TempFolder.h"
#include "platform/ui/Tick.h"
#include "testdata/support/WriteFailure.h"

using namespace linktest;

namespace {

class Commands : public LinkTest {
protected:
    void TearDown() override
    {
        os::SetProcessPriorityObserver(nullptr);
        LinkTest::TearDown();
    }
};

// The journal shows both ends of a send: the text the simulated CAD received (command or keyin)
// and the channel that carried it. An automation call is listed after the text, with its result; a
// dde line stands before it. Among these rows the wait flag changes the member only for
// MicroStation V8: SendKeyin when waiting, SendCommand when queued.
TEST_F(Commands, FamilyRouteAndWait)
{
    struct Row {
        const char* name;
        const char* profile;
        int32_t cadType;
        bool automation;
        bool wait;
        QStringList sent;
    };
    const Row rows[] = {
        {"AutoCAD, automation", "autocad", cadAcad, true, false,
         {"command \"ZOOM\\rE\\r\"", "call Document[plan.dwg].SendCommand call(\"ZOOM\\rE\\r\") -> Empty"}},
        {"AutoCAD, automation, waiting", "autocad", cadAcad, true, true,
         {"command \"ZOOM\\rE\\r\"", "call Document[plan.dwg].SendCommand call(\"ZOOM\\rE\\r\") -> Empty"}},
        {"AutoCAD, DDE", "autocad", cadAcad, false, false, {"dde AutoCAD.R22.DDE|SYSTEM \"ZOOM\\rE\\r\"", "command \"ZOOM\\rE\\r\""}},
        {"IntelliCAD with RunCommand", "progecad", cadIcad, true, false,
         {"command \"ZOOM\\rE\\r\"", "call Application.RunCommand call(\"ZOOM\\rE\\r\") -> Empty"}},
        {"IntelliCAD with SendCommand", "intellicad", cadIcad, true, true,
         {"command \"ZOOM\\rE\\r\"", "call Document[plan.dwg].SendCommand call(\"ZOOM\\rE\\r\") -> Empty"}},
        {"MicroStation V8, waiting: SendKeyin", "microstation-v8", cadUstn8, true, true,
         {"keyin \"FIT VIEW EXTENDED\"", "call CadInputQueue.SendKeyin call(\"FIT VIEW EXTENDED\") -> Empty"}},
        {"MicroStation V8, queued: SendCommand", "microstation-v8", cadUstn8, true, false,
         {"keyin \"FIT VIEW EXTENDED\"", "call CadInputQueue.SendCommand call(\"FIT VIEW EXTENDED\", False) -> Empty"}},
        {"MicroStation V8, DDE", "microstation-v8", cadUstn8, false, false, {"dde Ustn|keyin \"FIT VIEW EXTENDED\"", "keyin \"FIT VIEW EXTENDED\""}},
        {"MicroStation J: MbeSendCommand", "microstation-v7", cadUstn7, true, false,
         {"keyin \"FIT VIEW EXTENDED\"", "call Application.MbeSendCommand call(\"FIT VIEW EXTENDED\") -> Empty"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearStores();
        Connect(row.profile, row.cadType, row.automation);
        if (row.cadType == cadUstn7)
            CadLinkStateForSetup().settings.useaxauto = true;
        // A keyin holds no line end; an AutoCAD command answers its prompts with CR.
        const bool ustn = row.cadType == cadUstn7 || row.cadType == cadUstn8;
        EXPECT_EQ(SendCadCommandEx(ustn ? QStringLiteral("FIT VIEW EXTENDED") : QStringLiteral("ZOOM\rE\r"), row.wait), 1);
        EXPECT_EQ(Sent(), row.sent);
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        // Google Test runs SetUp and TearDown once per test, so the loop calls them itself to give
        // each row a fresh fixture. The order matters: the SetUp after the last row is paired with
        // the framework's own TearDown.
        TearDown();
        SetUp();
    }
}

// Where a command is sent it carries no control character its builder did not mean: an ESC inside an
// AutoCAD command, a line end in a keyin, NUL anywhere. Nothing goes, and the log says why.
TEST_F(Commands, AControlCharacterNoBuilderMeantIsNotSent)
{
    const QString esc(QChar(27));
    const struct {
        const char* name;
        const char* profile;
        int32_t cadType;
        bool automation;
        QString command;
    } rows[] = {
        {"AutoCAD, automation: ESC inside", "autocad", cadAcad, true, QStringLiteral("_-layer\r_n\ra") + esc + QStringLiteral("(entdel (entlast))\r")},
        {"AutoCAD, DDE: NUL", "autocad", cadAcad, false, QStringLiteral("_LINE") + QChar(0) + QStringLiteral("0,0\r")},
        {"IntelliCAD: LF", "intellicad", cadIcad, true, QStringLiteral("_LINE\n0,0\r")},
        {"MicroStation V8, automation: CR", "microstation-v8", cadUstn8, true, QStringLiteral("lv=a\rMACRO x")},
        {"MicroStation V8, DDE: ESC", "microstation-v8", cadUstn8, false, esc + QStringLiteral("lv=a")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ClearStores();
        Connect(row.profile, row.cadType, row.automation);
        ClearLog();
        EXPECT_EQ(SendCadCommandEx(row.command, false), 0);
        // DdeExecute is also called directly, because it has to refuse the text by itself and not
        // rely on SendCadCommandEx. Each refusal logs one line, hence two lines without automation
        // and one with it.
        if (!row.automation) {
            EXPECT_EQ(hookplane::DdeExecute(row.command, false), 0);
        }
        EXPECT_EQ(Sent(), QStringList());
        EXPECT_EQ(LogLines().filter(QStringLiteral("not sent to the CAD (control character")).size(), row.automation ? 1 : 2)
            << Std(LogLines().join(u'\n'));
        TearDown();
        SetUp();
    }
}

TEST_F(Commands, NoChannelAndEmptyCommands)
{
    Connect("turbocad", cadTurbo);
    EXPECT_EQ(SendCadCommand(QStringLiteral("x")), crNoOperation);
    EXPECT_EQ(ShowCadPrompt(QStringLiteral("a"), QStringLiteral("b")), crNoOperation);
    TearDown();
    SetUp();
    Connect("autocad", cadAcad);
    // An empty command succeeds without touching the CAD: the journal stays empty even though a
    // wait is asked for, so CMDACTIVE is not read either.
    EXPECT_EQ(SendCadCommandEx(QString(), true), 1);
    EXPECT_TRUE(Journal().isEmpty()) << Std(Journal().join('\n'));
}

TEST_F(Commands, LongKeyinsGoThroughAFile)
{
    Connect("microstation-v8", cadUstn8);
    // Each XY= makes one data point in the simulated MicroStation, so the count tells whether the
    // whole keyin was run: 26 from the loop and one from the tail make 27, wherever the text was
    // split.
    auto points = [&] {
        int n = 0;
        for (const QString& l : Journal())
            n += l.startsWith(QLatin1String("datapoint ")) ? 1 : 0;
        return n;
    };
    // The lengths sit on both sides of the limit: 11 characters plus 26 times 9 make 245; a tail
    // of 10 gives 255 and a tail of 11 gives 256.
    QString line = QStringLiteral("PLACE LINE;");
    for (int i = 0; i < 26; ++i)
        line += QStringLiteral("XY=10,20;");
    // 255 characters: sent whole.
    const QString whole = line + QStringLiteral("XY=1234,67");
    ASSERT_EQ(whole.size(), 255);
    EXPECT_EQ(SendCadCommandEx(whole, true), 1);
    ASSERT_FALSE(Sent().isEmpty());
    EXPECT_EQ(Sent()[0], QStringLiteral("keyin \"") + whole + QLatin1Char('"'));
    EXPECT_EQ(points(), 27);

    // 256: split at the last ";" in reach; MicroStation runs the rest from the file.
    sim->journal().Clear();
    const QString longer = line + QStringLiteral("XY=12345,67");
    ASSERT_EQ(longer.size(), 256);
    EXPECT_EQ(SendCadCommandEx(longer, true), 1);
    ASSERT_FALSE(Sent().isEmpty());
    const QString sent = Sent()[0];
    // The journal line reads keyin "head;@file". The part up to the opening quote is 7 characters
    // long, so the head starts at 7; the file name starts 2 after the ";" and runs up to the
    // closing quote, which chopped(1) drops.
    const qsizetype at = sent.indexOf(QStringLiteral(";@"));
    ASSERT_GT(at, 0) << Std(sent);
    const QString file = sent.mid(at + 2).chopped(1);
    EXPECT_TRUE(longer.startsWith(sent.mid(7, at - 7) + QLatin1Char(';')));
    // at - 7 is the head's length and 2 stands for ";@". With the file name they share the limit
    // of 255, so a longer temporary path leaves room for a shorter head only.
    EXPECT_LE(at - 7 + 2 + file.size(), 255) << "the new keyin fits one line";
    EXPECT_EQ(points(), 27);
    EXPECT_FALSE(QFileInfo::exists(file)) << "deleted after a wait";

    // Without waiting the file stays, registered for the end of the run.
    sim->journal().Clear();
    // The call returns before it is known that the file was read, so the file cannot be deleted
    // here as it is after a wait.
    EXPECT_EQ(SendCadCommandEx(longer, false), 1);
    const QString queued = Sent()[0];
    EXPECT_TRUE(QFileInfo::exists(queued.mid(queued.indexOf(QStringLiteral(";@")) + 2).chopped(1)));
    EXPECT_TRUE(QFileInfo::exists(AppIniFileName()) && os::IsPathInside(AppIniFileName(), tree.path()))
        << "its record is kept in the test's settings, not the user's: " << Std(AppIniFileName());

    // No ";" in reach: nothing sent.
    sim->journal().Clear();
    // 300 characters with no ";" give no place to cut. The answer is 0 and no shortened keyin goes
    // out, since a part of it would be a different command.
    EXPECT_EQ(SendCadCommandEx(QString(300, QLatin1Char('D')), true), 0);
    EXPECT_TRUE(Sent().isEmpty());
    EXPECT_TRUE(MissingInOrder(LogLines(), {QStringLiteral("without a \";\"")}, false).isEmpty());
}

TEST_F(Commands, LongKeyinWhoseFileCannotBeWrittenIsNotSent)
{
    Connect("microstation-v8", cadUstn8);
    QString keyin = QStringLiteral("PLACE LINE");
    // The start of 10 characters and 201 points of 13 make 2623. At most 255 fit the first line,
    // so well over 2000 are left for the file, far past the guard's 512.
    for (int i = 0; i < 201; ++i)
        keyin += QStringLiteral(";XY=%1,%2").arg(1000 + i).arg(2000 + i);
    {
        const WriteFailureGuard limit(512);
        EXPECT_EQ(SendCadCommandEx(keyin, true), 0);
    }
    EXPECT_TRUE(Sent().isEmpty()) << Std(Sent().join('\n'));
}

TEST_F(Commands, NanoCadLsp)
{
    cadsim::Profile p = ProfileNamed(QStringLiteral("nanocad"));
    StartSim(p);
    // The class name has to be stored before InitCad runs: CadType says only cadIcad, and this
    // name singles out nanoCAD.
    ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane\\ICAD"),
                             QStringLiteral("hpIcadClassString"), QStringLiteral("nanoCAD.Application")));
    CadLinkStateForSetup().platform.CadType = cadIcad;
    ASSERT_EQ(InitCad(), 1);
    DisconnectCad();
    ASSERT_EQ(CadLink().platform.CadVersion, 250);
    // A command may come bare or with the link's CommandPrefix in front. The LSP call must stand
    // directly before the "(", so with a prefix it lands after ^C^C and not at the start of the
    // text.
    for (const QString& command : {QStringLiteral("(princ 1)"), CadLink().facts.CommandPrefix + QStringLiteral("(princ 1)")}) {
        sim->journal().Clear();
        EXPECT_EQ(SendCadCommand(command), 1);
        ASSERT_FALSE(Sent().isEmpty());
        const QString expected = command.startsWith(QLatin1Char('(')) ? QStringLiteral("command \"LSP\\rE\\r(princ 1)\"")
                                                                      : QStringLiteral("command \"^C^CLSP\\rE\\r(princ 1)\"");
        EXPECT_EQ(Sent()[0], expected);
    }
}

TEST_F(Commands, CmdActiveWaits)
{
    struct Row {
        const char* name;
        const char* profile;
        int32_t cadType;
        std::vector<int32_t> cmdActive;
        bool wait;
        bool prefixSent;
        int64_t slept;
    };
    // Trace of {2, 2, 2, 0}: a busy read, 500 ms, still busy, the command goes out, a busy read,
    // 700 ms, idle; 1200 ms in all. In {1, 1, 0} the second read is still 1, so the prefix is sent
    // before the command, and the third read already finds the CAD idle: 500 ms. A second read of
    // 2 sends no prefix.
    const Row rows[] = {
        {"[1,1,0] with wait: the prefix first", "autocad-lt", cadAcad, {1, 1, 0}, true, true, 500},
        {"[1,1,0] without wait: no read, no prefix", "autocad-lt", cadAcad, {1, 1, 0}, false, false, 0},
        {"[1,0] with wait: idle at the second read", "autocad-lt", cadAcad, {1, 0}, true, false, 500},
        {"[2,2,2,0]: 500 ms, then 700 ms", "autocad-lt", cadAcad, {2, 2, 2, 0}, true, false, 1200},
        {"[0,8,0]: 700 ms after the command", "autocad-lt", cadAcad, {0, 8, 0}, true, false, 700},
        {"IntelliCAD waits 600 ms first", "intellicad", cadIcad, {0, 0}, true, false, 600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Connect(row.profile, row.cadType);
        std::vector<os::PriorityClass> priorities;
        os::SetProcessPriorityObserver([&](os::PriorityClass p) { priorities.push_back(p); });
        sim->faults().SetCmdActiveSequence(row.cmdActive);
        const int64_t before = clock.Elapsed();
        EXPECT_EQ(SendCadCommandEx(QStringLiteral("REGEN\r"), row.wait), 1);
        EXPECT_EQ(clock.Elapsed() - before, row.slept);
        const QStringList sent = Sent();
        const QString prefixLine = QStringLiteral("command ") + cadsim::QuoteBytes(os::ToCp1250(CadLink().facts.CommandPrefix));
        EXPECT_EQ(sent.contains(prefixLine), row.prefixSent) << Std(sent.join('\n'));
        EXPECT_TRUE(sent.contains(QStringLiteral("command \"REGEN\\r\"")));
        // Waiting lowers the process to Idle and puts it back to Normal, once each; without a wait
        // the priority is not touched. The whole list is compared, so a missing restore would
        // show.
        const std::vector<os::PriorityClass> expected =
            row.wait ? std::vector<os::PriorityClass>{os::PriorityClass::Idle, os::PriorityClass::Normal}
                     : std::vector<os::PriorityClass>{};
        EXPECT_EQ(priorities, expected);
        // The lambda refers to priorities, which ends with this pass of the loop; the observer
        // must be gone before that.
        os::SetProcessPriorityObserver(nullptr);
        TearDown();
        SetUp();
    }
}

TEST_F(Commands, ACadNeverIdleIsWaitedForInTheWindowUntilAborted)
{
    ui::ScopedTickInterval fast(5);
    Connect("autocad", cadAcad);
    // Far more busy reads than the wait can use up, so the CAD stays busy until the queued Abort
    // ends the window.
    sim->faults().SetCmdActiveSequence(std::vector<int32_t>(100000, 1));
    dialogs.Queue(ui::mrAbort);
    const int64_t before = clock.Elapsed();
    EXPECT_EQ(SendCadCommandEx(QStringLiteral("REGEN\r"), true), 0);
    EXPECT_GE(clock.Elapsed() - before, 12000);
    // The bound of 13300 ms allows one pause of 500 and one of 700 ms beyond the quiet time of
    // 12000, and 100 ms more.
    EXPECT_LT(clock.Elapsed() - before, 12000 + 500 + 700 + 100);
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1);
    EXPECT_EQ(dialogs.ShownDialogs()[0].formName, QStringLiteral("WaitFrm"));
    EXPECT_EQ(os::ProcessPriorityClass(), os::PriorityClass::Normal);
    EXPECT_FALSE(CadLink().connection.LinkOpen);

    // The window closes by itself once the CAD is idle.
    sim->faults().SetCmdActiveSequence(std::vector<int32_t>(30, 1));
    EXPECT_EQ(SendCadCommandEx(QStringLiteral("REGEN\r"), true), 1);
    EXPECT_EQ(dialogs.ShownDialogs().size(), 2);
}

TEST_F(Commands, InABatchRunTheWaitForACadInACommandEndsWithoutAWindow)
{
    struct Row {
        const char* name;
        int busyReads;
        int result;
        int64_t minMs;
        int64_t maxMs;
    };
    // With no window to open, a second quiet time follows the first. At 700 ms a read, 25 busy
    // reads take about 17000 ms: past 12000 but short of 24000, so the command succeeds. 300 reads
    // outlast both quiet times, and the send is given up with 0.
    const Row rows[] = {
        {"never idle: given up after the quiet time twice", 300, 0, 2 * 12000, 2 * 12000 + 500 + 2 * 700},
        {"idle within the second quiet time", 25, 1, 12000, 2 * 12000},
    };
    ui::ScopedTickInterval fast(5);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Connect("autocad", cadAcad);
        ui::BatchPolicy batch;
        ui::ScopedDialogPolicy noPerson(batch);
        ClearLog();
        sim->faults().SetCmdActiveSequence(std::vector<int32_t>(row.busyReads, 1));
        const int64_t before = clock.Elapsed();
        EXPECT_EQ(SendCadCommandEx(QStringLiteral("REGEN\r"), true), row.result);
        EXPECT_GE(clock.Elapsed() - before, row.minMs);
        EXPECT_LE(clock.Elapsed() - before, row.maxMs);
        EXPECT_EQ(os::ProcessPriorityClass(), os::PriorityClass::Normal);
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        const bool givenUp = MissingInOrder(LogLines(), {QStringLiteral("given up: ")}, false).isEmpty();
        EXPECT_EQ(givenUp, row.result == 0);
        TearDown();
        SetUp();
    }
}

TEST_F(Commands, FailingReadsAfterASuccessCountAsBusy)
{
    ui::ScopedTickInterval fast(5);
    Connect("autocad", cadAcad);
    sim->faults().SetCmdActiveSequence({0});
    // Every read after the first raises.
    sim->faults().Raise(QStringLiteral("GetVariable"), int32_t(automation::E_FAIL));
    sim->faults().SetCmdActiveSequence({});
    dialogs.Queue(ui::mrAbort);
    EXPECT_EQ(SendCadCommandEx(QStringLiteral("REGEN\r"), true), 1) << "no read succeeded: idle";
    // Reads that fail from the start do not count as busy, so no wait window opens and the queued
    // Abort is not used.
    EXPECT_EQ(dialogs.ShownDialogs().size(), 0);
}

TEST_F(Commands, DdeBuffer)
{
    Connect("autocad", cadAcad, false);
    // 1023 bytes is the longest command that goes by DDE; one more is refused whole, not cut.
    // Plain ASCII takes one byte per character, so the string's length is its byte count.
    const QString fits = QString(1023, QLatin1Char('a'));
    EXPECT_EQ(SendCadCommand(fits), 1);
    EXPECT_EQ(Sent().size(), 2);
    sim->journal().Clear();
    EXPECT_EQ(SendCadCommand(fits + QLatin1Char('a')), 0);
    EXPECT_TRUE(Sent().isEmpty());
    EXPECT_TRUE(MissingInOrder(LogLines(), {QStringLiteral("DDE command of 1024 bytes does not fit the buffer: not sent")}).isEmpty());
}

TEST_F(Commands, PromptTexts)
{
    struct Row {
        const char* profile;
        int32_t cadType;
        const char* command;
        const char* prompt;
        QStringList calls;
    };
    // An "@" leaves its half alone, so only ShowPrompt or only ShowCommand is called. AutoCAD has
    // one line for both: a CR, the command, a colon and the prompt. Two empty texts become a
    // single space or, for zwcad-plus, 59 spaces and a CR.
    const Row rows[] = {
        {"microstation-v8", cadUstn8, "@", "Wskaż punkt", {"call Application.ShowPrompt call(\"Wskaż punkt\") -> Empty"}},
        {"microstation-v8", cadUstn8, "Kalibracja", "@", {"call Application.ShowCommand call(\"Kalibracja\") -> Empty"}},
        {"autocad", cadAcad, "Kalibracja", "Wskaż punkt",
         {"call Utility[plan.dwg].Prompt call(\"\\rKalibracja: Wskaż punkt\") -> Empty"}},
        {"bricscad", cadAcad, "", "", {"call Utility[plan.dwg].Prompt call(\"\\r \") -> Empty"}},
        {"zwcad-plus", cadAcad, "", "",
         {"call Utility[plan.dwg].Prompt call(\"\\r" + QString(59, QLatin1Char(' ')) + "\\r\") -> Empty"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.profile);
        Connect(row.profile, row.cadType);
        EXPECT_EQ(ShowCadPrompt(QString::fromUtf8(row.command), QString::fromUtf8(row.prompt)), 1);
        QStringList calls;
        // Other journal lines are dropped and the three prompt members kept, so the comparison is
        // exact: an extra call for the "@" half would fail the row.
        for (const QString& l : Journal())
            if (l.contains(QLatin1String(".Prompt call(")) || l.contains(QLatin1String(".ShowPrompt call("))
                || l.contains(QLatin1String(".ShowCommand call(")))
                calls << l;
        EXPECT_EQ(calls, row.calls);
        TearDown();
        SetUp();
    }
    // MicroStation's calls failing end the operation with 0, the link closed.
    Connect("microstation-v8", cadUstn8);
    sim->faults().Raise(QStringLiteral("ShowPrompt"), int32_t(automation::E_FAIL));
    EXPECT_EQ(ShowCadPrompt(QStringLiteral("a"), QStringLiteral("b")), 0);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
}

} // namespace
