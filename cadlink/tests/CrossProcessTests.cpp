// The real link against the cadsim program in another process, on the real clock: the first
// connection, a command, a busy CAD, a CAD that dies inside a call and the member calls of drawn elements.
#include "cadlink/tests/CadsimProcessTest.h"
#include "cadlink/CadLinkStateSetup.h"

#include "platform/automation/Dispatch.h"
#include "platform/automation/PublishedWindows.h"
#include "platform/automation/RunningObjectTable.h"

#include <QElapsedTimer>
#include <QProcess>

using namespace linktest;

namespace {

// Drives the real link against a cadsim program in another process and judges the outcome by what
// that program recorded. A test launches one family, sets the CAD type, connects with InitCad and
// disconnects, then runs link operations, with faults set through the control object where a
// failure is wanted. What the operations sent is read back from the program's journal, and what
// they drew from its element list. Both grow while the program runs, so the drawing checks mark
// their length first and compare only what was added. The fixture's cad, host and tree are shared
// by the whole test.
class AcrossProcesses : public CadsimProcessTest {
protected:

    // Returns once the program has said "ready", so InitCad, which follows in each test, finds it
    // running. The one-line script opens plan.dwg, and that file name is why the expected journal
    // lines read Document[plan.dwg] and ModelSpace[plan.dwg].
    void Launch(const char* family)
    {
        StartCadsim(cad, family, tree.write(QStringLiteral("script.txt"), "document C:\\dwg\\plan.dwg\n"));
    }
    static Variant Control() { return CadsimControl(); }
    // The drawing's elements as the cadsim program lists them, one a line.
    static QStringList Elements()
    {
        // Skipping empty parts makes an empty drawing a list of size 0. A plain split of an empty
        // string would give one empty entry, and the count taken before a drawing would be off by
        // one.
        return automation::Get(Control(), QStringLiteral("Elements")).toString().split(u'\n', Qt::SkipEmptyParts);
    }
    // The line goes to the program as it stands. The tests use three forms: "busy member" delays a
    // member, "die-in" ends the program inside a call and "raise" makes a member answer with an
    // error code.
    void Fault(const char* line) { automation::Call(Control(), QStringLiteral("Fault"), {Variant(QLatin1String(line))}); }

    // The member calls the CAD received while the drawing ran, one journal line each, inside an open link.
    QStringList MemberCallsOf(const std::function<int()>& draw, int result)
    {
        // Declared before the mark is taken and held until the return, so calls that open the link
        // land in the journal ahead of the mark and stay out of the result.
        const CadLinkScope link;
        // The mark is a length in characters, which works because the journal is only added to
        // while the drawing runs; text from this position on belongs to the drawing.
        const qsizetype before = JournalText().size();
        EXPECT_EQ(draw(), result);
        QStringList calls;
        // Lines of other kinds, such as "command", "dde" or "window", are dropped, as is the empty
        // piece after a final line break. Order and duplicates are kept, so a repeated call shows
        // up as a difference.
        for (const QString& line : JournalText().mid(before).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("call ")))
                calls << line;
        return calls;
    }
};

// A drawing routine's call and the element the CAD's drawing holds after it (as cadsim lists it).
struct Drawing {
    std::function<int()> run;
    const char* element;
};

// One row of the table below: the mode and fault to set, the routine to run, and the result,
// member calls and element to expect. A row without a fault or result of its own expects crDone.
struct Drawn {
    const char* name;
    // Decides the route for a USTN line: true builds it through the object model, false sends a
    // "place line" keyin. USTN text uses the object model either way, but gets a Redraw only when
    // this is false.
    bool drawingMode;
    Drawing draw;
    QStringList calls;
    const char* fault = nullptr; // set before the drawing, for good
    int result = crDone;
};

