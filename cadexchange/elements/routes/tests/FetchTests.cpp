// Fetching the drawing's elements against the simulated CAD in process: MicroStation's generated
// dump program (V7, V8 8.11 and 10) and the AutoLISP program (AutoCAD with and without automation,
// IntelliCAD) in every mode, the order and last-layer run, the files and the link left behind.
#include "cadexchange/elements/DumpFile.h"
#include "cadexchange/elements/routes/Fetch.h"
#include "cadexchange/elements/routes/tests/FetchTest.h"
#include "cadexchange/elements/routes/tests/MacroFileCut.h"
#include "cadexchange/elements/routes/UstnDumpProgram.h"
#include "cadlink/tests/LinkTestSupport.h"
#include "core/MyUtls.h"

#include <QDir>
#include <numbers>

using namespace linktest;
using namespace elements;
using namespace elements::routes;
using namespace fetchtest;

namespace {

// Single tests pick these by index: 0 is V7, 1 is V8.
const Family kUstn[] = {{"microstation-v7", cadUstn7, 7.0f}, {"microstation-v8", cadUstn8, 8.11f}};
// Version 0 makes Start leave the link's version number as it is. The second entry is AutoCAD
// without automation, for which Start also sets SECURELOAD to 0.
const Family kAcad[] = {{"autocad", cadAcad, 0}, {"autocad", cadAcad, 0, false}, {"intellicad", cadIcad, 0}};

// Gives the shared fixture this suite's name. A test that goes through several families calls
// Restart after each one, because Start connects anew.
class Fetch : public FetchTest {};

// Levels and layers A, A, B, B: the last layer's run is the last two; A, B, A keeps only the last one.
QString Drawing(const QStringList& layers, bool ustn)
{
    QString script;
    int i = 0;
    for (const QString& layer : layers) {
        ++i;
        // Element i is the line from (i,0) to (i,1), so its x tells which one it is. The first of
        // layer A becomes points=1,0;1,1 with layer=A handle=1b, or with level=A filepos=100 for
        // MicroStation.
        script += QStringLiteral("element LINE points=%1,0;%1,1 %2=%3 %4\n")
                      .arg(i)
                      .arg(ustn ? QStringLiteral("level") : QStringLiteral("layer"), layer,
                           ustn ? QStringLiteral("filepos=%1").arg(i * 100) : QStringLiteral("handle=%1").arg(0x1A + i, 0, 16));
    }
    return script;
}

} // namespace

TEST_F(Fetch, EveryFamilyGivesTheDrawingAndTheLastLayersRun)
{
    // Modes 0 and 10 must agree on the elements, as must 2 and 12: adding 10 changes what is
    // written about an element, not which elements are chosen. In A, B, A the first A is cut off
    // from the last one by B and must not come back with it.
    const struct {
        QStringList layers;
        int mode;
        QStringList fetched;
    } cases[] = {
        {{"A", "A", "B", "B"}, 10, {"A", "A", "B", "B"}},
        {{"A", "A", "B", "B"}, 0, {"A", "A", "B", "B"}},
        {{"A", "A", "B", "B"}, 12, {"B", "B"}},
        {{"A", "B", "A"}, 12, {"A"}},
        {{"A", "B", "A"}, 2, {"A"}},
    };
    // The spans let two arrays of different length go through one loop.
    for (const auto& families : {std::span<const Family>(kUstn), std::span<const Family>(kAcad)})
        for (const Family& f : families) {
            for (const auto& c : cases) {
                SCOPED_TRACE(Name(f) + " mode " + std::to_string(c.mode) + " " + Std(c.layers.join(u',')));
                const bool ustn = f.type == cadUstn7 || f.type == cadUstn8;
                QStringList layers = c.layers;
                // MicroStation names levels by number.
                if (ustn)
                    for (QString& l : layers)
                        l = l == QLatin1String("A") ? QStringLiteral("1") : QStringLiteral("2");
                Start(f, Drawing(layers, ustn));
                QStringList expected = c.fetched;
                if (ustn)
                    for (QString& l : expected)
                        l = l == QLatin1String("A") ? QStringLiteral("1") : QStringLiteral("2");
                // V7 writes no level names: nothing tells the last layer's run.
                if (f.type == cadUstn7) {
                    // One empty name is expected for each element of the drawing, in the
                    // last-layer modes too: A, A, B, B in mode 12 gives four entries here, not
                    // two.
                    expected.clear();
                    for (int i = 0; i < c.layers.size(); ++i)
                        expected << QString();
                }
                EXPECT_EQ(Fetched(c.mode), expected);
                // Compares the temporary folder with the list Start took after the drawing was
                // made, and checks that the fetch closed the link it had opened.
                NothingLeft();
                Restart();
            }
        }
}

