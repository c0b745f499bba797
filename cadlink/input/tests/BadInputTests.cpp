// Input that goes wrong on the routes: resets, Escape and cancels, garbled answers, more vertices
// than the caller holds, prompts that try to leave their strings, model-space items that raise, a
// screen without height, and the CAD that dies while the user is to click.
#include "cadlink/tests/LinkTestSupport.h"
#include "cadlink/CadLinkStateSetup.h"

#include "core/MyUtls.h"
#include "platform/os/TempFolder.h"

#include <QDirIterator>
#include <algorithm>
#include <functional>

using namespace linktest;

namespace {

struct Route {
    const char* name;
    const char* profile;
    int32_t cadType;
    // False takes the route over DDE: kUstn8 and kUstn8Dde share profile and type and part ways
    // here, as do kAcad and kAcadDde.
    bool automation;
};

const Route kUstn7{"MicroStation V7", "microstation-v7", cadUstn7, true};
const Route kUstn8Dde{"MicroStation V8 over DDE", "microstation-v8", cadUstn8, false};
const Route kUstn8{"MicroStation V8 by automation", "microstation-v8", cadUstn8, true};
const Route kAcad{"AutoCAD by automation", "autocad", cadAcad, true};
const Route kAcadDde{"AutoCAD over DDE", "autocad", cadAcad, false};
const Route kIcad{"IntelliCAD", "intellicad", cadIcad, true};
const Route kTurbo{"TurboCAD", "turbocad", cadTurbo, true};
const Route kDesign{"DesignCAD", "designcad", cadDesign, true};
const Route kCorel{"CorelDRAW", "coreldraw", cadCorel, true};

// A test calls Open, then its operations, then ExpectNoFilesLeft, and Next before it opens another
// route. The leftover check relies on the snapshot and the journal of the last Open, so it has to
// come before Next.
class BadInput : public LinkTest {
protected:
    // Connecting writes to the journal and may write files too, so the journal is cleared and the
    // folder listed last: what the checks see later comes from the operations alone.
    void Open(const Route& route, const QString& script = {})
    {
        ClearStores();
        Connect(route.profile, route.cadType, route.automation);
        // Set after Connect and for V7 by automation alone; the other routes keep the setting as
        // Connect left it.
        if (route.cadType == cadUstn7 && route.automation)
            CadLinkStateForSetup().settings.useaxauto = true;
        QString why;
        ASSERT_TRUE(sim->RunScript(script, &why)) << Std(why);
        sim->journal().Clear();
        before = TempFiles();
    }
    // Runs the fixture's own cycle by hand so that one test can walk through many routes. It ends
    // in SetUp, because GoogleTest calls TearDown once more when the test body is over.
    void Next()
    {
        TearDown();
        SetUp();
    }
    // Bare file names from the top level of the folder; the iterator does not go down into
    // subfolders.
    static QStringList TempFiles()
    {
        QStringList files;
        QDirIterator it(os::PrivateTempDir(), QDir::Files);
        while (it.hasNext())
            files << QFileInfo(it.next()).fileName();
        return files;
    }
    void ExpectNoFilesLeft() const
    {
        QStringList now = TempFiles();
        // The BASIC macro's two files are forgiven even when they were not there at Open, since a
        // macro run without a wait keeps its file for the next run.
        for (const QString& f : before + QStringList{QStringLiteral("vtustnc.bas"), QStringLiteral("vtustnc.ba")})
            now.removeAll(f);
        // The base names of RunLisp's load files are its own.
        const QString journal = Journal().join(QLatin1Char('\n'));
        // A file is forgiven when the journal names it with ".lsp" added: "abc" passes if
        // "abc.lsp" was loaded. A leftover "abc.lsp" would be looked up as "abc.lsp.lsp" and is
        // still reported.
        now.erase(std::remove_if(now.begin(), now.end(), [&](const QString& f) { return journal.contains(f + QStringLiteral(".lsp")); }),
                  now.end());
        EXPECT_TRUE(now.isEmpty()) << Std(now.join(' '));
    }
    std::string JournalText() const { return Std(Journal().join('\n')); }
    QStringList before;
};

TEST_F(BadInput, ResetEscapeAndCancelAnswerNothing)
{
    for (const Route& route : {kUstn7, kUstn8Dde, kUstn8, kAcad, kIcad, kTurbo, kDesign, kCorel}) {
        for (const char* cancel : {"reset", "escape"}) {
            SCOPED_TRACE(std::string(route.name) + " " + cancel);
            // Four cancels in the queue, enough for one to each of the four operations below.
            Open(route, QString::fromLatin1(cancel) + QStringLiteral("\n") + QString::fromLatin1(cancel) + QStringLiteral("\n")
                            + QString::fromLatin1(cancel) + QStringLiteral("\n") + QString::fromLatin1(cancel));
            // Starting at 1 makes the zeros below prove that a cancelled input clears its outputs
            // rather than leaving them alone.
            double X = 1, Y = 1, Z = 1;
            EXPECT_EQ(GetCadPoint(QStringLiteral("p"), X, Y, Z), 0) << JournalText();
            EXPECT_EQ(X, 0);
            EXPECT_EQ(Y, 0);
            EXPECT_EQ(Z, 0);
            double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
            EXPECT_EQ(GetCadRect(QStringLiteral("r"), X1, Y1, X2, Y2), 0) << JournalText();
            // DesignCAD and CorelDRAW have no polygon input and would answer -100 here, not the 0
            // of a cancel.
            if (route.cadType != cadDesign && route.cadType != cadCorel) {
                double Xs[10], Ys[10];
                int count = 7;
                EXPECT_EQ(GetCadShape(QStringLiteral("s"), Xs, Ys, count), 0) << JournalText();
            }
            EXPECT_TRUE(PickCadElement(QStringLiteral("e"), X, Y).isEmpty()) << JournalText();
            ExpectNoFilesLeft();
            EXPECT_FALSE(CadLink().connection.LinkOpen);
            Next();
        }
    }
}

// The macro's answer held back, the wait's window broken: the operation answers 0, the CAD's command
// is ended (the pick leaves it alone), and no file stays behind.
TEST_F(BadInput, ABrokenWaitForAMacrosAnswerEndsTheCadsCommand)
{
    const struct {
        const char* what;
        std::function<int()> call;
        // Whether the journal must show the default command after the broken wait; for the pick it
        // must not.
        bool cancels;
    } rows[] = {
        {"point", [] { double X = 1, Y = 1, Z = 1; return GetCadPoint(QStringLiteral("p"), X, Y, Z); }, true},
        {"rectangle", [] { double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0; return GetCadRect(QStringLiteral("r"), X1, Y1, X2, Y2); }, true},
        {"polygon", [] { double X[10], Y[10]; int count = 0; return GetCadShape(QStringLiteral("s"), X, Y, count); }, true},
        {"pick", [] { double X = 0, Y = 0; return PickCadElement(QStringLiteral("e"), X, Y).isEmpty() ? 0 : 1; }, false},
    };
    for (const Route& route : {kUstn7, kUstn8Dde}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(route.name) + " " + row.what);
            // The macro is held for 600000 ms, ten minutes, so the answer cannot come before the
            // wait shows its window. The line element is there for the pick, the points for the
            // other rows.
            Open(route, QStringLiteral("element LINE points=1,2;3,4 handle=1F\ndelay vtustnc 600000 1\npoint 1 2 0\npoint 3 4 0\npoint 5 6 0"));
            // Answers the wait's window with Abort, which is what breaks the wait; the check on
            // Pending below shows that the window did come.
            dialogs.Queue(ui::mrAbort);
            EXPECT_EQ(row.call(), 0) << JournalText();
            EXPECT_EQ(dialogs.Pending(), 0) << "the wait never showed its window";
            const QStringList journal = Journal();
            const qsizetype held = journal.indexOf(QStringLiteral("basic vtustnc.bas runs in 600000 ms"));
            ASSERT_GE(held, 0) << JournalText();
            // The search starts at the held macro, so an earlier default command does not count.
            // Found at 6 with held at 4 gives true; not found gives -1, which is never above held,
            // and so false. One comparison covers both kinds of row.
            EXPECT_EQ(journal.indexOf(QStringLiteral("default command"), held) > held, row.cancels) << JournalText();
            EXPECT_EQ(sim->input().Pending(), 3u) << "the held macro took no input";
            EXPECT_FALSE(CadLink().connection.LinkOpen);
            ExpectNoFilesLeft();
            Next();
        }
    }
}

