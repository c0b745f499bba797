// The points file export against the simulated CAD in process: every family's route with kinds 0 to
// 6 and scopes 0 to 2, the kinds a CAD does not offer, the files left behind, and the file read back
// by the control-point reader; the element model's lines and the last-layer run on their own.
#include "cadexchange/CpPointsReader.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadexchange/PointsFile.h"
#include "cadexchange/elements/routes/Fetch.h"
#include "cadexchange/elements/routes/PointsExport.h"
#include "cadexchange/elements/routes/UstnPointsProgram.h"
#include "cadexchange/elements/routes/tests/MacroFileCut.h"
#include "cadlink/tests/LinkTestSupport.h"
#include "core/MyUtls.h"
#include "platform/os/FileNumbers.h"
#include "platform/os/TempFolder.h"

#include <QDir>

using namespace linktest;
using namespace elements;
using namespace elements::routes;

namespace {

// A line of the file with its numbers in one form: "1.500000" and " 1.5 " both read "1.5".
QString Normal(const QString& line)
{
    // Turns each blank-separated field that reads as a number into up to 12 significant digits and
    // keeps other fields as text, so routes writing 6 or 10 decimals can share one expected line.
    QStringList out;
    // Dropping empty parts also hides padding and a blank at the line's end. A test that cares
    // about either must compare the raw line, as AnEntityWithoutAHandleKeepsTheBlankBeforeIt does.
    for (const QString& field : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const std::optional<double> v = os::ParseFileDouble(field);
        out << (v ? QString::number(*v, 'g', 12) : field);
    }
    return out.join(QLatin1Char(' '));
}

// An unreadable file gives the one line "(no file)" and an empty file gives an empty list, so the
// two outcomes never compare equal.
QStringList FileLines(const QString& path)
{
    QString text;
    if (!os::ReadTextFile(path, text))
        return {QStringLiteral("(no file)")};
    QStringList lines;
    for (const QString& l : os::SplitLines(text))
        lines << Normal(l);
    return lines;
}

// Fixture for whole exports through the connected link. A test calls Start, takes TempFiles as its
// baseline, exports, and hands the baseline to NothingLeft.
class PointsExport : public LinkTest {
protected:
    // `edit` changes the simulated CAD's profile for this connection, for instance to remove a
    // member or hold the macro's lock. The script then fills the drawing.
    void Start(const char* profile, int32_t cadType, const QString& script, const std::function<void(cadsim::Profile&)>& edit = {})
    {
        Connect(profile, cadType, true, edit);
        QString why;
        ASSERT_TRUE(sim->RunScript(script, &why)) << Std(why);
        // Clearing the log here means that the "not built" check in NothingLeft sees only what the
        // exports logged, not the connection or the script.
        ClearLog();
    }
    // The export's answer and the file's lines ("(no file)" when none was made); the file removed.
    std::pair<int, QStringList> Export(int kind, int scope)
    {
        QString path;
        const int result = ::ExportCadPointsFile(path, kind, scope);
        // The export reports a missing file by leaving the path empty. The result alone does not
        // tell, since it can be 1 with no file.
        QStringList lines = path.isEmpty() ? QStringList{QStringLiteral("(no file)")} : FileLines(path);
        if (!path.isEmpty()) {
            EXPECT_TRUE(path.endsWith(QLatin1String(".tmp")));
            // The caller owns the exported file. It has to go before NothingLeft compares the
            // folder, or it would count as left behind.
            QFile::remove(path);
        }
        return {result, lines};
    }
    QStringList TempFiles() const { return QDir(os::PrivateTempDir()).entryList(QDir::Files); }
    // `before` must be listed after Start and before the first export. The folder has to hold
    // exactly the same names again, and the link has to be closed.
    void NothingLeft(const QStringList& before)
    {
        EXPECT_EQ(TempFiles(), before);
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        EXPECT_TRUE(LogLines().filter(QStringLiteral("not built")).isEmpty()) << Std(LogLines().join(u'\n'));
    }
};

// An empty `lines` expects a file that exists with nothing in it. A missing file would show up as
// "(no file)" instead.
struct KindCase {
    int kind, scope;
    QStringList lines;
};

// Export is a protected member of the fixture, so this free function reaches it only through
// `run`, a lambda made inside the test body.
void Expect(PointsExport& t, const std::vector<KindCase>& cases, const std::function<std::pair<int, QStringList>(int, int)>& run)
{
    for (const KindCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " scope " << c.scope);
        const auto [result, lines] = run(c.kind, c.scope);
        // Each case in the table must answer 1, even where the file stays empty. Kinds that a CAD
        // refuses answer -100 and are checked outside this helper.
        EXPECT_EQ(result, 1);
        EXPECT_EQ(lines, c.lines);
    }
    (void)t;
}

} // namespace