TEST_F(Fetch, OneElementBySelectionPickOrIdentity)
{
    for (const auto& families : {std::span<const Family>(kUstn), std::span<const Family>(kAcad)})
        for (const Family& f : families) {
            SCOPED_TRACE(Name(f));
            const bool ustn = f.type == cadUstn7 || f.type == cadUstn8;
            Start(f, Drawing({"1", "2", "3"}, ustn));
            // A copy of the middle element, the line from (2,0) to (2,1). Being neither first nor
            // last, it cannot be returned by a fetch that merely takes an end of the drawing.
            const cadsim::Element second = sim->drawing().Active()->elements[1];
            // V7 gives no level name, so there the checks show that exactly one element came, but
            // not which.
            const QString expected = f.type == cadUstn7 ? QString() : QStringLiteral("2");
            // Mode 1: the selection, with the command prefix given back.
            QString why;
            ASSERT_TRUE(sim->RunScript(QStringLiteral("select ") + second.handle, &why)) << Std(why);
            // Kept from before the fetch, so that a prefix changed during it and not put back is
            // noticed.
            const QString prefix = CadLink().facts.CommandPrefix;
            EXPECT_EQ(Fetched(11), QStringList{expected});
            EXPECT_EQ(CadLink().facts.CommandPrefix, prefix);
            // Mode 3: the element the user points at, and where.
            ASSERT_TRUE(sim->RunScript(QStringLiteral("pick %1 %2 0.5 0").arg(ustn ? QString::number(second.id) : second.handle).arg(second.points[0].x),
                                       &why))
                << Std(why);
            EXPECT_EQ(Fetched(13, QStringLiteral("Wskaż element")), QStringList{expected});
            // The pick was made at x 2, y 0.5, and X holds the northing: X must be 0.5 and Y 2.
            // The fixture starts both at -1, so values never written would fail too.
            EXPECT_DOUBLE_EQ(X, 0.5);
            EXPECT_DOUBLE_EQ(Y, second.points[0].x);
            // Mode 4: the element of an identity; one that is no identity gives none.
            if (f.type != cadUstn7) {
                // MicroStation takes the element's number as its identity, the other CADs its
                // handle.
                EXPECT_EQ(Fetched(14, ustn ? QString::number(second.id) : second.handle), QStringList{expected});
                // The text begins with 1B, the handle given to the first element, so a fetch that
                // read only the valid beginning would return that element instead of none.
                EXPECT_EQ(Fetched(14, QStringLiteral("1B\")))(command \"ERASE")), QStringList{"(none)"});
            }
            NothingLeft();
            Restart();
        }
}

TEST_F(Fetch, TheWholeDrawingComesOldestFirst)
{
    for (const Family& f : kAcad) {
        SCOPED_TRACE(Name(f));
        // ssget "_X" lists the newest entity first, so OLD before NEW shows that the order has
        // been turned round. The layers differ, which makes the last layer's run the single newest
        // element.
        Start(f, QStringLiteral("element LINE points=0,0;1,1 layer=OLD handle=1A\nelement LINE points=0,0;2,2 layer=NEW handle=2F0\n"));
        EXPECT_EQ(Fetched(10), (QStringList{"OLD", "NEW"}));
        EXPECT_EQ(Fetched(12), QStringList{"NEW"});
        Restart();
    }
}

TEST_F(Fetch, ACellTurnedHalfAroundKeepsItsRotation)
{
    // The component line belongs to the cell and must stay inside it: the fetched list is expected
    // to hold one entry, not two.
    Start(kUstn[1], QStringLiteral("element CELL points=5,5 cell=TREE level=1 filepos=100 rotation=3.14159265358979\n"
                                   "component LINE points=4,5;6,5 level=1\n"));
    const std::unique_ptr<CmEntities> list = FetchCadEntities(10, {}, X, Y, Z, {});
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 1);
    // The cast below is unchecked, so the kind has to be asserted first.
    ASSERT_EQ(list->EntList[0]->Kind(), CmKind::Symbol);
    const auto& cell = static_cast<const CmSymbolEntity&>(*list->EntList[0]);
    EXPECT_EQ(cell.SymbolName, QStringLiteral("TREE"));
    // Plus and minus pi are the same half turn, hence the absolute value. A rotation lost on the
    // way would read as 0 and fail.
    EXPECT_NEAR(std::abs(cell.rotation), std::numbers::pi, 1e-9);
}

