// MicroStation V8's element dump through its object model against the simulated CAD in process (as
// version 10, which runs no BASIC macros): the blocks it writes, its fallbacks and the elements it
// leaves out, the fetch in every mode, and the points file of that route read back.
#include "cadexchange/PointsFile.h"
#include "cadexchange/elements/DumpFile.h"
#include "cadexchange/elements/routes/Fetch.h"
#include "cadexchange/elements/routes/UstnElementsCom.h"
#include "cadexchange/elements/routes/tests/FetchTest.h"
#include "cadlink/tests/LinkTestSupport.h"
#include "core/MyUtls.h"
#include "platform/os/FileNumbers.h"

#include <QDir>
#include <numbers>

using namespace linktest;
using namespace elements;
using namespace elements::routes;

namespace {

// One entity as text: kind, layer, handle and its geometry, numbers to 9 digits.
QString Describe(const CmEntity& e)
{
    // Rounding noise must not make two descriptions differ: 1e-17 and -0.0 both come out as "0",
    // and nine significant digits hide differences in the last digits between two writers. Without
    // the threshold a coordinate of 1e-17 would print as such and fail a text comparison.
    auto n = [](double v) { return QString::number(std::abs(v) < 1e-9 ? 0 : v, 'g', 9); };
    QStringList out{QString::number(int(e.Kind())), e.fLayer, e.Handle, QString::number(e.fColor)};
    switch (e.Kind()) {
    case CmKind::Polyline:
    // A polyarc is read through the polyline type for its vertices; its bulges then follow them,
    // so two polyarcs with the same corners but different curvature still give different text.
    case CmKind::Polyarc: {
        const auto& p = static_cast<const CmPolylineEntity&>(e);
        out << (p.Closed ? QStringLiteral("closed") : QStringLiteral("open"));
        for (int i = 0; i < p.Vertices.Count(); ++i)
            out << n(p.Vertices.GetX(i)) + u',' + n(p.Vertices.GetY(i));
        if (e.Kind() == CmKind::Polyarc)
            for (double b : static_cast<const CmPolyarcEntity&>(e).Bulges)
                out << n(b);
        break;
    }
    case CmKind::Symbol: {
        // The 1e-12 in the formula below keeps an angle just under zero from wrapping to a full
        // turn. For -1e-13 the sum is 2 pi + 9e-13, the remainder 9e-13, and taking 1e-12 off
        // again leaves -1e-13, which prints as 0; without the shift it would print as 6.28318531.
        // For -pi the result is pi.
        const auto& s = static_cast<const CmSymbolEntity&>(e);
        // The angle in [0, 2 pi): the writers may give -pi or pi for half a turn.
        const double turn = 2 * std::numbers::pi, r = std::fmod(std::fmod(s.rotation, turn) + turn + 1e-12, turn) - 1e-12;
        out << s.SymbolName << n(s.x) << n(s.y) << n(r);
        break;
    }
    case CmKind::Arc:
    // Arcs share the circle's centre and radius, and the two angles are added for an arc only, so
    // a full circle never shows angles.
    case CmKind::Circle: {
        const auto& c = static_cast<const CmCircleEntity&>(e);
        out << n(c.x) << n(c.y) << n(c.radius);
        if (e.Kind() == CmKind::Arc)
            out << n(static_cast<const CmArcEntity&>(e).startAngle) << n(static_cast<const CmArcEntity&>(e).sweepAngle);
        break;
    }
    case CmKind::Text: {
        const auto& t = static_cast<const CmTextEntity&>(e);
        out << t.Text << n(t.x) << n(t.y) << n(t.rotation) << n(t.FontHeight) << n(t.FontWidith) << QString::number(t.alignment);
        break;
    }
    // Kinds without a case of their own are compared only by what was put in the list before the
    // switch.
    default: break;
    }
    return out.join(u' ');
}

QStringList DescribeAll(const CmEntities* list)
{
    // A fetch that returns no list must stay distinguishable from one that returns an empty list,
    // which gives no strings here.
    if (!list)
        return {QStringLiteral("(none)")};
    QStringList out;
    for (const CmEntityPtr& e : list->EntList)
        out << Describe(*e);
    return out;
}

// Fixture for the tests that need a running simulated drawing. Start loads a script into the
// simulator, Dump runs the writer alone and returns its raw lines, and Keys and After pick those
// lines apart; tests of the whole route call the fetch instead.
class UstnCom : public fetchtest::FetchTest {
protected:
    // The defaults select the object model route of version 10. A test that needs the BASIC
    // program passes another profile and version, as BothWritersGiveTheSameEntities does with
    // 8.11.
    void Start(const QString& script, const char* profile = "microstation-v10", float version = 10.0f)
    {
        FetchTest::Start({profile, cadUstn8, version}, script);
    }
    // The dump's lines for the mode ("(no file)" when none is left), the file removed.
    QStringList Dump(int mode, const QString& subject = {}, const QString& reference = {})
    {
        const QString path = UniqueTempFileName();
        {
            // The link lives only as long as this inner block, so it has been released before the
            // file is read and removed.
            const CadLinkScope link;
            DumpUstnElementsCom(path, reference, subject, X, Y, Z, mode);
        }
        QString text;
        // The result of the read is kept because the file is removed before it is used: a dump
        // that was never written becomes "(no file)", while one without elements gives whatever
        // lines it holds.
        const bool read = os::ReadTextFile(path, text);
        QFile::remove(path);
        return read ? os::SplitLines(text) : QStringList{QStringLiteral("(no file)")};
    }
    // The keys of the dump's lines (lines that are no number and no "?").
    static QStringList Keys(const QStringList& lines)
    {
        QStringList keys;
        // Any text that is neither a number nor "?" passes as a key, including values. Tests that
        // compare the whole key list therefore use numeric level names such as "1", which drop
        // out.
        for (const QString& l : lines)
            if (!os::ParseFileDouble(l.trimmed()) && l != u"?")
                keys << l;
        return keys;
    }
    static QString After(const QStringList& lines, const char* key, int skip = 1)
    {
        // The key must equal a whole line, and only its first occurrence counts. To read a key
        // from a later block, pass a list that starts at that block, as the cell test does with
        // mid. A key that is absent or has too few lines after it gives "(missing)", so the
        // comparison fails instead of reading past the end.
        const qsizetype at = lines.indexOf(QLatin1String(key));
        return at < 0 || at + skip >= lines.size() ? QStringLiteral("(missing)") : lines[at + skip].trimmed();
    }
};

// Builds one vertical line for each level given, in drawing order. {"1", "2"} gives a line from
// 1,0 to 1,1 on level 1 with filepos 100 and one from 2,0 to 2,1 on level 2 with filepos 200, so
// the x coordinate tells which element is meant.
QString Levels(const QStringList& levels)
{
    QString script;
    for (int i = 0; i < levels.size(); ++i)
        script += QStringLiteral("element LINE points=%1,0;%1,1 level=%2 filepos=%3\n").arg(i + 1).arg(levels[i]).arg((i + 1) * 100);
    return script;
}

} // namespace

