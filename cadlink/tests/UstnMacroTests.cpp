// MicroStation BASIC macros through the link: the generated texts against golden files, RunUstnMacro
// and its short forms run by the simulated MicroStation in process (files, journal, the wait window on
// the virtual clock), the version read through a macro, and the detection steps that read it over DDE.
#include "cadlink/CadConnect.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/CadUstnMacro.h"
#include "cadlink/drawing/Elements.h"
#include "cadlink/tests/LinkTestSupport.h"

#include "core/MyUtls.h"
#include "core/widgets/Wait.h"
#include "platform/automation/HResult.h"
#include "testdata/support/ChildProcess.h"
#include "platform/os/TempFolder.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <cmath>

using namespace linktest;
using hookplane::AnswerFirstLine;
using hookplane::DetectUstnV7First;
using hookplane::DetectUstnV8First;
using hookplane::EndsWithEndSub;
using hookplane::MacroFileBytes;
using hookplane::QueueWaitMacro;
using hookplane::StartUstnMacro;
using hookplane::RunUstnMacroWait;
using hookplane::UstnVersionNumber;
using hookplane::VersionQueryMacro;
using hookplane::WithCompletionLines;

namespace {

// A table row's profile, edited as the row says.
template <class Row>
cadsim::Profile RowProfile(const Row& row)
{
    cadsim::Profile p = ProfileNamed(QString::fromLatin1(row.profile));
    // An empty std::function tests false, so a row whose edit is {} runs on the named profile as
    // it stands.
    if (row.edit)
        row.edit(p);
    return p;
}

// A file that cannot be opened reads as empty bytes, the same as an empty file. Callers compare
// with non-empty text, so a file that was never written shows up as a mismatch rather than as an
// error here.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A golden file of testdata with its folder placeholder filled.
QByteArray Golden(const QString& name, const QString& dir)
{
    // EXPECT is used because an ASSERT cannot return from a function that gives back a value. A
    // missing golden file is therefore named here, and the comparison goes on with empty bytes.
    QByteArray bytes = ReadBytes(testsupport::TestDataPath(name));
    EXPECT_FALSE(bytes.isEmpty()) << Std(name);
    return bytes.replace("{DIR}", dir.toUtf8());
}

// The folder is a fixed string that goes both into the generator and into Golden, which puts it
// where the file has {DIR}. The texts thus come out the same on any machine, and no macro is run.
TEST(UstnMacroTexts, GeneratedProgramsMatchTheirGoldenFiles)
{
    const QString dir = QStringLiteral("/tmp/sheetsmith-1000");
    const QStringList config = {QStringLiteral("Sub main"),
                                QStringLiteral("Dim vv as String"),
                                QStringLiteral("vv = MbeGetConfigVar(\"MS_RFDIR\")"),
                                QStringLiteral("Open \"") + dir + QStringLiteral("/config.tmp\" For Output As #1"),
                                QStringLiteral("Print #1,vv"),
                                QStringLiteral("Close #1"),
                                QStringLiteral("End Sub")};
    // The comparison is on bytes, so line ends and encoding count as much as the words.
    EXPECT_EQ(MacroFileBytes(WithCompletionLines(config, dir + QStringLiteral("/marker"))),
              Golden(QStringLiteral("basic/completion.bas"), dir));
    EXPECT_EQ(MacroFileBytes(QueueWaitMacro(dir + QStringLiteral("/wait.bas.tmp"))), Golden(QStringLiteral("basic/queue_wait.bas"), dir));
    EXPECT_EQ(MacroFileBytes(VersionQueryMacro(dir + QStringLiteral("/version.tmp"))), Golden(QStringLiteral("basic/version.bas"), dir));

    // A lower-case ending also takes the completion lines; the texts go out in Windows-1250.
    const QStringList prompt = {QStringLiteral("Sub main"), QStringLiteral("MbeWritePrompt \"Wskaż narożnik\""),
                                QStringLiteral("  end sub ")};
    EXPECT_EQ(MacroFileBytes(WithCompletionLines(prompt, dir + QStringLiteral("/marker"))),
              Golden(QStringLiteral("ustnmacro/prompt_completion.bas"), dir));
}

// Case and white space around the words are ignored, but the last line must hold nothing else: a
// trailing comment or one empty line after End Sub makes the answer false. An empty program is
// false too, so there may be no last line to look at. The waited runs below depend on this: a
// program that passes gets completion lines, one that fails is followed by the queue wait.
TEST(UstnMacroTexts, OnlyAnEndSubLastLineCountsAsTheEnding)
{
    const struct {
        QStringList lines;
        bool ending;
    } rows[] = {
        {{"Sub main", "End Sub"}, true},
        {{"Sub main", " \tEND SUB  "}, true},
        {{"Sub main", "End Sub", ""}, false},
        {{"Sub main", "End Sub ' done"}, false},
        {{"Function f", "End Function"}, false},
        {{}, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(EndsWithEndSub(row.lines), row.ending) << Std(row.lines.join('|'));
}

TEST(UstnVersionText, TextsGiveTheirNumbers)
{
    const struct {
        const char* text;
        float number;
    } rows[] = {
        {"08.11.09.357", 8.1109357f},
        {"Version 08.11.09.357", 8.1109357f},
        {"Wersja 10.00.00.25", 10.000025f},
        {"07.01.05.01 x64", 7.010501f},
        {"08.05.02.70-x86", 8.050270f},
        {"x64", 0},
        {"8", 0},
        {"", 0},
        {"MicroStation", 0},
        {"99999999999999999999999999999999999999999999999", 0}, // beyond a float
    };
    // Floats near 8 lie about 0.00000095 apart, so the last digits are rounded. EXPECT_FLOAT_EQ
    // allows four such steps, where an exact comparison with a decimal text could fail.
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(UstnVersionNumber(QString::fromUtf8(row.text)), row.number) << row.text;
}

TEST(UstnVersionText, TheAnswerFileGivesItsFirstLine)
{
    EXPECT_EQ(AnswerFirstLine("08.11.09.357\r\nsecond\r\n"), QStringLiteral("08.11.09.357"));
    EXPECT_EQ(AnswerFirstLine("Wersja 10\n"), QStringLiteral("Wersja 10"));
    EXPECT_EQ(AnswerFirstLine(""), QString());
    // The upper bound is exclusive, so the bytes run from 1 to 255 and no zero byte can end the
    // text early. The fixed seed gives the same megabyte at each run.
    QByteArray binary(1 << 20, '\0');
    QRandomGenerator random(7);
    for (char& c : binary)
        c = char(random.bounded(1, 256));
    // With the line ends replaced, the whole megabyte is one line, which is the longest input the
    // reader of the first line gets here.
    binary.replace('\r', 'x').replace('\n', 'y');
    const QString line = AnswerFirstLine(binary);
    // Half of the megabyte is enough to show that the line was not cut to some short length,
    // without tying the test to an exact count of decoded characters.
    EXPECT_GT(line.size(), 1 << 19);
    // Random bytes may hold long runs of digits or stray dots; whatever is found in them, the
    // number must not become infinite or NaN.
    EXPECT_TRUE(std::isfinite(UstnVersionNumber(line)));
}

// Fixture for the runs against the simulated MicroStation. A test connects, runs a macro, and then
// reads three traces: the journal of what the simulation received and did, the log of the link,
// and the files left in the private temporary folder. Waiting goes by the virtual clock, so
// elapsed times can be compared exactly.
class UstnMacros : public LinkTest {
protected:
    QStringList macro; // the program of the next run
    void SetUp() override
    {
        LinkTest::SetUp();
        // Paths are built as dir plus "/name", so the separator at the end of the folder is cut
        // off once here.
        dir = os::PrivateTempDir().chopped(1);
    }
    // InitCad on the profile as the main window does it, by automation or by DDE; the link closed again.
    void Connect(cadsim::Profile p, int32_t cadType, bool automation)
    {
        ConnectProfile(p, cadType, automation);
        if (cadType == cadUstn7 && automation)
            CadLinkStateForSetup().settings.useaxauto = true;
        // Connecting leaves its own traces; over DDE it even runs a version macro. Clearing the
        // journal and the log afterwards lets the tests count keyins from zero.
        sim->journal().Clear();
        ClearLog();
    }
    void Connect(const char* profile, int32_t cadType, bool automation)
    {
        Connect(ProfileNamed(QString::fromLatin1(profile)), cadType, automation);
    }
    // The lines of a program that writes "ran.txt" with a Polish text.
    QStringList Program(const char* ending = "End Sub") const
    {
        // Five lines, which the tests use to count what a run appends. The Polish word is there
        // for its letters outside ASCII: the bytes of ran.txt show which encoding the macro went
        // out in. The ending is a parameter because the way it is written decides how a waited run
        // learns of the end.
        return {QStringLiteral("Sub main"), QStringLiteral("Open \"") + dir + QStringLiteral("/ran.txt\" For Output As #1"),
                QStringLiteral("Print #1,\"zażółć\""), QStringLiteral("Close #1"), QString::fromLatin1(ending)};
    }
    QString File(const char* name) const { return dir + QLatin1Char('/') + QLatin1String(name); }
    bool Exists(const char* name) const { return QFileInfo::exists(File(name)); }
    QStringList Keyins() const
    {
        // Journal lines starting with "keyin " are what the simulation received, those starting
        // with "dde " are the messages that carried it. One macro over DDE therefore gives two
        // entries, while one by automation gives a single entry, as the counts below expect.
        QStringList out;
        for (const QString& l : Journal())
            if (l.startsWith(QLatin1String("keyin ")) || l.startsWith(QLatin1String("dde ")))
                out << l;
        return out;
    }
    void ExpectJournal(const QStringList& parts) const
    {
        // The parts must appear in this order, with other lines allowed between them. Suffix
        // matching is off because callers pass pieces from inside a line, such as a MACRO keyin
        // without its closing quote.
        const QString missing = MissingInOrder(Journal(), parts, false);
        EXPECT_TRUE(missing.isEmpty()) << "journal line missing: " << Std(missing) << "\n" << Std(Journal().join('\n'));
    }
    void ExpectLog(const QStringList& lines, bool suffix = true) const
    {
        // By default the given texts are matched as line endings. A caller that knows just the
        // beginning or middle of a message has to pass false for suffix.
        const QString missing = MissingInOrder(LogLines(), lines, suffix);
        EXPECT_TRUE(missing.isEmpty()) << "log line missing: " << Std(missing) << "\n" << Std(LogLines().join('\n'));
    }

    QString dir; // the private temporary folder, without its "/"
};

TEST_F(UstnMacros, WaitedRunAppendsTheCompletionLinesAndEndsWhenTheMarkerHasContent)
{
    const struct {
        const char* name;
        const char* profile;
        int32_t cadType;
        bool automation;
        const char* channel; // the journal line that carried the keyin
        const char* ending;
    } rows[] = {
        {"V8 by automation", "microstation-v8", cadUstn8, true, "call CadInputQueue.SendKeyin call(\"MACRO ", "End Sub"},
        {"V8 over DDE", "microstation-v8", cadUstn8, false, "dde Ustn|keyin \"MACRO ", "end sub"},
        {"J by automation", "microstation-v7", cadUstn7, true, "call Application.MbeSendCommand call(\"MACRO ", "  END SUB"},
        {"J over DDE", "microstation-v7", cadUstn7, false, "dde Ustn|keyin \"MACRO ", "End Sub"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ClearStores();
        Connect(row.profile, row.cadType, row.automation);
        QStringList lines = Program(row.ending);
        // The answer 2 means the completion marker was seen. In the tests below, 1 stands for a
        // macro that was started without such a confirmation, and 0 for one that did not run or
        // whose wait was given up.
        EXPECT_EQ(RunUstnMacro(lines, true, QStringLiteral("czekam"), 1, 12, QString()), 2);
        // In Windows-1250 the four Polish letters are the single bytes BF, F3, B3 and E6. Had the
        // macro gone out as UTF-8, each of them would have taken two bytes. The line end is the
        // one that Print adds.
        EXPECT_EQ(ReadBytes(File("ran.txt")), QByteArray("za\xBF\xF3\xB3\xE6\r\n"));
        const QString source = dir + QStringLiteral("/vtustnc.bas");
        // The source path is joined to the channel's own journal text, so the count of one proves
        // both the route taken and that the macro was sent a single time.
        EXPECT_EQ(Journal().filter(QString::fromLatin1(row.channel) + source).size(), 1) << Std(Journal().join('\n'));
        ExpectJournal({QStringLiteral("keyin \"MACRO ") + source, QStringLiteral("basic vtustnc.bas run"), QStringLiteral("file ran.txt")});
        // The marker is the last file the program wrote, and it is gone again.
        const QStringList journal = Journal();
        // The marker's name is not known to the test, so it is taken from the journal: mid(5) cuts
        // off "file " and leaves the name to look for in the folder.
        const QString markerLine = journal.filter(QStringLiteral("file ")).last();
        EXPECT_NE(markerLine, QStringLiteral("file ran.txt"));
        EXPECT_FALSE(QFileInfo::exists(File(markerLine.mid(5).toLatin1().constData())));
        // The source, the .ba file beside it and the .bab break marker must all be gone after a
        // waited run that ended well.
        EXPECT_FALSE(Exists("vtustnc.bas"));
        EXPECT_FALSE(Exists("vtustnc.ba"));
        EXPECT_FALSE(Exists("vtustnc.bab"));
        EXPECT_TRUE(dialogs.ShownDialogs().isEmpty());
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        if (!row.automation) // the DDE route reconnects before it sends
            ExpectLog({QStringLiteral("Zakończono połączenie z CAD"), QStringLiteral("DDE włączone"), QStringLiteral("Zakończono połączenie z CAD")});
        // Rows share one test, so the fixture is taken down and set up by hand to give the next
        // row a fresh simulation. The order keeps the calls paired: the last SetUp here is matched
        // by the TearDown that the framework calls at the end.
        TearDown();
        SetUp();
    }
}

TEST_F(UstnMacros, ARunWithoutWaitLeavesItsFilesForTheNextRun)
{
    Connect("microstation-v8", cadUstn8, true);
    macro = Program();
    EXPECT_EQ(StartUstnMacro(macro), 1);
    // The file on disk is still there because nothing waited for the macro, and so nothing knew
    // when it could be deleted.
    EXPECT_EQ(ReadBytes(File("vtustnc.bas")), MacroFileBytes(Program())) << "no completion lines without wait";
    EXPECT_TRUE(Exists("vtustnc.ba"));
    EXPECT_TRUE(Exists("ran.txt"));
    // Without a wait the V8 keyin goes through SendCommand with False, whereas the waited run in
    // the test above goes through SendKeyin. A test that makes one of these calls fail has to pick
    // the right one.
    ExpectJournal({QStringLiteral("call CadInputQueue.SendCommand call(\"MACRO ") + dir + QStringLiteral("/vtustnc.bas\", False)")});

    // The waited run removes them first and after.
    QFile::remove(File("ran.txt"));
    QStringList lines = Program();
    EXPECT_EQ(RunUstnMacroWait(lines), 2);
    EXPECT_TRUE(Exists("ran.txt"));
    EXPECT_FALSE(Exists("vtustnc.bas"));
    EXPECT_FALSE(Exists("vtustnc.ba"));
    // The caller's list itself is changed: five lines become nine. Code that runs the same list
    // again would pass on a program that already has its completion lines, which is why tests
    // build a new one.
    EXPECT_EQ(lines.size(), Program().size() + 4) << "the program took the completion lines";
}

TEST_F(UstnMacros, AProgramWithoutEndSubIsFollowedByTheQueueWait)
{
    const struct {
        const char* name;
        bool automation;
        QStringList channel;
    } rows[] = {
        // With automation the queue wait sends its macro and awaits nothing.
        {"V8 by automation", true, {"call CadInputQueue.SendCommand call(\"MACRO {DIR}/vtustnc.bas\", False)",
                                    "call CadInputQueue.SendCommand call(\"MACRO {DIR}/wait.bas\", False)"}},
        {"V8 over DDE", false, {"dde Ustn|keyin \"MACRO {DIR}/vtustnc.bas\"", "dde Ustn|keyin \"MACRO {DIR}/wait.bas\""}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ClearStores();
        Connect("microstation-v8", cadUstn8, row.automation);
        QStringList lines = Program();
        // The empty line at the end makes EndsWithEndSub false, though the program still compiles
        // and runs. It is six lines long before the run and must be six after it, since no marker
        // can be asked for.
        lines << QString();
        // The answer is 1 and not 2: the macro was sent and the queue wait followed, but no marker
        // confirmed its end.
        EXPECT_EQ(RunUstnMacroWait(lines), 1);
        EXPECT_EQ(lines.size(), Program().size() + 1) << "no completion lines";
        QStringList channel = row.channel;
        channel.replaceInStrings(QStringLiteral("{DIR}"), dir);
        // One journal line for each macro shows that neither was sent twice and that both took the
        // row's channel.
        for (const QString& line : channel)
            EXPECT_EQ(Journal().filter(line).size(), 1) << Std(line);
        // The order is the point: the wait macro comes after the program has written its file, so
        // the output of the wait macro tells that the program is through the queue.
        ExpectJournal({QStringLiteral("keyin \"MACRO ") + dir + QStringLiteral("/vtustnc.bas"), QStringLiteral("file ran.txt"),
                       QStringLiteral("keyin \"MACRO ") + dir + QStringLiteral("/wait.bas"), QStringLiteral("file wait.bas.tmp")});
        // The wait macro's output stays behind, while the wait macro itself and its .ba file are
        // deleted.
        EXPECT_EQ(ReadBytes(File("wait.bas.tmp")), QByteArray(" 123 \r\n"));
        EXPECT_FALSE(Exists("wait.bas"));
        EXPECT_FALSE(Exists("wait.ba"));
        EXPECT_FALSE(Exists("vtustnc.bas"));
        EXPECT_TRUE(dialogs.ShownDialogs().isEmpty());
        TearDown();
        SetUp();
    }
}

TEST_F(UstnMacros, VersionTenRunsNoMacro)
{
    Connect("microstation-v10", cadUstn8, true);
    // The rest proves something only if the profile was really read as version 10 or later, so the
    // test stops here otherwise.
    ASSERT_GE(CadLink().platform.CadVersionNumber, 10);
    QStringList lines = Program();
    EXPECT_EQ(RunUstnMacroWait(lines), 0);
    EXPECT_EQ(StartUstnMacro(macro), 0);
    EXPECT_TRUE(Keyins().isEmpty()) << Std(Journal().join('\n'));
    EXPECT_FALSE(Exists("vtustnc.bas"));
}

TEST_F(UstnMacros, AnOldMacroStillHeldIsRetriedOnceAfterASecond)
{
    cadsim::Profile p = ProfileNamed(QStringLiteral("microstation-v8"));
    // 600000 ms are ten minutes of virtual time, far longer than the one second that the retry
    // allows. The lock therefore ends when the test calls ReleaseMacroFiles, not by itself.
    p.macroLockHoldMs = 600000; // MicroStation keeps the files locked after the run
    Connect(p, cadUstn8, true);
    macro = Program();
    EXPECT_EQ(StartUstnMacro(macro), 1);
    ASSERT_TRUE(sim->keyins()->HoldsMacroFiles());
    ASSERT_TRUE(IsFileLocked(File("vtustnc.bas")));

    const int64_t before = clock.Elapsed();
    EXPECT_EQ(StartUstnMacro(macro), 0);
    // Exactly 1000 ms pass: one failed attempt, one pause of a second, one more attempt, then the
    // answer 0. Further retries would show up as more elapsed time.
    EXPECT_EQ(clock.Elapsed() - before, 1000);
    EXPECT_EQ(Keyins().size(), 1) << "nothing sent the second time";
    EXPECT_TRUE(Exists("vtustnc.bas"));

    sim->keyins()->ReleaseMacroFiles();
    const int64_t released = clock.Elapsed();
    EXPECT_EQ(StartUstnMacro(macro), 1);
    // With the files free the first attempt succeeds, so the clock must not move at all.
    EXPECT_EQ(clock.Elapsed(), released);
    EXPECT_EQ(Keyins().size(), 2);
}

TEST_F(UstnMacros, AMacroThatDoesNotCompileEndsInTheAbortedWaitWindowAndLeavesTheBreakMarker)
{
    Connect("microstation-v8", cadUstn8, false);
    // The second line does not compile, so the program never gets as far as the completion lines
    // and no marker appears. The wait can end just by its limit and the user's abort.
    macro = {QStringLiteral("Sub main"), QStringLiteral("If Then Else"), QStringLiteral("End Sub")};
    // The wait polls every 700 ms and opens its window once a second less than the 12 s limit has passed.
    int64_t shownAfter = -1;
    const int64_t before = clock.Elapsed();
    // The callback runs while the window is shown and notes the time since the start; the window
    // then answers with Abort.
    dialogs.Queue({ui::mrAbort, {}, [&](QDialog*) { shownAfter = clock.Elapsed() - before; }});
    EXPECT_EQ(RunMacroWait(macro), 0);
    EXPECT_GE(shownAfter, 11000) << "silent until the limit";
    // Polls 700 ms apart fall at 10500 and 11200 ms. The first is still below 11000 and stays
    // silent, the second opens the window, which puts it inside the range from 11000 up to 11700.
    EXPECT_LT(shownAfter, 11000 + 700) << "the window at the first poll past the limit";
    EXPECT_EQ(clock.Elapsed() - before, shownAfter) << "nothing awaited after the abort";
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1);
    EXPECT_EQ(dialogs.ShownDialogs()[0].text, QStringLiteral("Komunikacja z MicroStation..."));
    EXPECT_EQ(dialogs.ShownDialogs()[0].formName, QStringLiteral("WaitFrm"));
    ExpectJournal({QStringLiteral("basic vtustnc.bas compile error line 2")});
    // Aborting leaves this small .bab file next to the deleted source. Its bytes are checked
    // because it is what the next run has to find and remove.
    EXPECT_EQ(ReadBytes(File("vtustnc.bab")), QByteArray(" \r\n"));
    EXPECT_FALSE(Exists("vtustnc.bas"));

    macro = Program();
    EXPECT_EQ(StartUstnMacro(macro), 1);
    EXPECT_FALSE(Exists("vtustnc.bab")) << "the next run deletes the break marker";
}

TEST_F(UstnMacros, ARaisedKeyinCallAnswersZeroWithTheLinkClosed)
{
    cadsim::Profile p = ProfileNamed(QStringLiteral("microstation-v8"));
    // SendKeyin is the call that a waited V8 run by automation uses, so raising there makes the
    // start itself fail, after the connection has been made without trouble.
    p.raisingMembers.insert(QStringLiteral("CadInputQueue.SendKeyin"), int32_t(automation::E_FAIL));
    Connect(p, cadUstn8, true);
    QStringList lines = Program();
    // A failed start is answered with 0 at once. Without that, the run would wait the full limit
    // for a marker that no macro is going to write.
    EXPECT_EQ(RunUstnMacro(lines, true, QStringLiteral("czekam"), 1, 12, QString()), 0);
    EXPECT_TRUE(dialogs.ShownDialogs().isEmpty()) << "nothing is awaited after a failed start";
    EXPECT_FALSE(Exists("ran.txt"));
    EXPECT_FALSE(Exists("vtustnc.bas"));
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    ExpectLog({QStringLiteral("MicroStation macro not run: the CAD did not take the MACRO keyin")});
}

// The detection window is paused once before a waited run starts its macro and resumed once after the
// wait, also when the wait was aborted or the start failed; runs that wait for nothing leave it alone.
// Each event notes how many MACRO keyins cadsim had got by then.
TEST_F(UstnMacros, AWaitedRunPausesTheDetectionWindowOnceAroundIt)
{
    auto raiseKeyin = [](cadsim::Profile& p) {
        p.raisingMembers.insert(QStringLiteral("CadInputQueue.SendKeyin"), int32_t(automation::E_FAIL));
    };
    // The number counts keyins at the moment of the event: none sent at the pause, one sent by the
    // time of the resume. A pause that came after the send would read "pause after 1".
    const QStringList around1 = {QStringLiteral("pause after 0"), QStringLiteral("resume after 1")};
    const struct {
        const char* name;
        const char* profile;
        int32_t cadType;
        bool automation;
        std::function<void(cadsim::Profile&)> edit;
        std::function<double()> run;
        double answer;
        QStringList events;
    } rows[] = {
        {"V8 by automation, a waited run", "microstation-v8", cadUstn8, true, {},
         [this] { QStringList lines = Program(); return double(RunUstnMacroWait(lines)); }, 2, around1},
        {"J over DDE, a waited run", "microstation-v7", cadUstn7, false, {},
         [this] { QStringList lines = Program(); return double(RunUstnMacroWait(lines)); }, 2, around1},
        {"V8 over DDE, no End Sub: the queue wait inside the same pause", "microstation-v8", cadUstn8, false, {},
         [this] {
             QStringList lines = Program();
             // The empty last line brings in the queue wait, so two macros go out within one pause
             // and the resume reads "after 2". A second pair of events would mean that the queue
             // wait paused the window on its own.
             lines << QString();
             return double(RunUstnMacroWait(lines));
         },
         1, {QStringLiteral("pause after 0"), QStringLiteral("resume after 2")}},
        {"V8 over DDE, a macro that does not compile: the wait window aborted", "microstation-v8", cadUstn8, false, {},
         [this] {
             // This event is added directly, without a keyin count, and so shows that the wait
             // window opened between the pause and the resume.
             dialogs.Queue({ui::mrAbort, {}, [this](QDialog*) { host->detectWindow << QStringLiteral("wait window"); }});
             macro = {QStringLiteral("Sub main"), QStringLiteral("If Then Else"), QStringLiteral("End Sub")};
             return double(RunMacroWait(macro));
         },
         0, {QStringLiteral("pause after 0"), QStringLiteral("wait window"), QStringLiteral("resume after 1")}},
        {"V8 by automation, the keyin raised", "microstation-v8", cadUstn8, true, raiseKeyin,
         [this] { QStringList lines = Program(); return double(RunUstnMacroWait(lines)); }, 0,
         {QStringLiteral("pause after 0"), QStringLiteral("resume after 0")}},
        {"V8 over DDE, the version read by macro", "microstation-v8", cadUstn8, false, {},
         [] {
             // Over DDE the connection has already read the version. Clearing it makes the number
             // below the result of this call.
             CadLinkStateForSetup().platform.CadVersionNumber = 0;
             // The answer column is a double, so the float is widened here and the expected value
             // is written as a widened float too. The plain double 8.1109357 is a slightly
             // different number and would not match.
             return double(GetCadVersion());
         },
         double(8.1109357f), around1},
        {"V8 by automation, a run without wait", "microstation-v8", cadUstn8, true, {},
         [this] {
             macro = Program();
             return double(StartUstnMacro(macro));
         },
         1, {}},
        {"V8 over DDE, the queue wait alone", "microstation-v8", cadUstn8, false, {},
         [] {
             // Called by itself, the queue wait must leave the window alone; the pause belongs to
             // the waited run that may contain it.
             hookplane::WaitUstnMacroQueue();
             return 0.0;
         },
         0, {}},
        {"version 10: nothing run", "microstation-v10", cadUstn8, true, {},
         [this] { QStringList lines = Program(); return double(RunUstnMacroWait(lines)); }, 0, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ClearStores();
        Connect(RowProfile(row), row.cadType, row.automation);
        // The window is switched on after Connect and the list emptied, so that events from making
        // the connection do not mix with those of the run.
        host->detectWindowExists = true;
        host->detectWindow.clear();
        host->onDetectWindow = [this](bool) {
            // Only this run's folder: a DDE message left queued by an earlier test may arrive meanwhile.
            qsizetype keyins = 0;
            // Lines beginning with "keyin " are counted and the "dde " ones are not, so a macro
            // counts once whichever channel carried it.
            for (const QString& l : sim->journal().Lines())
                keyins += l.startsWith(QStringLiteral("keyin \"MACRO ") + dir + QLatin1Char('/')) ? 1 : 0;
            // The host adds its pause or resume entry before it makes this call, and the count is
            // attached to that last entry. With an empty list, last() would have nothing to refer
            // to.
            host->detectWindow.last() += QStringLiteral(" after %1").arg(keyins);
        };
        EXPECT_DOUBLE_EQ(row.run(), row.answer);
        EXPECT_EQ(host->detectWindow, row.events) << Std(Journal().join(QLatin1Char('\n')));
        // The callback reads the simulation's journal, so it is removed before TearDown takes the
        // fixture apart.
        host->onDetectWindow = nullptr;
        host->detectWindowExists = false;
        TearDown();
        SetUp();
    }
}

// The macro's path stands between quotes in the MACRO keyin and in the program's Open lines. A
// quote in the folder name would end that text early and a line break would split the line, so the
// run must stop before it sends anything.
TEST_F(UstnMacros, AFolderThatCannotStandInQuotesIsRefused)
{
    for (const char* name : {"with\"quote", "with\nbreak"}) {
        SCOPED_TRACE(name);
        Connect("microstation-v8", cadUstn8, false);
        const QString odd = tree.file(QString::fromLatin1(name));
        ASSERT_TRUE(QDir().mkpath(odd));
        // The folder is switched after Connect, so the connection and the version macro it runs
        // still use the ordinary one.
        testsupport::EnvGuard tmp("TMPDIR", odd.toStdString());
        macro = Program();
        EXPECT_EQ(RunMacroWait(macro), 0);
        EXPECT_EQ(StartUstnMacro(macro), 0);
        // The version is read by a macro as well, so it meets the same refusal and comes out as 0.
        EXPECT_FLOAT_EQ(GetCadVersion(), 0);
        EXPECT_TRUE(Keyins().isEmpty()) << Std(Journal().join('\n'));
        EXPECT_TRUE(dialogs.ShownDialogs().isEmpty());
        // The given text is just the beginning of the message, so suffix matching is turned off.
        ExpectLog({QStringLiteral("Text not sent to the CAD as ")}, false);
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        TearDown();
        SetUp();
    }
}

TEST_F(UstnMacros, TheVersionComesFromTheMacrosAnswerFile)
{
    // The inner lambda holds its own copy of the text, because it is called later, when the row's
    // profile is built and the argument is long gone.
    auto version = [](const QString& text) { return [text](cadsim::Profile& p) { p.version = text; }; };
    const struct {
        const char* name;
        const char* profile;
        int32_t cadType;
        bool automation;
        std::function<void(cadsim::Profile&)> edit;
        float number;
    } rows[] = {
        {"J by automation", "microstation-v7", cadUstn7, true, {}, 7.010501f},
        {"J over DDE", "microstation-v7", cadUstn7, false, {}, 7.010501f},
        {"V8 over DDE", "microstation-v8", cadUstn8, false, {}, 8.1109357f},
        {"V8 over DDE, a Polish text", "microstation-v8", cadUstn8, false, version(QStringLiteral("Wersja 08.11.09.357 x64")), 8.1109357f},
        {"an answer without digits", "microstation-v8", cadUstn8, false, version(QStringLiteral("MicroStation")), 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ClearStores();
        Connect(RowProfile(row), row.cadType, row.automation);
        // A number left by the connection would let the checks below pass without a new read.
        CadLinkStateForSetup().platform.CadVersionNumber = 0;
        EXPECT_FLOAT_EQ(GetCadVersion(), row.number);
        EXPECT_FLOAT_EQ(CadLink().platform.CadVersionNumber, row.number);
        ExpectJournal({QStringLiteral("MACRO ") + dir + QStringLiteral("/vtustnc.bas"), QStringLiteral("basic vtustnc.bas run"),
                       QStringLiteral(".tmp")});
        // The answer file's name is taken from the journal. The program writes its answer before
        // its completion marker, so the first .tmp line is the answer; mid(5) removes "file ".
        const QString answer = Journal().filter(QStringLiteral(".tmp")).first().mid(5);
        EXPECT_FALSE(QFileInfo::exists(File(answer.toLatin1().constData()))) << "the answer file is deleted";
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        TearDown();
        SetUp();
    }
}

TEST_F(UstnMacros, NoAnswerOrAMegabyteOfBinaryGivesNoCrash)
{
    // The macro never ends: no answer file, the wait window is aborted.
    Connect("microstation-v8", cadUstn8, false);
    // The limit is lowered after Connect, so the version read by the connection is not cut off.
    // From here on a program is stopped before it can write an answer.
    sim->keyins()->limits().maxSteps = 1;
    dialogs.Queue(ui::mrAbort);
    // Starting from 5 shows that a failed read overwrites the stored number with 0 and does not
    // leave the old one in place.
    CadLinkStateForSetup().platform.CadVersionNumber = 5;
    EXPECT_FLOAT_EQ(GetCadVersion(), 0);
    EXPECT_FLOAT_EQ(CadLink().platform.CadVersionNumber, 0);
    EXPECT_EQ(dialogs.ShownDialogs().size(), 1);
    ExpectJournal({QStringLiteral("basic vtustnc.bas stopped after")});
    TearDown();
    SetUp();

    cadsim::Profile p = ProfileNamed(QStringLiteral("microstation-v8"));
    QString binary;
    QRandomGenerator random(11);
    for (int i = 0; i < (1 << 20); ++i)
        binary += QChar(char16_t(random.bounded(1, 256)));
    p.version = binary;
    // Without line ends the megabyte reaches the reader as a single first line, as in the text
    // test above, but this time by way of a macro's answer file.
    p.version.replace(QLatin1Char('\r'), QLatin1Char('x')).replace(QLatin1Char('\n'), QLatin1Char('y'));
    Connect(p, cadUstn8, false); // InitCad reads the version
    EXPECT_TRUE(std::isfinite(CadLink().platform.CadVersionNumber));
    // The list of shown dialogs still holds the aborted window from the first half, so a count of
    // one means that none was added.
    EXPECT_EQ(dialogs.ShownDialogs().size(), 1) << "no wait window for the second read";
}

// The detection routines read the version over DDE, where no running object answers.
TEST_F(UstnMacros, DetectionReadsTheVersionOverDde)
{
    auto notRunning = [](const char* progId) {
        // Taking the program id off the running list makes the lookup of a running object fail,
        // which pushes the detection on to DDE even for the product it looks for first.
        return [progId](cadsim::Profile& p) { p.running.removeAll(QString::fromLatin1(progId)); };
    };
    // The column alsoOther says whether the product not looked for first may be taken. The third
    // row shows its effect: J answers with 7.010501, V8 alone is wanted, so nothing is found and
    // the type is cadNone, yet the version that was read stays stored.
    const struct {
        const char* name;
        const char* profile;
        std::function<void(cadsim::Profile&)> edit;
        bool v8First;
        bool alsoOther;
        bool found;
        int32_t cadType;
        float version;
        QStringList log;
    } rows[] = {
        {"V8 first finds V8 by its version", "microstation-v8", notRunning("MicroStationDGN.Application"), true, false, true, cadUstn8,
         8.1109357f,
         {"getobj dla Ustn v8 nie powiodło się", "Próbuję dde dla ustn", "DDE włączone", "dde powiodło się, sprawdzam wersję ustn",
          "Próbuję jeszcze raz ole z użyciem CreateOleObject dla ustn v8"}},
        {"V8 first finds J and takes it", "microstation-v7", {}, true, true, true, cadUstn7, 7.010501f,
         {"getobj dla Ustn v8 nie powiodło się", "dde powiodło się, sprawdzam wersję ustn", "Próbuję ole dla Ustn v7"}},
        {"V8 first finds J but looks for V8 only", "microstation-v7", {}, true, false, false, cadNone, 7.010501f,
         {"dde powiodło się, sprawdzam wersję ustn"}},
        {"V7 first finds V8 by its version", "microstation-v8", {}, false, true, true, cadUstn8, 8.1109357f,
         {"GetObj dla Ustn v7 nie powiodło się", "DDE powiodło się, sprawdzam wersję ustn", "Próbuję OLE dla Ustn v8"}},
        {"V7 first finds J by its version", "microstation-v7", notRunning("MicroStation.Application"), false, false, true, cadUstn7,
         7.010501f,
         {"GetObj dla Ustn v7 nie powiodło się", "DDE powiodło się, sprawdzam wersję ustn",
          "Próbuję jeszcze raz OLE z użyciem CreateOleObject dla ustn v7"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ClearStores();
        // The simulation is started without Connect, because making the first contact is the work
        // of the detection routines under test.
        StartSim(RowProfile(row));
        const bool found = row.v8First ? DetectUstnV8First(row.alsoOther) : DetectUstnV7First(row.alsoOther);
        EXPECT_EQ(found, row.found);
        EXPECT_EQ(CadLink().platform.CadType, row.cadType);
        EXPECT_FLOAT_EQ(CadLink().platform.CadVersionNumber, row.version);
        ExpectLog(row.log);
        ExpectJournal({QStringLiteral("dde Ustn|keyin \"MACRO ") + dir + QStringLiteral("/vtustnc.bas\""), QStringLiteral("basic vtustnc.bas run")});
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        EXPECT_TRUE(dialogs.ShownDialogs().isEmpty());
        TearDown();
        SetUp();
    }
}

// A version read whose wait is given up after the macro wrote its answer, but before its completion
// marker, leaves no answer file behind.
TEST_F(UstnMacros, AnAnswerWrittenBeforeTheWaitWasGivenUpIsDeleted)
{
    Connect("microstation-v8", cadUstn8, false);
    sim->keyins()->limits().maxSteps = 5; // the answer is written and closed, the marker never opened
    dialogs.Queue(ui::mrAbort);
    CadLinkStateForSetup().platform.CadVersionNumber = 0;
    EXPECT_FLOAT_EQ(GetCadVersion(), 0);
    EXPECT_EQ(dialogs.ShownDialogs().size(), 1);
    ExpectJournal({QStringLiteral("basic vtustnc.bas stopped after")});
    // The files written are matched by name pattern, since the answer's name is not fixed. The
    // marker would have matched as well, so a count of one shows that the program stopped between
    // the two.
    const QStringList written = Journal().filter(QRegularExpression(QStringLiteral("^file .*\\.tmp$")));
    ASSERT_EQ(written.size(), 1) << "the answer, and no marker\n" << Std(Journal().join('\n'));
    const QString answer = written[0].mid(5);
    EXPECT_FALSE(QFileInfo::exists(dir + QLatin1Char('/') + answer)) << "the answer file is left behind";
}

// The answer a waited macro wrote is taken only once MicroStation has let go of the macro: while it holds
// the macro, another run of it may be rewriting the answer. Each reader tries once more after a second,
// takes nothing and leaves no answer file; once the CAD lets go, the same reader takes the answer.
TEST_F(UstnMacros, AnAnswerIsTakenOnlyOnceMicroStationHasLetGoOfTheMacro)
{
    // Both extents readers take these four as outputs. The test looks at their return value and
    // not at the numbers.
    double a = 0, b = 0, c = 0, d = 0;
    // Each entry wraps one reader so that true means an answer was taken. The same call must give
    // false while the lock holds and true once it is gone.
    const struct {
        const char* name;
        std::function<bool()> answered;
    } rows[] = {
        {"the version",
         [] {
             CadLinkStateForSetup().platform.CadVersionNumber = 0;
             return GetCadVersion() > 8;
         }},
        {"a configuration variable",
         [] { return hookplane::GetCadConfigVar(QStringLiteral("MS_DEF")).value_or(Variant()).toString() == QStringLiteral("/dgn/"); }},
        {"the drawing's extents", [&] { return GetDrawingExtents(a, b, c, d); }},
        {"the selection's extents", [&] { return GetSelectionExtent(a, b, c, d); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        cadsim::Profile p = ProfileNamed(QStringLiteral("microstation-v8"));
        p.macroLockHoldMs = 600000;
        Connect(p, cadUstn8, false);
        sim->keyins()->ReleaseMacroFiles(); // the version's macro run by the connection
        // The version read during the connection met the same lock, so the number is set by hand.
        // The readers need to see a V8 that runs macros.
        CadLinkStateForSetup().platform.CadVersionNumber = 8.11f;
        sim->drawing().SetVariable(QStringLiteral("MS_DEF"), Variant(QStringLiteral("/dgn/")));
        // The extents readers need something to measure: one line element, which is also selected
        // so that the selection is not empty.
        ASSERT_TRUE(sim->RunScript(QStringLiteral("element LINE points=10,20;30,40 filepos=100\nselect 100")));
        const int64_t before = clock.Elapsed();
        EXPECT_FALSE(row.answered());
        // The exact second shows one pause and one more attempt, as in the test of the held macro
        // above, here after the macro has already run.
        EXPECT_EQ(clock.Elapsed() - before, 1000) << "tried once more after a second";
        EXPECT_EQ(LogLines().filter(QStringLiteral("nie zwolnił makra")).size(), 1) << Std(LogLines().join(u'\n'));
        // The lookahead leaves out the macro's own files, whose names begin with vtustnc, and
        // keeps the answers and markers that the program wrote.
        const QStringList written = Journal().filter(QRegularExpression(QStringLiteral("^file (?!vtustnc)")));
        ASSERT_FALSE(written.isEmpty()) << "the macro wrote its answer\n" << Std(Journal().join('\n'));
        for (const QString& line : written)
            EXPECT_FALSE(QFileInfo::exists(dir + QLatin1Char('/') + line.mid(5))) << Std(line) << " is left behind";

        sim->keyins()->ReleaseMacroFiles();
        // The second pass repeats the setup with no hold at all. The lock is then the one
        // difference, so a reader that fails here fails for some other reason.
        p.macroLockHoldMs = 0;
        TearDown();
        SetUp();
        Connect(p, cadUstn8, false);
        CadLinkStateForSetup().platform.CadVersionNumber = 8.11f;
        sim->drawing().SetVariable(QStringLiteral("MS_DEF"), Variant(QStringLiteral("/dgn/")));
        ASSERT_TRUE(sim->RunScript(QStringLiteral("element LINE points=10,20;30,40 filepos=100\nselect 100")));
        EXPECT_TRUE(row.answered());
        EXPECT_TRUE(LogLines().filter(QStringLiteral("nie zwolnił makra")).isEmpty());
        TearDown();
        SetUp();
    }
}

// A macro file whose bytes do not all reach the disk is not started. A largest-file limit in a child
// process stands in for a full disk; the macro is short enough to stay in the write buffer until its
// file is closed, so only that last write meets the limit. The child reports what it saw as bits of its
// exit code. A short macro still runs under the same limit.
TEST_F(UstnMacros, AMacroFileCutShortIsNotStarted)
{
    Connect("microstation-v8", cadUstn8, true);
    constexpr long kLimit = 4096;
    QStringList cut = Program();
    // The comment lines go in after Sub main, so End Sub stays last and the waited run still takes
    // its completion lines. A hundred lines of 80 characters are 8000 bytes; line ends and the
    // program bring them over 8192, twice the limit, and still below the 16384 checked next.
    for (int i = 0; i < 100; ++i)
        cut.insert(1, QStringLiteral("' ") + QString(78, QLatin1Char('x')));
    ASSERT_GT(MacroFileBytes(cut).size(), 2 * kLimit);
    ASSERT_LT(MacroFileBytes(cut).size(), 16 * 1024) << "bigger writes skip the buffer";
    // Each fault has its own bit, so one exit code can carry several: 5 would mean that the run
    // did not answer 0 and that the file was left.
    enum : int { kAnswer = 1, kSent = 2, kLeft = 4, kShortFailed = 8 };
    const std::pair<int, const char*> meanings[] = {
        {kAnswer, "the cut macro's run did not answer 0"},
        {kSent, "the cut macro was started"},
        {kLeft, "the cut macro file was left"},
        {kShortFailed, "a short macro did not run under the same limit"},
    };
    for (const bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "waited" : "without wait");
        // Expectations that fail in the child would not reach this process, so the child collects
        // faults in a number and the parent turns them into messages. What the child changes in
        // its journal and dialog queue does not come back either, which lets both passes start
        // from the same state.
        const int seen = testsupport::RunInChild(
            [&] {
                int faults = 0;
                sim->journal().Clear();
                macro = cut;
                if (wait)
                    dialogs.Queue(ui::mrAbort); // for the wait window of a cut macro that was started
                faults |= (wait ? RunMacroWait(macro) : StartUstnMacro(macro)) == 0 ? 0 : kAnswer;
                faults |= Keyins().isEmpty() ? 0 : kSent;
                faults |= Exists("vtustnc.bas") ? kLeft : 0;
                macro = Program();
                // The expected answers differ: 2 for a waited run that saw its marker, 1 for a
                // plain start. The run is evaluated before the look for ran.txt, so the file is
                // checked after the macro had its chance to write it.
                faults |= (wait ? RunMacroWait(macro) == 2 : StartUstnMacro(macro) == 1) && Exists("ran.txt") ? 0 : kShortFailed;
                return faults;
            },
            kLimit);
        // A negative value is no set of fault bits. Testing bits in it would report faults that
        // the child never saw, so the test stops first.
        ASSERT_GE(seen, 0) << "the child did not end by itself";
        for (const auto& [bit, meaning] : meanings)
            EXPECT_EQ(seen & bit, 0) << meaning;
    }
}

} // namespace