TEST_F(Fetch, AnUnreadableDumpFailsTheFetchAndLeavesNothingBehind)
{
    const struct {
        const Family& family;
        const char* script;
        const char* cutAfter; // the dump cut inside a point, as the reader must not take it
    } cases[] = {
        // The text's line break leaves the last group code without its value.
        {kAcad[0], "element TEXT points=1,1 layer=A handle=1A\n", nullptr},
        {kUstn[0], "element LINESTRING points=0,0;1,1;2,0 level=1 filepos=100\n", "Vertex"},
        {kUstn[1], "element LINESTRING points=0,0;1,1;2,0 level=1 filepos=100\n", "Vertex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Name(c.family));
        Start(c.family, QString::fromUtf8(c.script));
        // A line break ends an element in the drawing script, so a text containing one is put
        // straight into the simulated drawing after Start.
        if (!c.cutAfter)
            sim->drawing().Active()->elements[0].text = QStringLiteral("a\nb");
        // Declared outside the if so that the cut stays in force during the fetch below; the
        // AutoLISP case leaves it empty.
        std::optional<MacroFileCut> cut;
        if (c.cutAfter)
            cut.emplace(c.cutAfter);
        std::unique_ptr<CmEntities> list;
        // A dump that cannot be read is reported by an empty pointer and one log line, not by an
        // exception reaching the caller. Start has cleared the log, so the count covers this fetch
        // alone.
        EXPECT_NO_THROW(list = FetchCadEntities(10, {}, X, Y, Z, {}));
        EXPECT_FALSE(list);
        EXPECT_EQ(LogLines().filter(QStringLiteral("CAD operation FetchCadEntities failed")).size(), 1) << Std(LogLines().join(u'\n'));
        // The clean-up has to happen on the failing path as well.
        NothingLeft();
        Restart();
    }
}

TEST_F(Fetch, TheDumpIsReadOnlyOnceMicroStationHasLetGoOfTheMacro)
{
    // While MicroStation holds the macro, a run of it may still be rewriting the dump: here one cut at
    // an element's end, which would read as a drawing of one element.
    Connect("microstation-v8", cadUstn8, true, [](cadsim::Profile& p) { p.macroLockHoldMs = 600000; });
    // Connect is called directly because the profile has to be changed, so the version that Start
    // would have set is set here.
    CadLinkSetup().platform.CadVersionNumber = 8.11f;
    ASSERT_TRUE(sim->RunScript(Drawing({"1", "2", "3"}, true)));
    // Cut at this marker the dump is still well formed, so reading it would raise no error. Only
    // the held macro tells that it may be incomplete.
    MacroFileCut cut("EndElement");
    const int64_t before = clock.Elapsed();
    EXPECT_EQ(Fetched(10), QStringList{"(none)"});
    // The hold of 600000 ms far outlasts the wait, so the retry fails as well. Exact equality also
    // catches a second retry or a longer pause.
    EXPECT_EQ(clock.Elapsed() - before, 1000) << "tried once more after a second";
    EXPECT_EQ(LogLines().filter(QStringLiteral("nie zwolnił makra")).size(), 1) << Std(LogLines().join(u'\n'));
    EXPECT_FALSE(CadLink().connection.LinkOpen);

    // MicroStation lets go as soon as the run has ended: its dump is read whole, every element of the
    // drawing, without waiting.
    sim->keyins()->ReleaseMacroFiles();
    cut.Cut({});
    cut.AfterMarker([this] { sim->keyins()->ReleaseMacroFiles(); });
    const int64_t again = clock.Elapsed();
    EXPECT_EQ(Fetched(10), (QStringList{"1", "2", "3"}));
    // No time may pass: the pause belongs to the retry, and a macro already released needs none.
    EXPECT_EQ(clock.Elapsed() - again, 0);
    EXPECT_FALSE(QFile::exists(os::PrivateTempDir() + QStringLiteral("vtustnc.bas")));
}

// Version 10 runs no BASIC macros: without the routine library its object model writes the dump (types
// and geometry only in mode 10, so no level names).
TEST_F(Fetch, Version10WithoutTheRoutineLibraryFetchesThroughTheObjectModel)
{
    // A family made for this test alone: the profile is version 10's, while the link type stays
    // that of V8.
    Start({"microstation-v10", cadUstn8, 10.0f}, Drawing({"1"}, true));
    // A list with one empty name means that the element came without its level name; a failed
    // fetch would give "(none)".
    EXPECT_EQ(Fetched(10), QStringList{""});
    EXPECT_EQ(Fetched(0), QStringList{"1"});
    NothingLeft();
}

TEST(UstnDumpProgram, ModesAndTheirVariableParts)
{
    UstnDumpFiles files;
    files.dump = QStringLiteral("/t/D");
    files.point = QStringLiteral("/t/Q");
    files.prompt = QStringLiteral("Wskaż \"element\"");
    files.filePos = 1234;
    // Mode 0 with no reference. The point file, prompt and file position are filled in already for
    // modes 3 and 4 further down.
    const QStringList v7 = UstnDumpProgram(0, false, files);
    const QStringList v8 = UstnDumpProgram(0, true, files);
    EXPECT_EQ(v8.size(), v7.size() + 2) << "level code and name";
    EXPECT_TRUE(v8.contains(QStringLiteral("i = inElem.levelCode")));
    EXPECT_FALSE(v7.contains(QStringLiteral("i = inElem.levelCode")));
    EXPECT_EQ(v7.first(), QStringLiteral("Option Base 1"));
    EXPECT_TRUE(v7.contains(QStringLiteral("Open \"/t/D\" For Output As #1")));
    // The end of the whole-file loop: the next element is read at the current position plus the
    // current size, and the dump is closed before the Sub ends.
    EXPECT_EQ(v7.mid(v7.size() - 5), (QStringList{"Call ProcessElement (0, element)", "filePos = element.fromFile (filePos + element.fileSize)",
                                                   "Loop", "Close #1", "End Sub"}));
    // A negative x on the axis is half a turn.
    const qsizetype atn = v7.indexOf(QStringLiteral("Function Atn2(x As Double, y As Double) As Double"));
    // indexOf gives -1 when the function is missing, and mid would then compare unrelated lines.
    ASSERT_GE(atn, 0);
    // The branch for x not above zero. For x = -1, y = 1 it gives Atn(-1) + pi, about 2.356, and
    // for y = -1 Atn(1) - pi, about -2.356. With y = 0 Sgn is 0 and the formula would give 0,
    // which is why that case has a line of its own.
    EXPECT_EQ(v7.mid(atn + 5, 7), (QStringList{"Else", "If y = 0 Then", "Atn2 = 3.14159265358979", "Else",
                                               "Atn2 = Atn(y / x) + 3.14159265358979 * Sgn(y)", "End If", "End If"}));
    const QStringList pick = UstnDumpProgram(3, true, files);
    EXPECT_TRUE(pick.contains(QStringLiteral("MbeWritePrompt  \"Wskaż  element \""))) << "quotes made blanks";
    EXPECT_TRUE(pick.contains(QStringLiteral("Open \"/t/Q\" For Output As #2")));
    EXPECT_TRUE(UstnDumpProgram(4, true, files).contains(QStringLiteral("filePos = element.fromFile(1234)")));
    files.reference = QStringLiteral("2");
    // With a reference index, reading starts at position 0 of that attachment; the second argument
    // carries the index.
    EXPECT_TRUE(UstnDumpProgram(2, true, files).contains(QStringLiteral("filePos = element.fromFile (0,2)")));
}

TEST(EntityDumpLisp, TheSelectionOfEachModeAndTheDoubledBackslashes)
{
    const QString all = EntityDumpLisp(0, true, {}, QStringLiteral("C:\\t\\D"));
    // Names after the slash are local to the function. With the second argument true the program
    // declares three more than with false, as the check for mode 1 below shows.
    EXPECT_TRUE(all.startsWith(QLatin1String("(defun _dxf (a b) (cdr (assoc a b)))(defun _zapisz  (ename / & && lista lta)")));
    EXPECT_TRUE(all.contains(QLatin1String("(setq selset (ssget \"_X\"))")));
    // AutoLISP takes a backslash in a string as an escape: undoubled, the \t in this path would
    // become a tab.
    EXPECT_TRUE(all.contains(QLatin1String("(open \"C:\\\\t\\\\D\" \"w\")")));
    // The closing brackets are counted as well, since with one too few AutoLISP would go on
    // waiting for the rest of the expression.
    EXPECT_TRUE(all.endsWith(QLatin1String("(close ff)))))")));
    EXPECT_TRUE(EntityDumpLisp(1, false, {}, QStringLiteral("D")).contains(QLatin1String("(setq selset (ssget \"_I\"))")));
    EXPECT_TRUE(EntityDumpLisp(1, false, {}, QStringLiteral("D")).startsWith(QLatin1String("(defun _dxf (a b) (cdr (assoc a b)))(defun _zapisz  (ename / &)")));
    // handent turns the handle into an entity name and ssadd makes a selection set of it, so this
    // mode also leaves its result in selset.
    EXPECT_TRUE(EntityDumpLisp(4, false, QStringLiteral("2F0"), QStringLiteral("D")).contains(QLatin1String("(setq selset (ssadd (handent \"2F0\")))")));
}

// Both programs write the entity's extended data; with it wanted, its points come as text.
TEST_F(Fetch, AcadExtendedDataReachTheModelFromEitherProgram)
{
    for (const Family& f : kAcad) {
        SCOPED_TRACE(Name(f));
        Start(f, QStringLiteral("element LINE points=0,0;1,1 layer=A handle=1A xdata=VELT|1000:nr=12\n"));
        // Extended data must arrive in mode 10 too, although that mode leaves out other
        // properties.
        for (int mode : {0, 10}) {
            const std::unique_ptr<CmEntities> list = FetchCadEntities(mode, {}, X, Y, Z, {});
            ASSERT_TRUE(list);
            ASSERT_EQ(list->Count(), 1);
            EXPECT_TRUE(list->EntList[0]->XDataString.contains(QLatin1String("nr=12"))) << mode << Std(list->EntList[0]->XDataString);
        }
        Restart();
    }
}

TEST_F(Fetch, AnArcSeenFromBelowReadsTheSameAtEveryDimzin)
{
    std::vector<std::pair<double, double>> angles;
    for (int dimzin : {0, 8}) {
        SCOPED_TRACE(dimzin);
        // With DIMZIN 8 AutoCAD drops trailing zeros when it turns reals into text, so the same
        // angle can be written in two ways. The arc runs from 0 to 1 radian, and its normal 0,0,-1
        // points down.
        Start(kAcad[0], QStringLiteral("variable DIMZIN %1\nelement ARC points=0,0;2,0 layer=A handle=1A dxf=50:0;51:1;210:0,0,-1\n").arg(dimzin));
        const std::unique_ptr<CmEntities> list = FetchCadEntities(10, {}, X, Y, Z, {});
        ASSERT_TRUE(list);
        ASSERT_EQ(list->Count(), 1);
        // Checked before the unchecked cast to the arc type.
        ASSERT_EQ(list->EntList[0]->Kind(), CmKind::Arc);
        const auto& arc = static_cast<const CmArcEntity&>(*list->EntList[0]);
        angles.emplace_back(arc.startAngle, arc.sweepAngle);
        Restart();
    }
    ASSERT_EQ(angles.size(), 2u);
    EXPECT_NEAR(angles[0].first, angles[1].first, 1e-6);
    EXPECT_NEAR(angles[0].second, angles[1].second, 1e-6);
    // Counter-clockwise about a downward normal is clockwise from above, so the sweep has to be
    // negative. The two comparisons above would also pass if both runs had missed this.
    EXPECT_LT(angles[0].second, 0) << "reversed";
}

// The CAD's lineweights come as the weights the model keeps.
TEST_F(Fetch, AcadLineweightsBecomeWeights)
{
    for (const Family& f : kAcad) {
        SCOPED_TRACE(Name(f));
        // AutoCAD keeps lineweights in hundredths of a millimetre: 0.50, 2.11 and 0.13 mm here,
        // the second being its thickest.
        Start(f, QStringLiteral("element LINE points=0,0;1,1 layer=A handle=1A weight=50\n"
                                "element LINE points=0,0;2,2 layer=A handle=1B weight=211\n"
                                "element LINE points=0,0;3,3 layer=A handle=1C weight=13\n"));
        const std::unique_ptr<CmEntities> list = FetchCadEntities(10, {}, X, Y, Z, {});
        ASSERT_TRUE(list);
        std::vector<double> weights;
        for (const CmEntityPtr& e : list->EntList)
            weights.push_back(static_cast<const CmGraphicEntity&>(*e).fWeight);
        // In drawing order: 50 becomes 4, 211 becomes 15 and 13 becomes 0. The lines differ in
        // weight, so a wrong order would fail as well.
        EXPECT_EQ(weights, (std::vector<double>{4, 15, 0}));
        Restart();
    }
}