// The width is made up of a sign or blank, one digit, the point, 14 decimals, the E, its sign and
// four exponent digits: 1 + 1 + 1 + 14 + 1 + 1 + 4 = 23.
TEST(UstnElementsCom, RealsAreTwentyThreeCharactersWide)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, " 0.00000000000000E+0000"},
        {1, " 1.00000000000000E+0000"},
        {-1234.5, "-1.23450000000000E+0003"},
        {0.000125, " 1.25000000000000E-0004"},
        {1e300, " 1.00000000000000E+0300"},
        {std::numbers::pi, " 3.14159265358979E+0000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UstnDumpReal(c.value), QByteArray(c.text)) << c.value;
        EXPECT_EQ(UstnDumpReal(c.value).size(), 23);
        // Fifteen significant digits keep the relative error below 1e-14, so the tolerance scales
        // with the value. For 0 it is 0, and the number has to read back exactly; the -7 stands
        // for text that does not parse and matches no case.
        EXPECT_NEAR(DumpLines::Number(UstnDumpReal(c.value)).value_or(-7), c.value, std::abs(c.value) * 1e-14);
    }
    // A value that is not finite has no such notation, so the writer must throw rather than write
    // a line the reader cannot parse.
    EXPECT_THROW(UstnDumpReal(std::nan("")), std::exception);
    EXPECT_THROW(UstnDumpReal(HUGE_VAL), std::exception);
}