// MicroStation V8's input queue failing, the click comes through the macro; the default command that
// follows it raising too, the click read stands.
TEST_F(BadInput, ADefaultCommandRaisingAfterTheClickLeavesThePoint)
{
    Open(kUstn8, QStringLiteral("point 1 2 0\nraise GetInput 0x80004005\nraise StartDefaultCommand 0x80004005"));
    double X = 0, Y = 0, Z = 0;
    EXPECT_EQ(GetCadPoint(QStringLiteral("p"), X, Y, Z), 1) << JournalText();
    // The script gives easting first, while the link's X is the northing: "point 1 2 0" comes back
    // as X 2, Y 1.
    EXPECT_EQ(X, 2);
    EXPECT_EQ(Y, 1);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    ExpectNoFilesLeft();
}

// A first corner already taken must not come back as half a rectangle: the reset at the second
// makes the whole operation answer 0.
TEST_F(BadInput, AResetAfterTheFirstCornerAnswersNothing)
{
    for (const Route& route : {kUstn7, kAcad, kDesign}) {
        SCOPED_TRACE(route.name);
        Open(route, QStringLiteral("point 1 2 0\nreset"));
        double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
        EXPECT_EQ(GetCadRect(QStringLiteral("r"), X1, Y1, X2, Y2), 0) << JournalText();
        ExpectNoFilesLeft();
        Next();
    }
}