// Runs the element model's line writer without a CAD. One list holds an entity for each rule, and
// the handles A1 to A7 show which of them a kind picked and in what order.
TEST(EntityPointLines, EachKindTakesItsEntitiesInOrder)
{
    CmEntities all;
    auto add = [&](CmEntityPtr e, const char* handle) {
        e->Handle = QLatin1String(handle);
        all.AddEntity(std::move(e));
    };
    auto cell = std::make_unique<CmSymbolEntity>();
    cell->SymbolName = QStringLiteral("TREE");
    cell->x = 1, cell->y = 2, cell->z = 3;
    add(std::move(cell), "A1");
    // This symbol has no name, which makes it a point: kind 0 takes it and kind 3 does not, while
    // the named TREE goes the other way. Kind 5 takes both.
    auto point = std::make_unique<CmSymbolEntity>();
    point->x = 4, point->y = 5;
    add(std::move(point), "A2");
    auto text = std::make_unique<CmTextEntity>();
    // The line break inside the text must not split the name line, because a text takes exactly
    // two lines in the file. It comes out as "P1;P2".
    text->Text = QStringLiteral("P1\r\nP2");
    text->x = 6, text->y = 7;
    add(std::move(text), "A3");
    auto arc = std::make_unique<CmArcEntity>();
    arc->x = 8, arc->y = 9;
    add(std::move(arc), "A4");
    auto two = std::make_unique<CmPolylineEntity>();
    two->AddVertex(10, 11, 0);
    two->AddVertex(12, 13, 0);
    add(std::move(two), "A5");
    // Three vertices keep this one out of kind 1, which takes the two-vertex polyline only. The
    // 0.5 given with the first vertex does not appear in the lines.
    auto three = std::make_unique<CmPolyarcEntity>();
    three->AddVertexB(14, 15, 0, 0.5);
    three->AddVertexB(16, 17, 0, 0);
    three->AddVertexB(18, 19, 0, 0);
    add(std::move(three), "A6");
    // A nested list has no position or vertices of its own here, so A7 must not appear under any
    // kind.
    add(std::make_unique<CmEntities>(), "A7");

    // The fields of a vertex line are the vertex number from 0, x, y, z, the level (0 here) and
    // the handle. Lines for a single position leave out the vertex number.
    const QStringList two5 = {"0 10 11 0 0 A5", "1 12 13 0 0 A5"};
    const QStringList three6 = {"0 14 15 0 0 A6", "1 16 17 0 0 A6", "2 18 19 0 0 A6"};
    const struct {
        int kind;
        QStringList lines;
    } cases[] = {
        {0, {"4 5 0 0 A2"}},
        {1, two5},
        {2, {"6 7 0 0 A3", "P1;P2"}},
        {3, {"1 2 3 0 A1", "TREE"}},
        {4, two5 + three6},
        {5, {"1 2 3 0 A1", "4 5 0 0 A2", "6 7 0 0 A3", "8 9 0 0 A4"}},
        {6, two5 + three6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        QStringList lines;
        for (const QString& l : EntityPointLines(all, c.kind))
            lines << Normal(l);
        EXPECT_EQ(lines, c.lines);
    }
}

// An entity without a handle still ends its line with the level, a blank and the empty identifier.
TEST(EntityPointLines, AnEntityWithoutAHandleKeepsTheBlankBeforeIt)
{
    CmEntities all;
    auto two = std::make_unique<CmPolylineEntity>();
    two->AddVertex(10, 11, 0);
    two->AddVertex(12.5, -13, 1);
    all.AddEntity(std::move(two));
    auto text = std::make_unique<CmTextEntity>();
    text->Text = QStringLiteral("P1");
    text->x = 6, text->y = 7;
    all.AddEntity(std::move(text));
    // Compared without Normal, which would drop the final blank. The raw lines also fix the number
    // format at six decimals, so 12.5 is written as "12.500000".
    EXPECT_EQ(EntityPointLines(all, 1), (QStringList{"0 10.000000 11.000000 0.000000 0 ", "1 12.500000 -13.000000 1.000000 0 "}));
    EXPECT_EQ(EntityPointLines(all, 2), (QStringList{"6.000000 7.000000 0.000000 0 ", "P1"}));
}

TEST(EntityPointLines, NameLinesKeepOneLineEach)
{
    // A lone CR, a lone LF and a CR LF pair each become one semicolon. Replacing CR and LF
    // separately would give "C;;D" for the pair.
    EXPECT_EQ(exchange::PointsNameLine(QStringLiteral("A\rB\nC\r\nD")), QStringLiteral("A;B;C;D"));
    // The names are written in Windows-1250, which has the Polish letters but no check mark, so
    // that character turns into a question mark.
    EXPECT_EQ(exchange::PointsNameLine(QStringLiteral("Łódź ✓")), QStringLiteral("Łódź ?"));
}

// Only the unbroken run at the end counts. In A, B, A the first A shares the last layer's name but
// B separates them, so one entity stays.
TEST(KeepLastLayerRun, KeepsOnlyTheTrailingRunOfTheLastLayer)
{
    const struct {
        QStringList layers, kept;
    } cases[] = {
        {{"A", "A", "B", "B"}, {"B", "B"}},
        {{"A", "B", "A"}, {"A"}},
        {{"A", "A"}, {"A", "A"}},
        {{"A"}, {"A"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        CmEntities entities;
        for (const QString& layer : c.layers) {
            // A bare entity is enough, because the run is decided by fLayer alone.
            auto e = std::make_unique<CmEntity>();
            e->fLayer = layer;
            entities.AddEntity(std::move(e));
        }
        KeepLastLayerRun(entities);
        QStringList kept;
        for (const CmEntityPtr& e : entities.EntList)
            kept << e->fLayer;
        EXPECT_EQ(kept, c.kept) << Std(c.layers.join(u','));
    }
}

// MicroStation's generated program: in the simulated CAD it writes the array's lower bound as the
// first vertex number, the level and the file position.
const char* const kUstnDrawing = "element LINE points=1,2;3,4 level=5 filepos=100\n"
                                 "element LINESTRING points=10,20;30,40;50,60;70,80 level=6 filepos=200\n"
                                 "element TEXT points=7,8 text=P1 level=5 filepos=300\n"
                                 "element CELL points=9,9 cell=TREE level=5 filepos=400\n"
                                 "element POINTSTRING points=11,12;13,14 level=5 filepos=500\n"
                                 "element ELLIPSE points=15,16 level=5 filepos=600 axis=2 axis2=2\n";

// Exports from V7 and V8 must match line for line, so both profiles share one table of expected
// lines.
TEST_F(PointsExport, UstnProgramWritesEachKindOfTheWholeDesignFile)
{
    // Here the vertex number starts at 1, and the level and file position end the line. The
    // element model's lines start at 0 and end with the handle.
    const QStringList line = {"1 1 2 0 5 100", "2 3 4 0 5 100"};
    // The linestring has four vertices. Kind 1 writes its first two, where the element model would
    // skip it entirely, and kind 4 writes all four.
    const QStringList string4 = {"1 10 20 0 6 200", "2 30 40 0 6 200", "3 50 60 0 6 200", "4 70 80 0 6 200"};
    const std::vector<KindCase> cases = {
        {0, 0, {"1 2 0 5 100", "11 12 0 5 500", "13 14 0 5 500"}},
        {1, 0, line + QStringList{"1 10 20 0 6 200", "2 30 40 0 6 200"}},
        {2, 0, {"7 8 0 5 300", "P1"}},
        {3, 0, {"9 9 0 5 400", "TREE"}},
        {4, 0, line + string4},
        // Scope 2 reads the whole file too: the reader takes the last level.
        {4, 2, line + string4},
    };
    for (auto [profile, type, version] : {std::tuple{"microstation-v7", cadUstn7, 7.0f}, {"microstation-v8", cadUstn8, 8.11f}}) {
        SCOPED_TRACE(profile);
        Start(profile, type, QLatin1String(kUstnDrawing));
        CadLinkSetup().platform.CadVersionNumber = version;
        const QStringList before = TempFiles();
        Expect(*this, cases, [&](int k, int s) { return Export(k, s); });
        // Checked before the two looser exports below; those remove their own files through
        // Export.
        NothingLeft(before);
        // Kind 5 gives origins of elements without vertices; kind 6 every element's vertices.
        const auto [r5, origins] = Export(5, 0);
        EXPECT_TRUE(origins.contains(QStringLiteral("7 8 0 5 300"))) << Std(origins.join(u'\n'));
        // The line has vertices, so kind 5 must leave out its first point, although kind 0 lists
        // it.
        EXPECT_FALSE(origins.contains(QStringLiteral("1 2 0 5 100")));
        const auto [r6, all] = Export(6, 0);
        // The second vertex of the point string at file position 500, numbered 2 because the count
        // starts at 1.
        EXPECT_TRUE(all.contains(QStringLiteral("2 13 14 0 5 500"))) << Std(all.join(u'\n'));
        // Each profile needs a fresh simulated CAD. The SetUp that follows the last one pairs with
        // the TearDown that the test framework runs at the end.
        TearDown();
        SetUp();
    }
}

// The macro's completion marker is not enough to trust its output, as a later run may be rewriting
// the file. The lock on the macro is what decides.
TEST_F(PointsExport, UstnFileIsHandedOnlyOnceMicroStationHasLetGoOfTheMacro)
{
    // While MicroStation holds the macro, a run of it may still be rewriting the file: here one cut
    // after its second line.
    Start("microstation-v8", cadUstn8, QLatin1String(kUstnDrawing), [](cadsim::Profile& p) { p.macroLockHoldMs = 600000; });
    CadLinkSetup().platform.CadVersionNumber = 8.11f;
    // The first line holding "100" is the first vertex, and the cut falls after the line that
    // follows it. What remains is two whole, readable lines, so the content gives no hint that the
    // rest is gone.
    fetchtest::MacroFileCut cut("100");
    // The answer is still 1, but no path is handed over, so the caller never sees the shortened
    // file.
    EXPECT_EQ(Export(1, 0), (std::pair<int, QStringList>{1, {"(no file)"}}));

    // Let go as soon as the run has ended: the whole file.
    sim->keyins()->ReleaseMacroFiles();
    // The lock from the first export lasts ten minutes, so it is released by hand before this
    // second run, which must also find its file uncut.
    cut.Cut({});
    // The second run locks the macro again. Releasing it from the waiter, once the marker has been
    // reached, lets the export see the lock go and take the file.
    cut.AfterMarker([this] { sim->keyins()->ReleaseMacroFiles(); });
    const auto [result, lines] = Export(1, 0);
    EXPECT_EQ(lines, (QStringList{"1 1 2 0 5 100", "2 3 4 0 5 100", "1 10 20 0 6 200", "2 30 40 0 6 200"}));
}

// Walks two of the steps in order: with neither selection nor fence the macro shows its message
// and writes nothing, and with a selection it writes the selected element.
TEST_F(PointsExport, UstnSelectionScopeTakesTheSelectionElseTheFenceElsePrompts)
{
    Start("microstation-v7", cadUstn7, QLatin1String(kUstnDrawing));
    const QStringList before = TempFiles();
    auto [result, lines] = Export(1, 1);
    EXPECT_EQ(result, 1);
    // The macro opens its output before it looks for a selection, so the file exists but is empty.
    EXPECT_EQ(lines, QStringList{}) << "an empty file";
    EXPECT_TRUE(Journal().filter(QStringLiteral("Nie zaznaczono żadnych elementów i nie zdefiniowano ogrodzenia")).size() > 0)
        << Std(Journal().join(u'\n'));
    // Index 1 is the linestring, so the selected export has to give the two lines with file
    // position 200 and nothing of the line at 100.
    const QString handle = sim->drawing().Active()->elements[1].handle;
    QString why;
    ASSERT_TRUE(sim->RunScript(QStringLiteral("select ") + handle, &why)) << Std(why);
    std::tie(result, lines) = Export(1, 1);
    EXPECT_EQ(lines, (QStringList{"1 10 20 0 6 200", "2 30 40 0 6 200"}));
    NothingLeft(before);
}

TEST(UstnPointsProgram, TheProgramOfLinesFromTheSelection)
{
    const QStringList program = UstnPointsProgram(QStringLiteral("/tmp/p.tmp"), 1, 1);
    // The parts are 12 lines of declarations, the Open line, 12 lines that find the selection, 7
    // for the element and 5 for the end: 37 in all. A line added to one part shifts the indexes
    // checked below.
    ASSERT_EQ(program.size(), 12 + 1 + 12 + 7 + 5);
    EXPECT_EQ(program[7], QStringLiteral("dim point\tas MbePoint"));
    EXPECT_EQ(program[10], QStringLiteral("dim VtxAlert        as Integer "));
    // MacroFileCut finds the output path by this exact shape, a line starting with Open and a
    // quote and ending with the quoted For Output As #1. Changing it here means changing it there.
    EXPECT_EQ(program[12], QStringLiteral("Open \"/tmp/p.tmp\" For Output As #1"));
    // Only the length of this line is compared, not its text.
    EXPECT_EQ(program[14].size(), QStringLiteral("If elemSet.fromFence () <> MBE_Success Then").size());
    EXPECT_TRUE(program[15].endsWith(QLatin1String("ogrodzenia\"   ")));
    // This loop bound is why kind 1 writes two vertices of a longer linestring. With a lower bound
    // of 1 it runs for 1 and 2, which are also the numbers written.
    EXPECT_EQ(program[27], QStringLiteral("For iPoint = LBound(points) To LBound(points)+1"));
    EXPECT_EQ(program.mid(program.size() - 5),
              (QStringList{"status = elemSet.getNext (setMember)", "Loop", "Close #1", "MbeWriteStatus \"\"", "End Sub"}));
}

// TurboCAD and DesignCAD: the items of layers A, B, B; DesignCAD numbers vertices from its points' 1.
const char* const kOtherDrawing = "element LINE points=1,2,3;4,5,6 layer=A\n"
                                  "element POLYLINE points=10,20;30,40;50,60;70,80;90,100 layer=B\n"
                                  "element TEXT points=7,8 text=P1 layer=B\n";

// These two routes write neither a handle nor a file position, so a line ends after the 0 that
// follows z.
TEST_F(PointsExport, TurboCadAndDesignCadWriteTheirKindsAndTheLastLayerRun)
{
    const QStringList line = {"0 1 2 3 0", "1 4 5 6 0"};
    // Five vertices tell the kinds apart: kind 1 keeps numbers 0 and 1, kinds 4 and 6 keep all
    // five. With scope 2 the line on layer A drops out, as the drawing ends with a run of layer B.
    const QStringList five = {"0 10 20 0 0", "1 30 40 0 0", "2 50 60 0 0", "3 70 80 0 0", "4 90 100 0 0"};
    const std::vector<KindCase> cases = {
        {1, 0, line + five.mid(0, 2)},
        {4, 0, line + five},
        {6, 0, line + five},
        {2, 0, {"7 8 0 0", "P1"}},
        {4, 2, five},
        {2, 2, {"7 8 0 0", "P1"}},
        {0, 0, QStringList{}},
    };
    for (auto [profile, type] : {std::pair{"turbocad", cadTurbo}, {"designcad", cadDesign}}) {
        SCOPED_TRACE(profile);
        Start(profile, type, QLatin1String(kOtherDrawing));
        const QStringList before = TempFiles();
        Expect(*this, cases, [&](int k, int s) { return Export(k, s); });
        // Kind 5 is refused with -100 and makes no file. Kind 0 in the table above is accepted and
        // gives an empty one.
        EXPECT_EQ(Export(5, 0), (std::pair{-100, QStringList{"(no file)"}}));
        // Scope 1 takes the selection only.
        QString why;
        ASSERT_TRUE(sim->RunScript(QStringLiteral("select ") + sim->drawing().Active()->elements[0].handle, &why)) << Std(why);
        EXPECT_EQ(Export(4, 1).second, line);
        NothingLeft(before);
        TearDown();
        SetUp();
    }
}

TEST_F(PointsExport, DesignCadTwoDimensionalPointsHaveZeroZ)
{
    Start("designcad", cadDesign, QLatin1String(kOtherDrawing), [](cadsim::Profile& p) { p.twoD = true; });
    // The simulated CAD's two-dimensional profile and the link's own fact are separate settings,
    // and this test sets both. The z values 3 and 6 from the drawing then come out as 0.
    CadLinkSetup().facts.DesignCad2DPoints = true;
    EXPECT_EQ(Export(1, 0).second, (QStringList{"0 1 2 0 0", "1 4 5 0 0", "0 10 20 0 0", "1 30 40 0 0"}));
}

TEST_F(PointsExport, CorelDrawWritesCurvesConnectorsAndTextsOfItsLayers)
{
    Start("coreldraw", cadCorel,
          QStringLiteral("element LINE points=1.25,2.5;3,4 layer=0\n"
                         "element CONNECTOR points=5,6;7,8 layer=Other\n"
                         "element TEXT points=9,10 layer=0\n"));
    // The carriage return is put straight into the element, outside the line-based script. The
    // name line must show it as "A;B".
    sim->drawing().Active()->elements[2].text = QStringLiteral("A\rB");
    const QStringList before = TempFiles();
    // Both curves have two nodes, so kinds 1 and 4 agree here. Scope 2 drops the connector because
    // it lies on the layer Other.
    const std::vector<KindCase> cases = {
        {1, 0, {"0 1.25 2.5 0 0", "1 3 4 0 0", "0 5 6 0 0", "1 7 8 0 0"}},
        {4, 0, {"0 1.25 2.5 0 0", "1 3 4 0 0", "0 5 6 0 0", "1 7 8 0 0"}},
        {2, 0, {"9 10 0 0", "A;B"}},
        // The active layer only, selected or not.
        {1, 2, {"0 1.25 2.5 0 0", "1 3 4 0 0"}},
        // Nothing selected.
        {1, 1, QStringList{}},
    };
    Expect(*this, cases, [&](int k, int s) { return Export(k, s); });
    for (int kind : {0, 3, 5})
        EXPECT_EQ(Export(kind, 0), (std::pair{-100, QStringList{"(no file)"}})) << kind;
    NothingLeft(before);
    // Ten decimals in this route.
    QString path;
    ASSERT_EQ(::ExportCadPointsFile(path, 1, 2), 1);
    QString text;
    ASSERT_TRUE(os::ReadTextFile(path, text));
    // Read raw, because Normal would reduce 1.2500000000 to 1.25 and hide the number of decimals.
    // The CR LF line end is fixed here as well.
    EXPECT_TRUE(text.startsWith(QLatin1String("0 1.2500000000 2.5000000000 0 0\r\n"))) << Std(text);
    QFile::remove(path);
}

// Nothing is selected in this drawing. With the Selected property present, scope 1 gives an empty
// file, as the test above shows; without it the shape is taken.
TEST_F(PointsExport, CorelDrawShapesWithoutSelectedCountAsSelected)
{
    Start("coreldraw", cadCorel, QStringLiteral("element LINE points=1,2;3,4 layer=0\n"),
          [](cadsim::Profile& p) { p.missingMembers << QStringLiteral("Shape.Selected"); });
    EXPECT_EQ(Export(1, 1).second, (QStringList{"0 1 2 0 0", "1 3 4 0 0"}));
}

TEST_F(PointsExport, CorelDrawStopsAtACurveWithoutNodeCount)
{
    Start("coreldraw", cadCorel,
          QStringLiteral("element TEXT points=9,10 text=T layer=0\nelement LINE points=1,2;3,4 layer=0\n"),
          [](cadsim::Profile& p) { p.missingMembers << QStringLiteral("Nodes.Count"); });
    const QStringList before = TempFiles();
    // The text gives no line under kind 4, and the curve after it ends the writing. The export
    // still answers 1 and leaves an empty file rather than none.
    EXPECT_EQ(Export(4, 0), (std::pair{1, QStringList{}}));
    NothingLeft(before);
}

// The AutoCAD and IntelliCAD families through the element model: entity handles name the lines.
TEST_F(PointsExport, AcadFamiliesWriteTheFetchedEntities)
{
    const QString drawing = QStringLiteral("element LINE points=1,2;3,4 layer=A handle=1A\n"
                                           "element LWPOLYLINE points=5,6;7,8;9,10 layer=B handle=1B\n"
                                           "element TEXT points=11,12 text=P1 layer=B handle=1C\n"
                                           "element INSERT points=13,14 block=TREE layer=B handle=1D\n"
                                           "element CIRCLE points=15,16 layer=B handle=1E dxf=40:2\n");
    // Kind 1 takes the LINE but not the three-vertex LWPOLYLINE, since the element model wants
    // exactly two vertices. Kind 5 gives the circle by its centre.
    const std::vector<KindCase> cases = {
        {1, 0, {"0 1 2 0 0 1A", "1 3 4 0 0 1A"}},
        {4, 0, {"0 1 2 0 0 1A", "1 3 4 0 0 1A", "0 5 6 0 0 1B", "1 7 8 0 0 1B", "2 9 10 0 0 1B"}},
        {2, 0, {"11 12 0 0 1C", "P1"}},
        {3, 0, {"13 14 0 0 1D", "TREE"}},
        {5, 0, {"11 12 0 0 1C", "13 14 0 0 1D", "15 16 0 0 1E"}},
        // Entities were fetched, none of them a line: an empty file.
        {1, 2, QStringList{}},
        {2, 2, {"11 12 0 0 1C", "P1"}},
    };
    for (auto [profile, type] : {std::pair{"autocad", cadAcad}, {"intellicad", cadIcad}}) {
        SCOPED_TRACE(profile);
        Start(profile, type, drawing);
        const QStringList before = TempFiles();
        Expect(*this, cases, [&](int k, int s) { return Export(k, s); });
        NothingLeft(before);
        TearDown();
        SetUp();
    }
}

// With no entity fetched there is nothing to write, so no file is made, though the answer is 1. A
// drawing with entities of the wrong kind gives an empty file instead.
TEST_F(PointsExport, AnEmptyDrawingGivesNoFileAndKeepsThePath)
{
    Start("autocad", cadAcad, QString());
    QString path;
    EXPECT_EQ(::ExportCadPointsFile(path, 1, 0), 1);
    EXPECT_TRUE(path.isEmpty());
}

// What each route writes, read back as the calibration page reads it: one row per line.
TEST_F(PointsExport, TheControlPointReaderTakesEveryRoutesLines)
{
    // Stands in for the calibration page's table and keeps the rows it receives, each as raster
    // north and east, then drawing north and east.
    class Sink : public TCpTableSink {
    public:
        bool PutCpRow(double rn, double re, double dn, double de) override
        {
            rows.push_back({rn, re, dn, de});
            return true;
        }
        void PutCpTextRow(const QString&, int, int, double, double) override {}
        void RasterPixel(double north, double east, double& column, double& row) const override
        {
            // Rows count downward from the top, so north is flipped: north 200, east 100 lands on
            // column 100, row 800, inside the 1000 by 1000 image.
            column = east;
            row = 1000 - north;
        }
        int ImageWidth() const override { return 1000; }
        int ImageHeight() const override { return 1000; }
        std::vector<std::array<double, 4>> rows;
    };
    // The routes differ in first vertex number, decimals and trailing fields, yet the same two
    // points must give the same single row. The handle 2A checks that a trailing field that is not
    // a number does no harm.
    const struct {
        const char* profile;
        int32_t type;
        QString script;
    } routes[] = {
        {"microstation-v7", cadUstn7, QStringLiteral("element LINE points=100,200;110,210 level=1 filepos=10\n")},
        {"microstation-v10", cadUstn8, QStringLiteral("element LINE points=100,200;110,210 level=1 filepos=10\n")},
        {"autocad", cadAcad, QStringLiteral("element LINE points=100,200;110,210 handle=2A\n")},
        {"turbocad", cadTurbo, QStringLiteral("element LINE points=100,200;110,210\n")},
        {"designcad", cadDesign, QStringLiteral("element LINE points=100,200;110,210\n")},
        {"coreldraw", cadCorel, QStringLiteral("element LINE points=100,200;110,210\n")},
    };
    for (const auto& r : routes) {
        SCOPED_TRACE(r.profile);
        Start(r.profile, r.type, r.script);
        QString path;
        ASSERT_EQ(::ExportCadPointsFile(path, 1, 0), 1);
        QString text;
        ASSERT_TRUE(os::ReadTextFile(path, text));
        QFile::remove(path);
        Sink sink;
        TCpReadOptions options;
        // Both filters are off, so the row count depends only on how the lines are read.
        options.UseLastEditingLayer = false;
        options.IgnoreOutsideRaster = false;
        const TCpReadResult read = ReadCpPointsFile(os::SplitLines(text), options, sink);
        EXPECT_FALSE(read.Failed);
        // The two vertex lines of one element together make one row: the first is the raster
        // point, the second its place in the drawing.
        ASSERT_EQ(sink.rows.size(), 1u);
        // The CAD's x is the easting, y the northing.
        EXPECT_EQ(sink.rows[0], (std::array<double, 4>{200, 100, 210, 110}));
        TearDown();
        SetUp();
    }
}