TEST(UstnElementsCom, TypesOutsideTheListAreWrittenAs255)
{
    for (int kept : {1, 2, 3, 17, 19, 21, 28, 33, 39, 44, 66, 87, 88, 90, 91, 95, 103, 105, 108, 110, 111})
        EXPECT_EQ(MapUstnElementType(kept), kept);
    // Most of these lie right beside kept types, such as 20 between 19 and 21 or 109 between 108
    // and 110, so a list replaced by a simple range would be caught.
    for (int other : {0, 20, 29, 32, 40, 43, 45, 89, 94, 104, 106, 109, 112, -1})
        EXPECT_EQ(MapUstnElementType(other), 255) << other;
}

TEST(UstnElementsCom, JustificationFromWhereTheOriginLiesInTheRange)
{
    // A range 0..6 x 0..2, height 2 (tolerance 0.1).
    const struct {
        // The expected codes are a column base plus a row. Left, centre and right start at 0, 6
        // and 9, and top, middle and bottom add 0, 1 and 2: the origin 6,1 is right and middle, 9
        // + 1 = 10. An origin on none of the three rows gives 16, 20 or 24 by column, as 6,0.5
        // gives 24. The origin 2.9,2 no longer counts as centred and falls to the left column,
        // giving 0.
        double x, y;
        int justification;
    } cases[] = {
        {3, 1, 7},     {0, 0, 2},       {6, 0, 11},    {3, 0, 8},      {3.05, 1.05, 7}, // within the tolerance
        {3, 2, 6},     {6, 2, 9},       {6, 1, 10},    {6, 0.5, 24},   {3, -1, 20},
        {0, 0.5, 16},  {0, 1, 1},       {0, 2, 0},     {2.9, 2, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeriveUstnJustification(0, 0, 6, 2, c.x, c.y, 2), c.justification) << c.x << "," << c.y;
}

TEST_F(UstnCom, ACellOfThreeLinesIsOneBlockWithThreeNestedOnes)
{
    Start(QStringLiteral("element CELL points=5,5 cell=TREE level=1 filepos=100\n"
                         "component LINE points=4,5;6,5 level=1\ncomponent LINE points=5,4;5,6 level=1\ncomponent LINE points=4,4;6,6 level=1\n"));
    const QStringList lines = Dump(0);
    // One block for the cell itself and one for each of its three components.
    EXPECT_EQ(lines.filter(QStringLiteral("StartElement")).size(), 4);
    EXPECT_EQ(After(lines, "StartElement"), QStringLiteral("0"));
    EXPECT_EQ(After(lines, "CellName"), QStringLiteral("TREE"));
    EXPECT_EQ(After(lines, "Origin"), QStringLiteral("5.00000000000000E+0000"));
    // The unrotated cell: the identity matrix and no rotation.
    const qsizetype matrix = lines.indexOf(QStringLiteral("RotationMatrix"));
    ASSERT_GE(matrix, 0);
    // The nine values follow the key one to a line, and the diagonal of the matrix sits at 0, 4
    // and 8, the indexes divisible by 4.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(os::ParseFileDouble(lines[matrix + 1 + i].trimmed()).value_or(-7), i % 4 == 0 ? 1.0 : 0.0) << i;
    EXPECT_EQ(os::ParseFileDouble(After(lines, "Rotation")).value_or(-7), 0.0);
    // Each component: depth 1, both ends and two vertices.
    QStringList components;
    // The line after StartElement is the nesting depth. Searching from the block's own position
    // makes After find the point count of this component and not that of the first one.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == u"StartElement" && lines[i + 1] == u"1")
            components << After(lines.mid(i), "PtCount");
    EXPECT_EQ(components, (QStringList{"2", "2", "2"}));
    // Three and not four: the cell has an origin but must not write end points of its own.
    EXPECT_EQ(lines.filter(QStringLiteral("StartPoint")).size(), 3);
    EXPECT_EQ(lines.filter(QStringLiteral("EndPoint")).size(), 3);
    // EndElement is followed by the depth as well, so the dump has to close with the outermost
    // block, at depth 0.
    EXPECT_EQ(lines.last(), QStringLiteral("0"));
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("EndElement"));
    NothingLeft();
}