// The steps build on one another: the connection must stand before the commands, and the death
// comes last because nothing can be served after it.
TEST_F(AcrossProcesses, AutoCadCommandBusyAndDeath)
{
    Launch("ACAD");
    CadLinkStateForSetup().platform.CadType = cadAcad;
    ASSERT_EQ(InitCad(), 1);
    DisconnectCad();
    // DisconnectCad closes the link but leaves CadConnected set; only the failed search for a CAD
    // at the end of this test is expected to clear it.
    EXPECT_TRUE(CadLink().connection.CadConnected);
    EXPECT_EQ(Std(CadLink().facts.CommandPrefix), "");

    EXPECT_EQ(SendCadCommandEx(QStringLiteral("ZOOM\rE\r"), true), 1);
    // The journal writes a carriage return as a backslash and an r, so the expected text holds
    // those two characters where the command sent held one.
    EXPECT_TRUE(JournalText().contains(QStringLiteral("command \"ZOOM\\rE\\r\"")));

    // Busy for 2 s: retried until served.
    Fault("busy member GetVariable 2 2000");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(SendCadCommandEx(QStringLiteral("REGEN\r"), true), 1);
    // The bound lies 500 ms under the 2000 ms of the fault, leaving room for timing differences,
    // yet is far longer than a command that did not wait would take.
    EXPECT_GE(timer.elapsed(), 1500);

    // Dies inside the call: the operation fails at once, the next one finds no CAD, once.
    Fault("die-in SendCommand");
    timer.restart();
    EXPECT_EQ(SendCadCommand(QStringLiteral("REGEN\r")), 0);
    // Less than the 1500 ms the busy case had to last, so a dead CAD that was retried like a busy
    // one would fail here.
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    // The process must really be gone before the next command, which is to find no CAD at all
    // rather than one that is still ending.
    EXPECT_TRUE(cad->waitForFinished(5000));
    // Counted relative to this point, so the check below holds whatever the host showed before,
    // and a second window for the same command would fail it.
    const int before = host->noCadWindows;
    EXPECT_EQ(SendCadCommand(QStringLiteral("REGEN\r")), 0);
    EXPECT_EQ(host->noCadWindows, before + 1);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    EXPECT_FALSE(CadLink().connection.CadConnected);
}