TEST_F(BadInput, ManyClicksFillTheArraysAndTheAnswerIsReadToItsEnd)
{
    QString script;
    for (int i = 0; i < 600; ++i)
        script += QStringLiteral("point %1 %2 0\n").arg(1000 + i).arg(2000 + i);
    // Enter ends the polygon, and the motion feeds the one pointer read that follows it.
    script += QStringLiteral("enter\nmotion 0 0 0");
    Open(kIcad, script);
    // Room for 501 vertices against 600 clicks.
    std::vector<double> X(501), Y(501);
    int count = 0;
    EXPECT_EQ(GetCadShape(QStringLiteral("s"), X, Y, count), 1) << JournalText();
    EXPECT_EQ(count, 501);
    // The last slot holds click 500, counted from 0: easting 1000 + 500 = 1500 and northing 2000 +
    // 500 = 2500, swapped into Y and X. Clicks 501 to 599 are dropped.
    EXPECT_EQ(X[500], 2500);
    EXPECT_EQ(Y[500], 1500);
    // The clicks beyond the arrays' room, the Enter and the motion were still taken, so nothing is
    // left to be mistaken for the next operation's input.
    EXPECT_EQ(sim->input().Pending(), 0u);
    ExpectNoFilesLeft();
}

// The three vertices and the Enter would make a valid polygon; Escape stands where the closing
// motion is expected and voids them all, count included.
TEST_F(BadInput, EscapeAtThePolygonsLastPointerReadAnswersNothing)
{
    Open(kIcad, QStringLiteral("point 0 0 0\npoint 10 0 0\npoint 10 10 0\nenter\nescape"));
    double X[10], Y[10];
    int count = 0;
    EXPECT_EQ(GetCadShape(QStringLiteral("s"), X, Y, count), 0) << JournalText();
    EXPECT_EQ(count, 0);
}

TEST_F(BadInput, PromptsReachTheCadLiterally)
{
    // Quotes, a backslash, a Lisp call in parentheses and a carriage return: unescaped, they could
    // end the string or the line in the generated program, and the click would not be answered.
    const QString prompt = QStringLiteral("Kliknij \"A\\B\" (princ)\rdalej");
    Open(kUstn7, QStringLiteral("point 1 2 0"));
    double X = 0, Y = 0, Z = 0;
    EXPECT_EQ(GetCadPoint(prompt, X, Y, Z), 1);
    Next();
    Open(kIcad, QStringLiteral("point 1 2 0"));
    EXPECT_EQ(GetCadPoint(prompt, X, Y, Z), 1) << JournalText();
    // The program assigned the prompt as a text and went on to the click.
    EXPECT_EQ(X, 2);
    EXPECT_EQ(Y, 1);
}

TEST_F(BadInput, TheLispCommandsInTurnEachAnswerThroughTheirOwnFile)
{
    // One line of the script for each call below: the point, the polygon with its Enter and
    // closing motion, the rectangle's two corners, and an Escape for the second point. There is no
    // Next between them, so the CAD keeps the definitions of the earlier calls.
    Open(kIcad, QStringLiteral("point 1 2 3\n"
                               "point 0 0 0\npoint 10 0 0\npoint 10 10 0\nenter\nmotion 1 1 0\n"
                               "point 1 2 0\npoint 3 4 0\n"
                               "escape"));
    double X = 0, Y = 0, Z = 0;
    EXPECT_EQ(GetCadPoint(QStringLiteral("p"), X, Y, Z), 1);
    double Xs[10], Ys[10];
    int count = 0;
    EXPECT_EQ(GetCadShape(QStringLiteral("s"), Xs, Ys, count), 1);
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    EXPECT_EQ(GetCadRect(QStringLiteral("r"), X1, Y1, X2, Y2), 1);
    // The rectangle's error handler, defined last, writes its "nil" into the point's answer file.
    EXPECT_EQ(GetCadPoint(QStringLiteral("p"), X, Y, Z), 0) << JournalText();
    ExpectNoFilesLeft();
}