TEST_F(UstnCom, WithoutPropertiesALineHasOnlyItsGeometry)
{
    Start(QStringLiteral("element LINE points=1,2;3,4 level=1 filepos=100 color=3 xdata=VELT|1070:12\n"));
    // The lists are compared in order, so this fixes the sequence of the keys as well as their
    // presence. Mode 10 goes straight from Props to Origin; mode 0 puts the file position,
    // symbology and extended data between them.
    EXPECT_EQ(Keys(Dump(10)), (QStringList{"StartElement", "Type", "TypeName", "Props", "Origin", "StartPoint", "EndPoint", "PtCount",
                                           "Vertex", "Vertex", "EndElement"}));
    const QStringList all = Dump(0);
    EXPECT_EQ(Keys(all), (QStringList{"StartElement", "Type", "TypeName", "Props", "FilePos", "LevelName", "Color", "Wt", "Style",
                                      "Cplx", "XData", "Origin", "StartPoint", "EndPoint", "PtCount", "Vertex", "Vertex", "EndElement"}));
    EXPECT_EQ(After(all, "XData"), QStringLiteral("12"));
    EXPECT_EQ(After(all, "Color"), QStringLiteral("3"));
    // The position written is the element's id in the simulated drawing, which is why it is
    // compared with that and not with the 100 of the script.
    EXPECT_EQ(After(all, "FilePos"), QString::number(sim->drawing().Active()->elements[0].id));
    // The fetch: the extended data with properties only.
    for (const auto& [mode, xdata] : {std::pair{0, "12"}, {10, ""}}) {
        const std::unique_ptr<CmEntities> list = FetchCadEntities(mode, {}, X, Y, Z, {});
        ASSERT_TRUE(list);
        ASSERT_EQ(list->Count(), 1);
        EXPECT_EQ(list->EntList[0]->XDataString, QLatin1String(xdata)) << mode;
    }
    NothingLeft();
}

TEST_F(UstnCom, TypesExtendedDataAndTextJustification)
{
    // Both texts carry just=127, so the two different justifications expected below cannot come
    // from that number; they depend on where the origin lies in the text's range.
    Start(QStringLiteral("element 20 points=1,1 level=1 filepos=100\n"
                         "element LINE points=1,2;3,4 level=1 filepos=200 xdata=OTHER|1000:x\n"
                         "element TEXT points=7,8 text=P1 level=1 filepos=300 char-width=2 char-height=3 just=127 font=4 font-name=ARIAL\n"
                         "element TEXT points=7,8 text=P2 level=1 filepos=400 char-width=2 char-height=3 just=127\n"));
    // The second text's origin lies at its range's top right corner.
    sim->drawing().Active()->elements[3].placement.justification = QStringLiteral("righttop");
    const QStringList lines = Dump(0);
    EXPECT_EQ(After(lines, "Type"), QStringLiteral("255"));
    EXPECT_EQ(lines.filter(QStringLiteral("XData")).size(), 0) << "data of another application";
    // The strings themselves mark where each text begins. Cutting the dump at P1 and P2 lets After
    // read the fields that follow each string without running into the other text.
    const qsizetype first = lines.indexOf(QStringLiteral("P1")), second = lines.indexOf(QStringLiteral("P2"));
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    const QStringList text1 = lines.mid(first, second - first), text2 = lines.mid(second);
    EXPECT_EQ(After(text1, "Justification"), QStringLiteral("2"));
    // Right column and top row, 9 + 0, in the scheme of the justification test above.
    EXPECT_EQ(After(text2, "Justification"), QStringLiteral("9"));
    // Sizes in master units, not in units of resolution.
    EXPECT_EQ(os::ParseFileDouble(After(text1, "ChWidth")).value_or(-7), 2.0);
    EXPECT_EQ(os::ParseFileDouble(After(text1, "ChHeight")).value_or(-7), 3.0);
    EXPECT_EQ(After(text1, "Font"), QStringLiteral("4"));
    EXPECT_EQ(After(text1, "FontName"), QStringLiteral("ARIAL"));
}