TEST_F(AcrossProcesses, DrawnElementsReachTheCadAsTheSameMemberCallsInOrder)
{
    // The first two coordinates change places on the way to the CAD: the point 100, 200 given here
    // arrives as 200,100 in the element and in the AddLine call.
    const Drawing line{[] { return DrawCadLine(100, 200, 0, 110, 200, 0); }, "LINE|200,100,0 200,110,0|"};
    // The same exchange applies to corners: 0, 0 to 10, 20 becomes the vertices 0,0 then 0,10 then
    // 20,10 then 20,0. The outline is closed by the Closed property, not by a fifth vertex.
    const Drawing rect{[] { return DrawCadRect(0, 0, 10, 20); }, "LWPOLYLINE|0,0,0 0,10,0 20,10,0 20,0,0|"};
    const Drawing text{[] { return DrawCadText(100, 200, 0, QStringLiteral("A1")); }, "TEXT|200,100,0|A1"};
    // The carriage return makes this an MTEXT instead of a TEXT. Its line break is listed as a
    // backslash and an n, so the element still takes one line and Elements() counts it once.
    const Drawing lines{[] { return DrawCadText(100, 200, 0, QStringLiteral("A1\rB2")); }, "MTEXT|200,100,0|A1\\nB2"};
    const struct {
        const char* family;
        int32_t cadType;
        // The order of rows matters. Entity handles run on from row to row, 3E8, 3E9, 3EA, 3EB, so
        // a new drawing row in between shifts the later ones. Faults stay set, so a row that needs
        // AddLine, AddText or ModelSpace to work must stand before the row that makes it fail.
        std::vector<Drawn> rows;
    } families[] = {
        {"ACAD", cadAcad, {
            {"line", false, line, {
                R"(call Document[plan.dwg].ModelSpace get() -> ModelSpace[plan.dwg])",
                R"(call ModelSpace[plan.dwg].AddLine call([200.0, 100.0, 0.0], [200.0, 110.0, 0.0]) -> Entity[3E8])",
                R"(call Entity[3E8].Update call() -> Empty)"}},
            {"rectangle", false, rect, {
                R"(call Document[plan.dwg].ModelSpace get() -> ModelSpace[plan.dwg])",
                R"(call ModelSpace[plan.dwg].AddPolyLine call([0.0, 0.0, 0.0, 0.0, 10.0, 0.0, 20.0, 10.0, 0.0, 20.0, 0.0, 0.0]) -> Entity[3E9])",
                R"(call Entity[3E9].Closed put(True) -> Empty)",
                R"(call Entity[3E9].Update call() -> Empty)"}},
            {"text", false, text, {
                R"(call Document[plan.dwg].GetVariable call("TEXTSIZE") -> 2.5)",
                R"(call Application.ActiveDocument get() -> Document[plan.dwg])",
                R"(call Document[plan.dwg].ModelSpace get() -> ModelSpace[plan.dwg])",
                R"(call ModelSpace[plan.dwg].AddText call("A1", [200.0, 100.0, 0.0], 2.5) -> Entity[3EA])",
                R"(call Document[plan.dwg].ActiveTextStyle get() -> TextStyle[plan.dwg])",
                R"(call TextStyle[plan.dwg].ObliqueAngle get() -> 0.0)",
                R"(call Entity[3EA].ObliqueAngle put(0.0) -> Empty)",
                R"(call Entity[3EA].Rotation put(6.283185307179586) -> Empty)",
                R"(call Entity[3EA].Update call() -> Empty)"}},
            {"two lines of text", false, lines, {
                R"(call Document[plan.dwg].GetVariable call("TEXTSIZE") -> 2.5)",
                R"(call Application.ActiveDocument get() -> Document[plan.dwg])",
                R"(call Document[plan.dwg].ModelSpace get() -> ModelSpace[plan.dwg])",
                R"(call ModelSpace[plan.dwg].AddMText call([200.0, 100.0, 0.0], 2.5, "A1\nB2") -> Entity[3EB])",
                R"(call Entity[3EB].Rotation put(6.283185307179586) -> Empty)",
                R"(call Entity[3EB].Update call() -> Empty)"}},
            // A refused element goes to the command line; a text without the model space fails.
            {"line, AddLine refused", false, line, {
                R"(call Document[plan.dwg].ModelSpace get() -> ModelSpace[plan.dwg])",
                R"(call ModelSpace[plan.dwg].AddLine call([200.0, 100.0, 0.0], [200.0, 110.0, 0.0]) -> error 0x80004005)",
                R"(call Application.ActiveDocument get() -> Document[plan.dwg])",
                R"(call Document[plan.dwg].SendCommand call("_LINE 200.0000,100.0000,0.0000 200.0000,110.0000,0.0000\r\r") -> Empty)"},
             "raise AddLine 0x80004005"},
            {"text, AddText refused", false, text, {
                R"(call Document[plan.dwg].GetVariable call("TEXTSIZE") -> 2.5)",
                R"(call Application.ActiveDocument get() -> Document[plan.dwg])",
                R"(call Document[plan.dwg].ModelSpace get() -> ModelSpace[plan.dwg])",
                R"(call ModelSpace[plan.dwg].AddText call("A1", [200.0, 100.0, 0.0], 2.5) -> error 0x80004005)",
                R"(call Document[plan.dwg].ActiveTextStyle get() -> TextStyle[plan.dwg])",
                R"(call TextStyle[plan.dwg].Height get() -> 0.0)",
                R"(call Application.ActiveDocument get() -> Document[plan.dwg])",
                R"(call Document[plan.dwg].SendCommand call("_-TEXT\r200.000000,100.000000,0.000000\r\r0.00000000\rA1\r") -> Empty)"},
             "raise AddText 0x80004005"},
            {"text, no model space", false, text, {
                R"(call Application.Name get() -> "AutoCAD")",
                R"(call Application.ActiveDocument get() -> Document[plan.dwg])",
                R"(call Document[plan.dwg].Utility get() -> Utility[plan.dwg])",
                R"(call Application.ActiveDocument get() -> Document[plan.dwg])",
                R"(call Document[plan.dwg].Utility get() -> Utility[plan.dwg])",
                R"(call Document[plan.dwg].ModelSpace get() -> error 0x80004005)",
                R"(call Document[plan.dwg].FullName get() -> "C:\\dwg\\plan.dwg")",
                R"(call Document[plan.dwg].GetVariable call("TEXTSIZE") -> 2.5)",
                R"(call Application.ActiveDocument get() -> Document[plan.dwg])",
                R"(call Document[plan.dwg].ModelSpace get() -> error 0x80004005)"},
             "raise ModelSpace 0x80004005", crNotDone}}},
        {"USTN", cadUstn8, {
            {"line, object model", true, line, {
                R"(call Application.CreateLineElement2 call(Empty, [200.0, 100.0, 0.0], [200.0, 110.0, 0.0]) -> Element)",
                R"(call Application.ActiveModelReference get() -> ActiveModelReference)",
                R"(call ActiveModelReference.AddElement call(Element) -> Empty)"}},
            {"text, object model", true, text, {
                R"(call Application.ActiveSettings get() -> ActiveSettings)",
                R"(call ActiveSettings.Angle get() -> 0.0)",
                R"(call Application.Matrix3dFromAxisAndRotationAngle call(2, 0.0) -> 0.0)",
                R"(call Application.CreateTextElement1 call(Empty, "A1", [200.0, 100.0, 0.0], 0.0) -> Element)",
                R"(call Application.ActiveModelReference get() -> ActiveModelReference)",
                R"(call ActiveModelReference.AddElement call(Element) -> Empty)"}},
            {"text, object model, shown outside the drawing mode", false, text, {
                R"(call Application.ActiveSettings get() -> ActiveSettings)",
                R"(call ActiveSettings.Angle get() -> 0.0)",
                R"(call Application.Matrix3dFromAxisAndRotationAngle call(2, 0.0) -> 0.0)",
                R"(call Application.CreateTextElement1 call(Empty, "A1", [200.0, 100.0, 0.0], 0.0) -> Element)",
                R"(call Application.ActiveModelReference get() -> ActiveModelReference)",
                R"(call ActiveModelReference.AddElement call(Element) -> Empty)",
                R"(call Element.Redraw call(0) -> Empty)"}},
            {"text, object model, AddElement refused: not shown", false, text, {
                R"(call Application.ActiveSettings get() -> ActiveSettings)",
                R"(call ActiveSettings.Angle get() -> 0.0)",
                R"(call Application.Matrix3dFromAxisAndRotationAngle call(2, 0.0) -> 0.0)",
                R"(call Application.CreateTextElement1 call(Empty, "A1", [200.0, 100.0, 0.0], 0.0) -> Element)",
                R"(call Application.ActiveModelReference get() -> ActiveModelReference)",
                R"(call ActiveModelReference.AddElement call(Element) -> error 0x80004005)"},
             "raise AddElement 0x80004005", crNotDone},
            {"line, keyin", false, line, {
                R"(call Application.CadInputQueue get() -> CadInputQueue)",
                R"(call CadInputQueue.SendKeyin call("place line;xy=200.0000,100.0000;xy=200.0000,110.0000;nocommand") -> Empty)"}},
            {"line, object model, AddElement refused", true, line, {
                R"(call Application.CreateLineElement2 call(Empty, [200.0, 100.0, 0.0], [200.0, 110.0, 0.0]) -> Element)",
                R"(call Application.ActiveModelReference get() -> ActiveModelReference)",
                R"(call ActiveModelReference.AddElement call(Element) -> error 0x80004005)"},
             "raise AddElement 0x80004005", crNotDone},
            {"line, keyin refused", false, line, {
                R"(call Application.CadInputQueue get() -> CadInputQueue)",
                R"(call CadInputQueue.SendKeyin call("place line;xy=200.0000,100.0000;xy=200.0000,110.0000;nocommand") -> error 0x80004005)"},
             "raise SendKeyin 0x80004005", crNotDone}}},
    };
    // Each family gets a program of its own, so faults, handles and elements of one do not reach
    // the next.
    for (const auto& family : families) {
        Launch(family.family);
        CadLinkStateForSetup().platform.CadType = family.cadType;
        ASSERT_EQ(InitCad(), 1);
        DisconnectCad();
        for (const Drawn& row : family.rows) {
            SCOPED_TRACE(row.name);
            SetDrawingMode(row.drawingMode);
            if (row.fault)
                Fault(row.fault);
            // Taken before the drawing, so elements left by earlier rows are not compared: with
            // three present, only the entries from index 3 on count.
            const qsizetype before = Elements().size();
            const QStringList calls = MemberCallsOf(row.draw.run, row.result);
            // Joined into one string, the lists are compared for content, order and number of
            // calls at once, and a failure prints both in full.
            EXPECT_EQ(Std(calls.join(u'\n')), Std(row.calls.join(u'\n')));
            // A drawn element is in the drawing once, by whichever route; a failed one left nothing.
            const QStringList added = Elements().mid(before);
            // Holds for the fallback too: when AddLine is refused, the _LINE command must leave
            // the same single element, and crDone with two elements would fail.
            EXPECT_EQ(added, row.result == crDone ? QStringList{QLatin1String(row.draw.element)} : QStringList());
        }
        SetDrawingMode(false);
        // The same order as in TearDown: the link lets go while the program still runs, then the
        // program is asked to quit, then the transport is reset.
        TakeDownLink();
        EndProcess(cad.get(), true);
        automation::Transport::Instance().Reset();
        // Puts back the backend, host and log that TakeDownLink and the next family need. After
        // the last family it also leaves TearDown a link to take down; the ended program is then
        // skipped by EndProcess.
        SetUp();
    }
}