TEST_F(BadInput, ExtentsThatCannotBeRead)
{
    {
        SCOPED_TRACE("every model-space item raising");
        Open(kAcad, QStringLiteral("element LINE points=1,2;3,4 handle=1F\nraise GetBoundingBox 0x80004005"));
        // Extents that fail leave the caller's values alone, unlike a failed point, which zeroes
        // them; -1 tells the two apart.
        double a = -1, b = -1, c = -1, d = -1;
        EXPECT_FALSE(GetDrawingExtents(a, b, c, d)) << JournalText();
        EXPECT_EQ(a, -1) << "the outputs untouched";
        Next();
    }
    {
        SCOPED_TRACE("a screen without height");
        // With a height of 0 the screen gives no usable proportions for a window, so the zoom has
        // to go by ZoomCenter and still succeed.
        Open(kIcad, QStringLiteral("variable SCREENSIZE 800,0\nvariable VIEWSIZE 100\nvariable VIEWCTR 0,0,0"));
        EXPECT_EQ(ZoomCadCenter(10, 20, 0, QString()), 1);
        EXPECT_TRUE(Journal().filter(QStringLiteral(".ZoomWindow")).isEmpty()) << JournalText();
        EXPECT_FALSE(Journal().filter(QStringLiteral(".ZoomCenter")).isEmpty()) << JournalText();
        // The centre was given as northing 10, easting 20, so the drawing's x is 20.
        EXPECT_NEAR(sim->drawing().Active()->view.center.x, 20, 1e-9);
    }
}

TEST_F(BadInput, TheCadDyingWhileTheUserIsToClick)
{
    Open(kAcad, QStringLiteral("point 1 2 0"));
    // The CAD dies inside the call that waits for the click, so the queued point is never
    // answered.
    sim->faults().DieIn(QStringLiteral("GetPoint"));
    double X = 1, Y = 1, Z = 1;
    EXPECT_EQ(GetCadPoint(QStringLiteral("p"), X, Y, Z), 0);
    EXPECT_EQ(X, 0);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    // The next operation finds no CAD.
    EXPECT_EQ(GetCadPoint(QStringLiteral("p"), X, Y, Z), 0);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
}

TEST_F(BadInput, ALispLoadThatFailsIsSentAgainNextTime)
{
    Open(kIcad, QStringLiteral("point 1 2 0"));
    cadsim::BusyFault refused;
    refused.scope = cadsim::BusyFault::Scope::Member;
    refused.member = QStringLiteral("SendCommand");
    refused.rejectType = 1; // refused at once
    // SendCommand stays refused until Free() below, so repeating it within the first call cannot
    // help.
    refused.untilFreed = true;
    sim->faults().AddBusy(refused);
    double X = 1, Y = 1, Z = 1;
    EXPECT_EQ(GetCadPoint(QStringLiteral("p"), X, Y, Z), 0) << JournalText();
    // Were the flag set although the load failed, the next call would take the definition as
    // loaded and not send it again.
    EXPECT_FALSE(CadLink().pick.LispPointDefined);
    sim->faults().Free();
    // Cleared so that the match on VT_GET_POINT2 below can come from the second call alone.
    sim->journal().Clear();
    EXPECT_EQ(GetCadPoint(QStringLiteral("p"), X, Y, Z), 1) << JournalText();
    EXPECT_EQ(X, 2);
    EXPECT_TRUE(CadLink().pick.LispPointDefined);
    EXPECT_FALSE(Journal().filter(QStringLiteral("VT_GET_POINT2")).isEmpty()) << JournalText();
    ExpectNoFilesLeft();
}

TEST_F(BadInput, GarbageFromTheVbaProjectIsNoBox)
{
    Open(kAcadDde, QStringLiteral("element LINE points=1,2;3,4 handle=1F\ngarbage GetDrawingBoundingBox"));
    CadLinkStateForSetup().settings.hpUseVbaMacro = true;
    CadLinkStateForSetup().facts.VbaProjectFile = Project(QStringLiteral("Hookplane_1_2.dvb"));
    double a = -1, b = -1, c = -1, d = -1;
    EXPECT_FALSE(GetDrawingExtents(a, b, c, d)) << JournalText();
    // Shows that the macro did run, so the false answer comes from its garbled reply and not from
    // a route that passed it by.
    EXPECT_FALSE(Journal().filter(QStringLiteral("macro ThisDrawing.GetDrawingBoundingBox")).isEmpty()) << JournalText();
    EXPECT_EQ(a, -1) << "the outputs untouched";
    EXPECT_EQ(d, -1);
    ExpectNoFilesLeft();
}

} // namespace