TEST_F(UstnCom, TextsAreWrittenInWindows1250)
{
    // The level name, the string and the font's name; a character the code page lacks becomes "?".
    Start(QString::fromUtf8("element TEXT points=7,8 text=PÓŁNOC✓ level=ŁĄKA filepos=300 font-name=Żółw\n"));
    const QString path = UniqueTempFileName();
    {
        const CadLinkScope link;
        DumpUstnElementsCom(path, {}, {}, X, Y, Z, 0);
    }
    // The bytes are read raw, because a text reader would decode them and hide which code page was
    // written.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    QFile::remove(path);
    // Each expected line includes the line breaks on both sides, so the text must fill the line
    // exactly. In Windows-1250 Ó is D3, Ł is A3, Ą is A5, Ż is AF, ó is F3 and ł is B3; the check
    // mark has no code there.
    for (const QByteArray& line : {QByteArray("\r\nP\xd3\xa3NOC?\r\n"), QByteArray("\r\n\xa3\xa5KA\r\n"), QByteArray("\r\n\xaf\xf3\xb3w\r\n")})
        EXPECT_TRUE(bytes.contains(line)) << Std(QString::fromLatin1(line.toHex(' '))) << "\n" << bytes.toStdString();
}

// A failing member without a fallback leaves the element out (the others stay); members with one
// write their fallback.
TEST_F(UstnCom, AFailingElementIsLeftOutAndLoggedTheRestWritten)
{
    // Only the second of three elements fails, so layers 1 and 3 show that the scan goes on after
    // it. When Level fails the element stays but arrives with an empty layer name.
    const struct {
        const char* fails;
        QStringList layers;
        const char* logged;
    } cases[] = {
        {"Origin", {"1", "3"}, "element"},
        {"GetVertices", {"1", "3"}, "element"},
        {"IsComplexElement", {"1", "3"}, "element"},
        {"Color", {"1", "2", "3"}, nullptr},
        {"LineStyle", {"1", "2", "3"}, nullptr},
        {"Level", {"1", "", "3"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fails);
        Start(QStringLiteral("element LINE points=0,0;1,1 level=1 filepos=100\n"
                             "element LINE points=0,0;2,2 level=2 filepos=200 color=5 fails=%1\n"
                             "element LINE points=0,0;3,3 level=3 filepos=300\n")
                  .arg(QLatin1String(c.fails)));
        EXPECT_EQ(Fetched(0), c.layers);
        // An element left out must be logged exactly once, while a member that has a fallback must
        // not be logged as a lost element.
        EXPECT_EQ(LogLines().filter(QStringLiteral("DumpUstnElementsCom: element")).size(), c.logged ? 1 : 0) << Std(LogLines().join(u'\n'));
        NothingLeft();
        Restart();
    }
    // A cell's symbology is its first component's; when that has no level, the cell's own.
    for (const char* fails : {"", "fails=Level"}) {
        SCOPED_TRACE(fails);
        // The cell is on level 7 and its component on level 8, so the level name shows which of
        // the two was used. The colour 4 is given on the component only and must reach the cell in
        // both runs.
        Start(QStringLiteral("element CELL points=5,5 cell=TREE level=7 filepos=100\ncomponent LINE points=4,5;6,5 level=8 color=4 %1\n")
                  .arg(QLatin1String(fails)));
        const QStringList lines = Dump(0);
        // After returns the first LevelName of the dump, and that belongs to the cell's block
        // because it opens before its component's.
        EXPECT_EQ(After(lines, "LevelName"), QLatin1String(*fails ? "7" : "8"));
        EXPECT_EQ(After(lines, "Color"), QStringLiteral("4"));
        Restart();
    }
}

// The same design file through the BASIC program (8.11) and through the object model (10). (The
// object model's writer gives every element properties 0, so a point cell arrives as a named cell.)
TEST_F(UstnCom, BothWritersGiveTheSameEntities)
{
    // The drawing covers a line, an open and a closed chain, a text, a cell, an arc, a circle with
    // equal axes and a line of no length. The cell's half turn may come back as pi or -pi, which
    // Describe makes equal.
    const QString drawing = QStringLiteral(
        "element LINE points=1,2;3,4 level=1 filepos=100 color=3\n"
        "element LINESTRING points=0,0;5,0;5,5 level=1 filepos=200\n"
        "element SHAPE points=0,0;4,0;4,4;0,4;0,0 level=2 filepos=300\n"
        "element TEXT points=7,8 text=P1 level=2 filepos=400 char-width=2 char-height=2.5 just=2 rotation=0.5\n"
        "element CELL points=9,9 cell=TREE level=1 filepos=500 rotation=3.14159265358979\n"
        "component LINE points=8,9;10,9 level=1\n"
        "element ARC points=20,20 level=1 filepos=600 axis=5 axis2=5 start=0.25 sweep=1.5 rotation=0.1\n"
        "element ELLIPSE points=30,30 level=1 filepos=700 axis=2 axis2=2\n"
        "element LINE points=40,40;40,40 level=4 filepos=800\n");
    Start(drawing, "microstation-v8", 8.11f);
    const QStringList basic = DescribeAll(FetchCadEntities(0, {}, X, Y, Z, {}).get());
    Restart();
    Start(drawing);
    const QStringList model = DescribeAll(FetchCadEntities(0, {}, X, Y, Z, {}).get());
    NothingLeft();
    EXPECT_EQ(model, basic);
    // Equal lists alone would also pass if both fetches returned nothing. Eight elements must give
    // eight entities, the component inside the cell not counting as one.
    EXPECT_EQ(model.size(), 8);
}

TEST_F(UstnCom, EveryModeFetchesItsElements)
{
    // In {"1", "2", "1"} the last element is on level 1, so mode 2 returns the first and third
    // lines although level 2 lies between them. Modes 10 and 12 select the same elements as 0 and
    // 2, and there only the number of empty names can be checked.
    const struct {
        QStringList levels;
        int mode;
        QStringList fetched;
    } cases[] = {
        {{"1", "1", "2", "2"}, 0, {"1", "1", "2", "2"}},
        {{"1", "1", "2", "2"}, 2, {"2", "2"}},
        // The object model scans the whole level of the last element.
        {{"1", "2", "1"}, 2, {"1", "1"}},
        // Types and geometry only: no level names.
        {{"1", "1", "2", "2"}, 10, {"", "", "", ""}},
        {{"1", "1", "2", "2"}, 12, {"", ""}},
        {{"1", "2", "1"}, 12, {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << Std(c.levels.join(u',')));
        Start(Levels(c.levels));
        EXPECT_EQ(Fetched(c.mode), c.fetched);
        NothingLeft();
        Restart();
    }

    Start(Levels({"1", "2", "3"}));
    // A copy is taken because the scripts run below may change the drawing while its handle, id
    // and first point are still needed.
    const cadsim::Element second = sim->drawing().Active()->elements[1];
    QString why;
    ASSERT_TRUE(sim->RunScript(QStringLiteral("select ") + second.handle, &why)) << Std(why);
    EXPECT_EQ(Fetched(1), QStringList{"2"});
    ASSERT_TRUE(sim->RunScript(QStringLiteral("pick %1 %2 0.5 0.25").arg(second.id).arg(second.points[0].x), &why)) << Std(why);
    EXPECT_EQ(Fetched(3, QStringLiteral("Wskaż element")), QStringList{"2"});
    // The two coordinates arrive exchanged: the pick is given at 2 and 0.5, X receives the 0.5,
    // and Y the 2 that is the line's own x.
    EXPECT_DOUBLE_EQ(X, 0.5);
    EXPECT_DOUBLE_EQ(Y, second.points[0].x);
    // Mode 4 takes the element's id as decimal text. An id the drawing does not hold gives no list
    // at all rather than an empty one.
    EXPECT_EQ(Fetched(4, QString::number(second.id)), QStringList{"2"});
    EXPECT_EQ(Fetched(4, QStringLiteral("999999")), QStringList{"(none)"});
    // Nothing picked: an empty dump, nothing fetched.
    ASSERT_TRUE(sim->RunScript(QStringLiteral("reset"), &why)) << Std(why);
    EXPECT_EQ(Fetched(3, QStringLiteral("Wskaż element")), QStringList{"(none)"});
    NothingLeft();
}

TEST_F(UstnCom, AReferenceAttachmentIsScannedByItsNumber)
{
    // The file position 100 occurs in both the drawing and model 1, so only the level names prove
    // which of them was scanned.
    Start(QStringLiteral("element LINE points=0,0;1,1 level=1 filepos=100\n"
                         "element LINE points=0,0;2,2 level=2 filepos=100 model=1\n"
                         "element LINE points=0,0;3,3 level=3 filepos=200 model=1\n"));
    EXPECT_EQ(Fetched(0), QStringList{"1"});
    EXPECT_EQ(Fetched(0, {}, QStringLiteral("1")), (QStringList{"2", "3"}));
    // No such attachment: no dump, nothing fetched.
    EXPECT_EQ(Fetched(0, {}, QStringLiteral("4")), QStringList{"(none)"});
    NothingLeft();
}

TEST_F(UstnCom, ACellTurnedHalfAroundKeepsItsRotation)
{
    Start(QStringLiteral("element CELL points=5,5 cell=TREE level=1 filepos=100 rotation=3.14159265358979\n"
                         "component LINE points=4,5;6,5 level=1\n"));
    // Mode 10 leaves out the properties, so the rotation has to arrive with the geometry alone.
    const std::unique_ptr<CmEntities> list = FetchCadEntities(10, {}, X, Y, Z, {});
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 1);
    ASSERT_EQ(list->EntList[0]->Kind(), CmKind::Symbol);
    // Half a turn may be given with either sign, hence the absolute value.
    EXPECT_NEAR(std::abs(static_cast<const CmSymbolEntity&>(*list->EntList[0]).rotation), std::numbers::pi, 1e-9);
}

// The points file of version 10 comes from the fetched elements.
TEST_F(UstnCom, PointsFileOfEachKindAndScopeReadsBack)
{
    // The line of no length at 3,3 counts as a point: it appears under kinds 0 and 5 but not among
    // the lines of kind 1.
    Start(QStringLiteral("element LINE points=100,200;110,210 level=1 filepos=100\n"
                         "element LINESTRING points=10,20;30,40;50,60 level=2 filepos=200\n"
                         "element TEXT points=7,8 text=P1 level=2 filepos=300\n"
                         "element CELL points=9,9 cell=TREE level=2 filepos=400\ncomponent LINE points=8,9;10,9 level=2\n"
                         "element LINE points=3,3;3,3 level=2 filepos=500\n"
                         "element ELLIPSE points=15,16 level=2 filepos=600 axis=2 axis2=2\n"));
    // Vertices are numbered from 0 again for each element, so the line and the string written one
    // after the other give 0, 1 and then 0, 1, 2. Rows of single points carry no such number.
    const QStringList line = {"0 100 200 0 0", "1 110 210 0 0"};
    const QStringList string3 = {"0 10 20 0 0", "1 30 40 0 0", "2 50 60 0 0"};
    const struct {
        // The kind chooses the elements and the scope where they are taken from: 0 is the whole
        // drawing, 1 the selection and 2 the last level. The last element is on level 2, which
        // holds no line with length, so kind 1 with scope 2 expects an empty file.
        int kind, scope;
        QStringList lines;
    } cases[] = {
        {0, 0, {"3 3 0 0"}},
        {1, 0, line},
        {2, 0, {"7 8 0 0", "P1"}},
        {3, 0, {"9 9 0 0", "TREE"}},
        {4, 0, line + string3},
        {5, 0, {"7 8 0 0", "9 9 0 0", "3 3 0 0", "15 16 0 0"}},
        {6, 0, line + string3},
        // The last level: everything but the first line.
        {4, 2, string3},
        {1, 2, QStringList{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " scope " << c.scope);
        QString path;
        // An export that finds no matching element still has to return 1 and leave a readable
        // file, as the last case shows.
        ASSERT_EQ(::ExportCadPointsFile(path, c.kind, c.scope), 1);
        ASSERT_FALSE(path.isEmpty());
        QString text;
        ASSERT_TRUE(os::ReadTextFile(path, text));
        QFile::remove(path);
        QStringList lines;
        for (const QString& l : os::SplitLines(text)) {
            QStringList fields;
            for (const QString& f : l.split(u' ', Qt::SkipEmptyParts)) {
                // Numbers are reduced to their shortest form so that the comparison rests on
                // values and not on column widths or trailing zeros; words such as P1 and TREE
                // stay as they are.
                const std::optional<double> v = os::ParseFileDouble(f);
                fields << (v ? QString::number(*v, 'g', 12) : f);
            }
            lines << fields.join(u' ');
        }
        EXPECT_EQ(lines, c.lines);
    }
    // Scope 1: the selection (the file read back by the control-point reader: PointsExportTests).
    QString why;
    ASSERT_TRUE(sim->RunScript(QStringLiteral("select ") + sim->drawing().Active()->elements[0].handle, &why)) << Std(why);
    QString path;
    ASSERT_EQ(::ExportCadPointsFile(path, 1, 1), 1);
    QString text;
    ASSERT_TRUE(os::ReadTextFile(path, text));
    QFile::remove(path);
    // The selected line has two end points, and each takes one row.
    EXPECT_EQ(os::SplitLines(text).size(), 2);
    NothingLeft();
}