TEST_F(AcrossProcesses, MicroStationByDde)
{
    Launch("USTN");
    // Both values are written before InitCad, since the settings it leaves behind are checked
    // below: useaxauto must be false, which puts this link on DDE instead of automation.
    ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane"), QStringLiteral("hpUseAutoSettings"),
                             QStringLiteral("0")));
    ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane\\USTN"), QStringLiteral("useaxauto"),
                             QStringLiteral("0")));
    CadLinkStateForSetup().platform.CadType = cadUstn8;
    ASSERT_EQ(InitCad(), 1);
    EXPECT_TRUE(CadLink().connection.CadConnected);
    EXPECT_FALSE(CadLink().settings.useaxauto);
    EXPECT_FLOAT_EQ(CadLink().platform.CadVersionNumber, 8.1109357f); // read through the version macro
    DisconnectCad();
    EXPECT_EQ(SendCadCommand(QStringLiteral("FIT VIEW 1")), 1);
    // The "dde" entry shows the route as well as the text: a keyin sent by automation would appear
    // as a call to SendKeyin.
    EXPECT_TRUE(JournalText().contains(QStringLiteral("dde Ustn|keyin \"FIT VIEW 1\"")));
}

// The program can be connected to and tells its version, but takes no commands: SendCadCommand
// answers crNoOperation, which is neither the 1 of a command sent nor the 0 of a failed one.
TEST_F(AcrossProcesses, TurboCad)
{
    Launch("TCAD");
    CadLinkStateForSetup().platform.CadType = cadTurbo;
    ASSERT_EQ(InitCad(), 1);
    EXPECT_TRUE(CadLink().connection.CadConnected);
    DisconnectCad();
    EXPECT_EQ(GetCadVersion(), 21.0f);
    EXPECT_EQ(SendCadCommand(QStringLiteral("x")), crNoOperation);
    ActivateCadWindow();
    // Activation is checked on the program's side, by its journal entry for the main window,
    // because ActivateCadWindow is called here without a result to test.
    EXPECT_TRUE(JournalText().contains(QStringLiteral("window TurboCAD_MainFrame foreground")));
}

} // namespace
