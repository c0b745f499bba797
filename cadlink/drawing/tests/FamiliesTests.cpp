// Every family's drawing members against the simulated CAD: what the link sends or calls, and what
// the CAD's drawing holds afterwards (element in CAD axes, layer, colour, weight, style, height,
// rotation, alignment).
#include "cadlink/drawing/Blocks.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/drawing/Lines.h"
#include "cadlink/tests/LinkTestSupport.h"

#include <cmath>
#include <numbers>

using namespace linktest;

namespace {

using Check = std::function<void(const cadsim::Document&)>;

// One case of a family table, played by Run. The rows are filled by position, so a field added
// anywhere but at the end shifts the values of all of them.
struct Row {
    const char* name;
    const char* profile;
    // The type the link is made to work with, which may differ from the type it was connected as;
    // the R14 rows rely on this.
    int32_t cadType;
    bool automation;
    std::function<void(cadsim::Simulator&)> prepare; // after the connection
    // Returns what the drawing member returned, or several results packed into one number where a
    // row has to check more than one.
    std::function<int()> operation;
    int result;
    QStringList sent;        // each contained in a sent line, in this order
    // With an empty list this demands that no line was sent at all, which is how the rows pin the
    // automation route.
    bool onlyThese = false;  // and nothing else was sent
    Check check;
};

const cadsim::Element& Last(const cadsim::Document& d)
{
    static const cadsim::Element none;
    return d.elements.empty() ? none : d.elements.back();
}

void Points(const cadsim::Element& e, std::vector<cadsim::Point3> expected)
{
    // The counts must agree before the loop indexes both lists. A failed ASSERT leaves only this
    // function, so the caller's further checks still run.
    ASSERT_EQ(e.points.size(), expected.size()) << Std(e.type);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(e.points[i].x, expected[i].x, 1e-9);
        EXPECT_NEAR(e.points[i].y, expected[i].y, 1e-9);
        EXPECT_NEAR(e.points[i].z, expected[i].z, 1e-9);
    }
}

// Makes a check of the last element's type and points, then of whatever more adds. Earlier
// elements are not looked at, so a row that expects several has to bring its own check.
Check Is(const char* type, std::vector<cadsim::Point3> points, std::function<void(const cadsim::Element&)> more = {})
{
    // Captured by value, because the check runs long after the arguments are gone. For the type
    // only the pointer is copied, so it has to be a string literal.
    return [=](const cadsim::Document& d) {
        const cadsim::Element& e = Last(d);
        EXPECT_EQ(Std(e.type), std::string(type));
        Points(e, points);
        if (more)
            more(e);
    };
}

// For the rows where the link refuses or has no such member: the drawing must hold no element
// whatever.
Check Nothing()
{
    return [](const cadsim::Document& d) { EXPECT_TRUE(d.elements.empty()) << Std(Last(d).type); };
}

// ZwCAD 2010 to 2015 is IntelliCAD 215 by its version text; it has no point objects.
void Is215(cadsim::Simulator&)
{
    // Checks the two facts that the 215 rows rest on. Were the version read differently, those
    // rows would silently test another route.
    EXPECT_EQ(CadLink().platform.CadVersion, 215);
    EXPECT_FALSE(CadLink().facts.IcadPointObjects);
}

// Fixture of the family tables. Its tests list rows, and Run plays them one after another, each on
// a connection of its own.
class Families : public LinkTest {
protected:
    // Plays each row in a fixed order: connect, set the type, prepare, clear the journal, run the
    // operation, then compare the result, the sent lines and the drawing. The checks in the loop
    // are mostly EXPECTs, so one failing row does not keep the following ones from being played.
    void Run(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            // Must come before the class string is written, and it keeps the string of a nanoCAD
            // row from reaching the row after it.
            ClearStores();
            // nanoCAD is told by the class string of its application.
            if (QLatin1String(row.profile) == QLatin1String("nanocad")) {
                ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane\\ICAD"),
                                         QStringLiteral("hpIcadClassString"), QStringLiteral("nanoCAD.Application")));
            }
            // There is no connection as R14: such a row connects as AutoCAD and takes on its type
            // in the next statement.
            Connect(row.profile, row.cadType == cadAcadR14 ? cadAcad : row.cadType, row.automation);
            CadLinkStateForSetup().platform.CadType = row.cadType;
            // Runs after the type is set, so a row may override the version, the name or the facts
            // that the connection established, or raise faults.
            if (row.prepare)
                row.prepare(*sim);
            // Drops what connecting and preparing have sent, so that only the operation's own
            // lines are compared.
            sim->journal().Clear();
            EXPECT_EQ(row.operation(), row.result);
            const QStringList sent = Sent();
            EXPECT_EQ(Std(MissingInOrder(sent, row.sent, false)), "") << Std(sent.join(u'\n'));
            if (row.onlyThese) {
                // The search above allows further lines in between. Equal counts on top of it mean
                // that there were none.
                EXPECT_EQ(sent.size(), row.sent.size()) << Std(sent.join(u'\n'));
            }
            if (row.check)
                row.check(*sim->drawing().Active());
            // Every operation has to leave the link closed, including those that hold a scope of
            // their own, which ends as their lambda returns.
            EXPECT_FALSE(CadLink().connection.LinkOpen);
            // The pair gives the next row a new fixture and leaves one standing for the
            // framework's own TearDown after the last row.
            TearDown();
            SetUp();
        }
    }
    cadsim::Document& Doc() { return *sim->drawing().Active(); }
};

TEST_F(Families, LinesAndRectangles)
{
    // The operation is the same in every row, so differences between rows come from the CAD and
    // the route alone.
    auto line = [] { return DrawCadLine(100, 200, 0, 110, 200, 0); };
    auto rect = [] { return DrawCadRect(0, 0, 10, 20); };
    // In CAD axes x and y change places: (100,200) to (110,200) becomes (200,100) to (200,110).
    const std::vector<cadsim::Point3> ends{{200, 100, 0}, {200, 110, 0}};
    // The rectangle of 10 by 20 becomes 20 along x and 10 along y. It has four corners and no
    // repeated fifth one; the closing is a flag of the element.
    const std::vector<cadsim::Point3> corners{{0, 0, 0}, {0, 10, 0}, {20, 10, 0}, {20, 0, 0}};
    // An empty list with true stands for automation, a text fragment for a typed command or keyin.
    // The fragments also fix the number format, which differs by command: four decimals in a line,
    // three in _Rectangle and six in the MicroStation block. The result -100 means that the family
    // offers no rectangle on that route, and the drawing then has to stay empty. Where a row sets
    // the version or a fact in its prepare step, it does so to choose between automation and the
    // command within one family.
    Run({
        {"AutoCAD, automation", "autocad", cadAcad, true, {}, line, 1, {}, true, Is("LINE", ends)},
        {"AutoCAD, command", "autocad", cadAcad, false, {}, line, 1,
         {"\"_LINE 200.0000,100.0000,0.0000 200.0000,110.0000,0.0000\\r\\r\""}, false, Is("LINE", ends)},
        {"IntelliCAD, point objects", "intellicad", cadIcad, true, {}, line, 1, {}, true, Is("LINE", ends)},
        {"MicroStation V7", "microstation-v7", cadUstn7, true, {}, line, 1,
         {"\"place line;xy=200.0000,100.0000;xy=200.0000,110.0000;nocommand\""}, false, Is("LINE", ends)},
        {"MicroStation V8, drawing mode: the object model", "microstation-v8", cadUstn8, true,
         [](cadsim::Simulator&) { SetDrawingMode(true); }, line, 1, {}, true, Is("LINE", ends)},
        {"MicroStation V8 outside the drawing mode: the keyin", "microstation-v8", cadUstn8, true, {}, line, 1,
         {"place line;xy=200.0000,100.0000;xy=200.0000,110.0000;nocommand"}, false, Is("LINE", ends)},
        {"TurboCAD", "turbocad", cadTurbo, true, {}, line, 1, {}, true, Is("LINE", ends)},
        {"DesignCAD", "designcad", cadDesign, true, {}, line, 1, {}, true, Is("LINE", ends)},
        {"CorelDRAW", "coreldraw", cadCorel, true, {}, line, 1, {}, true, Is("LINE", ends)},
        {"AutoCAD rectangle, automation", "autocad", cadAcad, true, {}, rect, 1, {}, true,
         Is("LWPOLYLINE", corners, [](const cadsim::Element& e) { EXPECT_TRUE(e.placement.closed); })},
        // R14 takes the command route, which no channel serves.
        {"AutoCAD R14: always the command", "autocad", cadAcadR14, true, {}, rect, -100, {}, true, Nothing()},
        {"IntelliCAD rectangle of point objects", "intellicad", cadIcad, true,
         [](cadsim::Simulator&) { CadLinkStateForSetup().facts.IcadUseSendCommand = false; }, rect, 1, {}, true, Is("LWPOLYLINE", corners)},
        {"IntelliCAD 237: the command", "intellicad", cadIcad, true, [](cadsim::Simulator&) { CadLinkStateForSetup().platform.CadVersion = 237; }, rect,
         1, {"_Rectangle 0.000,0.000\\r20.000,10.000\\r"}, false, Is("LWPOLYLINE", corners)},
        {"MicroStation rectangle", "microstation-v7", cadUstn7, true, {}, rect, 1,
         {"active fill off;place block orthogonal;xy=0.000000,0.000000;xy=20.000000,10.000000;null"}, false, Is("SHAPE", corners)},
        {"TurboCAD rectangle", "turbocad", cadTurbo, true, {}, rect, 1, {}, true, Is("SHAPE", corners)},
        {"DesignCAD has no rectangle", "designcad", cadDesign, true, {}, rect, -100, {}, true, Nothing()},
        {"DesignCAD 2D: points without z", "designcad-express", cadDesign, true, {}, line, 1, {}, true, Is("LINE", ends)},
        {"MicroStation V8 without automation: the keyin", "microstation-v8", cadUstn8, false, {}, line, 1,
         {"place line;xy=200.0000,100.0000;xy=200.0000,110.0000;nocommand"}, false, Is("LINE", ends)},
        {"ZwCAD+ rectangle by automation", "zwcad-plus", cadAcad, true, {}, rect, 1, {}, true, Is("LWPOLYLINE", corners)},
        {"GstarCAD 2022 (224): the rectangle command", "gstarcad", cadIcad, true, [](cadsim::Simulator&) { CadLinkStateForSetup().platform.CadVersion = 224; },
         rect, 1, {"_Rectangle 0.000,0.000\\r20.000,10.000\\r"}, false, Is("LWPOLYLINE", corners)},
        {"nanoCAD", "nanocad", cadIcad, true, {}, line, 1, {}, true, Is("LINE", ends)},
        {"ZwCAD 2012 (215): a line of point arrays", "zwcad", cadIcad, true, Is215, line, 1, {}, true, Is("LINE", ends)},
        {"ZwCAD 2012 (215): a rectangle of point arrays", "zwcad", cadIcad, true, Is215, rect, 1, {}, true,
         Is("LWPOLYLINE", corners)},
        {"CorelDRAW has no rectangle", "coreldraw", cadCorel, true, {}, rect, -100, {}, true, Nothing()},
    });
}

TEST_F(Families, Texts)
{
    // Takes the text and returns the operation that draws it. Only the pointer is captured, so the
    // argument has to be a string literal.
    auto text = [](const char* t) { return [t] { return DrawCadText(5000, 7000, 0, QString::fromUtf8(t)); }; };
    auto centred = [](const char* t) {
        return [t] {
            // Both settings are made inside the operation, after the journal was cleared, so
            // keyins they cause count among the sent lines. Their own results are dropped; the row
            // sees that of the text.
            SetTextJustification(30);
            SetTextSize(2, 2, -1);
            return DrawCadText(5000, 7000, 0, QString::fromUtf8(t));
        };
    };
    // Over DDE the settings go without waiting and the text waits: the CAD's loop serves the settings first.
    auto servedThenText = [] {
        SetTextJustification(30);
        SetTextSize(2, 2, -1);
        QCoreApplication::processEvents();
        return DrawCadText(5000, 7000, 0, QStringLiteral("A1"));
    };
    // The insertion point with the axes swapped: (5000,7000) is stored as (7000,5000).
    const std::vector<cadsim::Point3> at{{7000, 5000, 0}};
    // The same two-line text "A\rB" ends differently by route: a text node in MicroStation V8, one
    // MTEXT with a line feed through AutoCAD's automation, and two separate TEXT elements through
    // its command. MicroStation V7 refuses "A;B" with 0 and sends nothing, since the semicolon
    // parts the fields of the keyin.
    Run({
        {"MicroStation V7", "microstation-v7", cadUstn7, true, {}, text("A1"), 1,
         {"\"P,PTEXT;T,A1;xy=7000.000000,5000.000000,0.000000;null\""}, false,
         Is("TEXT", at, [](const cadsim::Element& e) { EXPECT_EQ(Std(e.text), "A1"); })},
        {"MicroStation V7 refuses a text with \";\"", "microstation-v7", cadUstn7, true, {}, text("A;B"), 0, {}, true, Nothing()},
        {"MicroStation V7: justification and height by keyins", "microstation-v7", cadUstn7, true, {}, centred("A1"), 1,
         {"active txj=CC", "th=2.0000000;tw=2.0000000", "P,PTEXT;T,A1;"}, false, Is("TEXT", at, [](const cadsim::Element& e) {
             // Code 30 goes out as the keyin CC and is stored as centercenter. The settings have
             // to precede the text, because they act on what is placed afterwards.
             EXPECT_EQ(Std(e.placement.justification), "centercenter");
             EXPECT_DOUBLE_EQ(e.placement.height, 2);
         })},
        {"MicroStation V8: a text element", "microstation-v8", cadUstn8, true, {}, centred("A1"), 1, {}, true,
         Is("TEXT", at, [](const cadsim::Element& e) {
             // The same outcome as for V7, but reached through the object model, with no keyin
             // sent.
             EXPECT_EQ(Std(e.placement.justification), "centercenter");
             EXPECT_DOUBLE_EQ(e.placement.height, 2);
         })},
        {"MicroStation V8: a text node of the lines", "microstation-v8", cadUstn8, true, {}, text("A\rB"), 1, {}, true,
         Is("TEXTNODE", at, [](const cadsim::Element& e) { EXPECT_EQ(Std(e.text), "A\rB"); })},
        {"AutoCAD, automation: centred text", "autocad", cadAcad, true, {}, centred("A1"), 1, {}, true,
         Is("TEXT", at, [](const cadsim::Element& e) {
             // Code 30 becomes alignment 10, the middle centre that the command route below types
             // as _MC.
             EXPECT_EQ(e.placement.alignment, 10);
             // An ASSERT, because the next line reads through the optional point.
             ASSERT_TRUE(e.placement.alignmentPoint);
             EXPECT_DOUBLE_EQ(e.placement.alignmentPoint->x, 7000);
             EXPECT_DOUBLE_EQ(e.placement.height, 2);
             // An angle of 0 is handed over as a full turn: 360 - 0 degrees is 6.2832 in radians.
             // It follows the same rule by which the angle row further down turns 30 into 330.
             EXPECT_NEAR(e.placement.rotation, 2 * std::numbers::pi, 1e-12);
         })},
        {"AutoCAD, automation: baseline left sets no alignment", "autocad", cadAcad, true, {}, text("A1"), 1, {}, true,
         Is("TEXT", at, [](const cadsim::Element& e) {
             // With baseline left the alignment is not touched at all, and -1 is what the
             // simulator holds for an alignment never set. No alignment point may appear either.
             EXPECT_EQ(e.placement.alignment, -1);
             EXPECT_FALSE(e.placement.alignmentPoint);
         })},
        {"AutoCAD, automation: a multiline text", "autocad", cadAcad, true, {}, text("A\rB"), 1, {}, true,
         Is("MTEXT", at, [](const cadsim::Element& e) { EXPECT_EQ(Std(e.text), "A\nB"); })},
        {"AutoCAD, command: the style's height taken off, then _TEXT", "autocad", cadAcad, false, {}, text("A\rB"), 1,
         {".style", "\"_TEXT\\r7000.000000,5000.000000,0.000000\\r\\r0.00000000\\rA\\rB\\r\\r\""}, false,
         [](const cadsim::Document& d) {
             // The command makes one element for each line of the text, so the count is checked
             // first; Is would see only the second one.
             ASSERT_EQ(d.elements.size(), 2u);
             EXPECT_EQ(Std(d.elements[0].text), "A");
             EXPECT_EQ(Std(d.elements[1].text), "B");
         }},
        {"AutoCAD, command: a one-line text", "autocad", cadAcad, false, {}, centred("A B"), 1,
         {"_TEXTSIZE 2.000000", "\"_-TEXT _J\\r_MC\\r7000.000000,5000.000000,0.000000\\r\\r0.00000000\\rA B\\r\""}, false,
         Is("TEXT", at, [](const cadsim::Element& e) {
             // The blank has to survive as part of the text, although at most AutoCAD prompts a
             // blank ends the answer.
             EXPECT_EQ(Std(e.text), "A B");
             EXPECT_EQ(e.placement.alignment, 10);
             // The height comes from _TEXTSIZE, sent beforehand. The prompt for it is answered
             // with an empty line, visible as the doubled \r after the point.
             EXPECT_DOUBLE_EQ(e.placement.height, 2);
         })},
        {"IntelliCAD with point objects: made at the origin, then moved", "intellicad", cadIcad, true, {}, centred("A1"), 1, {},
         true, Is("TEXT", at, [](const cadsim::Element& e) {
             EXPECT_EQ(e.placement.alignment, 10);
             // Unlike AutoCAD's automation, this route sets no alignment point: the text gets its
             // alignment at the origin and is then moved to its place.
             EXPECT_FALSE(e.placement.alignmentPoint);
         })},
        {"AutoCAD R14 has no texts", "autocad", cadAcadR14, true, {}, text("A1"), -100, {}, true, Nothing()},
        {"TurboCAD: the drawing's text height", "turbocad", cadTurbo, true, {}, text("A1"), 1, {}, true,
         Is("TEXT", at, [](const cadsim::Element& e) { EXPECT_DOUBLE_EQ(e.placement.height, 2.5); })},
        {"DesignCAD", "designcad", cadDesign, true, {}, text("A1"), 1, {}, true, Is("TEXT", at)},
        {"DesignCAD 2D", "designcad-express", cadDesign, true, {}, text("A1"), 1, {}, true, Is("TEXT", at)},
        {"MicroStation V8 without automation: keyins", "microstation-v8", cadUstn8, false, {}, servedThenText, 1,
         {"textstyleset singlelinejust=centercenter", "th=2.0000000;tw=2.0000000", "P,PTEXT;T,A1;"}, false,
         Is("TEXT", at, [](const cadsim::Element& e) {
             // Here the justification goes out as a textstyleset keyin. The 8.11 row below sends
             // the short active txj form, and the stored result has to be the same.
             EXPECT_EQ(Std(e.placement.justification), "centercenter");
             EXPECT_DOUBLE_EQ(e.placement.height, 2);
         })},
        {"MicroStation V8 8.11 without automation: the short justification keyin", "microstation-v8", cadUstn8, false,
         [](cadsim::Simulator&) { CadLinkStateForSetup().platform.CadVersionNumber = 8.11f; }, servedThenText, 1, {"active txj=CC", "P,PTEXT;T,A1;"}, false,
         Is("TEXT", at, [](const cadsim::Element& e) { EXPECT_EQ(Std(e.placement.justification), "centercenter"); })},
        {"MicroStation 10: the text element moved onto its point", "microstation-v10", cadUstn8, true, {}, centred("A1"), 1, {},
         true, Is("TEXT", at)},
        {"ZwCAD+", "zwcad-plus", cadAcad, true, {}, centred("A1"), 1, {}, true,
         Is("TEXT", at, [](const cadsim::Element& e) { EXPECT_EQ(e.placement.alignment, 10); })},
        {"GstarCAD: made at the origin, then moved", "gstarcad", cadIcad, true, {}, centred("A1"), 1, {}, true,
         Is("TEXT", at, [](const cadsim::Element& e) { EXPECT_EQ(e.placement.alignment, 10); })},
        {"nanoCAD", "nanocad", cadIcad, true, {}, text("A1"), 1, {}, true, Is("TEXT", at)},
        {"ZwCAD 2012 (215): the alignment point of an array", "zwcad", cadIcad, true, Is215, centred("A1"), 1, {}, true,
         Is("TEXT", at, [](const cadsim::Element& e) {
             // Without point objects the alignment point is passed as an array, and the text still
             // has to end up centred at the same place.
             EXPECT_EQ(e.placement.alignment, 10);
             EXPECT_DOUBLE_EQ(e.placement.height, 2);
         })},
        {"CorelDRAW", "coreldraw", cadCorel, true, {}, text("A1"), 1, {}, true, Is("TEXT", {{7000, 5000, 0}})},
    });
}

TEST_F(Families, BlocksAndCells)
{
    // The slash at the end belongs to the value, which is later set as BlockFolder as it stands.
    const QString folder = tree.file(QStringLiteral("bloki")) + u'/';
    // The file has to exist for the rows that insert krzyz from the folder. The name brak has
    // neither a file nor a block, which makes it the case of the missing block.
    tree.write(QStringLiteral("bloki/krzyz.dwg"), "AC1015");
    // The folder is captured by value, so each returned operation carries its own copy.
    auto insert = [folder](const char* name) {
        return [folder, name] {
            // Set within the operation and not once at the top, because each row starts from a new
            // fixture and connection.
            CadLinkStateForSetup().drawing.BlockFolder = folder;
            return InsertCadBlock(5000, 7000, 0, 2.5, QString::fromUtf8(name));
        };
    };
    // Puts the cell KRZ into the simulated library. The script line returns an error text, so an
    // empty one means that it was accepted.
    auto cells = [](cadsim::Simulator& s) { EXPECT_EQ(Std(s.RunScriptLine(QStringLiteral("cell-library KRZ"))), ""); };
    // Without automation the link cannot trust its folder for the program that answers about the insert.
    auto loads = [](cadsim::Simulator& s) { EXPECT_EQ(Std(s.RunScriptLine(QStringLiteral("variable SECURELOAD 0"))), ""); };
    const std::vector<cadsim::Point3> at{{7000, 5000, 0}};
    // The extra check for Is. With fromFile the element has to name the file it came from; for a
    // cell, or a block already defined in the drawing, the file has to be empty.
    auto block = [](const char* name, bool fromFile) {
        return [=](const cadsim::Element& e) {
            EXPECT_EQ(Std(e.block), std::string(name));
            EXPECT_DOUBLE_EQ(e.placement.scale, 2.5);
            EXPECT_EQ(e.placement.file.isEmpty(), !fromFile);
        };
    };
    // The results tell the outcomes apart: 1 is inserted, 0 no such block, -1 a defined block that
    // the CAD refused, and -100 a family without blocks. Raising a fault on InsertBlock drives the
    // link from automation to typing, and what it types depends on the CAD: progeCAD and ZwCAD 215
    // get (command "_INSERT"), while GstarCAD and ZwCAD 216 get _-INSERT. In those rows the
    // element must still come out the same as by automation.
    Run({
        {"AutoCAD, automation: a file in the block folder", "autocad", cadAcad, true, {}, insert("krzyz"), 1, {}, true,
         Is("INSERT", at, block("krzyz", true))},
        {"AutoCAD, command", "autocad", cadAcad, false, loads, insert("krzyz"), 1,
         {"_-INSERT\\r" }, false, Is("INSERT", at, block("krzyz", true))},
        {"AutoCAD, command: no such block, the CAD's answer", "autocad", cadAcad, false, loads, insert("brak"), 0,
         {"_-INSERT\\rbrak\\r"}, false, Nothing()},
        {"IntelliCAD: InsertBlock refused, (command \"_INSERT\") and typed answers", "progecad", cadIcad, true,
         [](cadsim::Simulator& s) { s.faults().Raise(QStringLiteral("InsertBlock"), int32_t(0x80004005)); }, insert("krzyz"), 1,
         {"(command \\\"_INSERT\\\")\\r"}, false, Is("INSERT", at, block("krzyz", true))},
        {"AutoCAD, automation: no such block, the command's count check", "autocad", cadAcad, true, {}, insert("brak"), 0,
         {"_-INSERT\\rbrak\\r"}, false, Nothing()},
        {"AutoCAD: a block the CAD refuses to insert", "autocad", cadAcad, true,
         [](cadsim::Simulator& s) {
             // The block is defined in the drawing, so the failure cannot be a missing name. The
             // row expects -1 and no sent line: the link does not try again with a command.
             s.drawing().Active()->tables.blocks.insert(QStringLiteral("K7"), QString());
             s.faults().Raise(QStringLiteral("InsertBlock"), int32_t(0x80004005));
         },
         insert("K7"), -1, {}, true, Nothing()},
        {"MicroStation V7: the cell keyin, then the command cancelled", "microstation-v7", cadUstn7, true, cells, insert("KRZ"), 1,
         {"as=2.500000;ar=KRZ;xy=7000.000000,5000.000000,0.000000", "MACRO"}, false, Is("CELL", at, block("KRZ", false))},
        {"MicroStation V8 in the drawing mode: the object model", "microstation-v8", cadUstn8, true,
         [&](cadsim::Simulator& s) {
             cells(s);
             // The drawing mode sends MicroStation V8 through the object model, so unlike in the
             // V7 row no keyin may appear. The cell still has to be in the library first.
             SetDrawingMode(true);
         },
         insert("KRZ"), 1, {}, true, Is("CELL", at, block("KRZ", false))},
        {"TurboCAD", "turbocad", cadTurbo, true,
         [](cadsim::Simulator& s) { s.drawing().Active()->tables.blocks.insert(QStringLiteral("krzyz"), QString()); }, insert("krzyz"),
         1, {}, true, Is("INSERT", at, block("krzyz", false))},
        {"DesignCAD has no blocks", "designcad", cadDesign, true, {}, insert("krzyz"), -100, {}, true, Nothing()},
        {"GStarCAD: InsertBlock refused, the typed _-INSERT", "gstarcad", cadIcad, true,
         [](cadsim::Simulator& s) {
             // The name is set along with the fault. progeCAD is connected with the same type,
             // cadIcad, yet its row expects the other typed form.
             CadLinkStateForSetup().platform.CadName = QStringLiteral("GStarCAD");
             s.faults().Raise(QStringLiteral("InsertBlock"), int32_t(0x80004005));
         },
         insert("krzyz"), 1, {"_-INSERT\\r"}, false, Is("INSERT", at, block("krzyz", true))},
        {"ZwCAD 2017 (216): InsertBlock refused, the typed _-INSERT", "zwcad", cadIcad, true,
         [](cadsim::Simulator& s) {
             // Version 216 on the profile that otherwise counts as 215. Together with the last row
             // it fixes the border: 215 types (command "_INSERT"), 216 types _-INSERT.
             CadLinkStateForSetup().platform.CadVersion = 216;
             s.faults().Raise(QStringLiteral("InsertBlock"), int32_t(0x80004005));
         },
         insert("krzyz"), 1, {"_-INSERT\\r"}, false, Is("INSERT", at, block("krzyz", true))},
        {"ZwCAD+", "zwcad-plus", cadAcad, true, {}, insert("krzyz"), 1, {}, true, Is("INSERT", at, block("krzyz", true))},
        {"nanoCAD", "nanocad", cadIcad, true, {}, insert("krzyz"), 1, {}, true, Is("INSERT", at, block("krzyz", true))},
        {"ZwCAD 2012 (215)", "zwcad", cadIcad, true, Is215, insert("krzyz"), 1, {}, true, Is("INSERT", at, block("krzyz", true))},
        {"ZwCAD 2012 (215): InsertBlock refused, (command \"_INSERT\")", "zwcad", cadIcad, true,
         [](cadsim::Simulator& s) {
             // A row has just one prepare step, so the version check is called from here before
             // the fault is raised.
             Is215(s);
             s.faults().Raise(QStringLiteral("InsertBlock"), int32_t(0x80004005));
         },
         insert("krzyz"), 1, {"(command \\\"_INSERT\\\")\\r"}, false, Is("INSERT", at, block("krzyz", true))},
    });
}

TEST_F(Families, SymbologyThenALine)
{
    // Wraps a setting so that a line is drawn right after it. A current layer, colour or style
    // shows only on an element made later, and the row's result is that of the setting, not of the
    // line.
    auto then = [](std::function<int()> set) {
        return [set] {
            const int r = set();
            DrawCadLine(0, 0, 0, 1, 1, 0);
            return r;
        };
    };
    // Checks only the last element's properties; type and points are left to the table of lines.
    auto on = [](std::function<void(const cadsim::Element&)> more) {
        return [more](const cadsim::Document& d) { more(Last(d)); };
    };
    // Level names are cleaned before use: a leading star goes, and a dot, semicolon or slash
    // becomes an underscore, so "*A.1" ends as A_1 and "a;b" stays one level where a raw semicolon
    // would split the keyin. The keyin selects the level, creates it and selects it again, which
    // works whether or not it existed. A name with a CR is refused before anything is sent, since
    // the CR would end the answer at AutoCAD's prompt. The expected result differs by route: 1 for
    // MicroStation, 2 for a new layer through automation.
    Run({
        {"MicroStation: *12 is a level number", "microstation-v7", cadUstn7, true, {}, then([] { return SetCadLevel(QStringLiteral("*12")); }),
         1, {"\"lv=12\""}, false, {}},
        {"MicroStation: *A.1 creates A_1", "microstation-v7", cadUstn7, true, {}, then([] { return SetCadLevel(QStringLiteral("*A.1")); }),
         1, {"\"lv=A_1;level create A_1;lv=A_1\""}, false, on([](const cadsim::Element& e) { EXPECT_EQ(Std(e.layer), "A_1"); })},
        {"MicroStation: a;b is one level a_b", "microstation-v7", cadUstn7, true, {}, then([] { return SetCadLevel(QStringLiteral("a;b")); }),
         1, {"\"lv=a_b;level create a_b;lv=a_b\""}, false, on([](const cadsim::Element& e) { EXPECT_EQ(Std(e.layer), "a_b"); })},
        {"MicroStation V8: a new level by the object model", "microstation-v8", cadUstn8, true, {},
         then([] { return SetCadLevel(QStringLiteral("siatka")); }), 1, {"place line"}, false,
         on([](const cadsim::Element& e) { EXPECT_EQ(Std(e.layer), "siatka"); })},
        {"MicroStation: colour, weight, style", "microstation-v7", cadUstn7, true, {}, then([] {
             SetCadColor(3);
             SetCadWeight(2);
             // Only this last result reaches the row. The named style DASHED is sent as the line
             // code 2, which is also what the element then holds.
             return SetCadLineStyle(QStringLiteral("DASHED"));
         }),
         1, {"\"co=3\"", "\"wt=2\"", "\"lc=2\""}, false, on([](const cadsim::Element& e) {
             EXPECT_EQ(e.color, 3);
             EXPECT_EQ(e.weight, 2);
             EXPECT_EQ(Std(e.lineStyle), "2");
         })},
        {"AutoCAD, command: a/b is the layer a_b", "autocad", cadAcad, false, {}, then([] { return SetCadLevel(QStringLiteral("a/b")); }),
         0, {"_-layer\\r_n\\ra_b\\r_s\\ra_b\\r\\r"}, false, on([](const cadsim::Element& e) { EXPECT_EQ(Std(e.layer), "a_b"); })},
        {"AutoCAD: a layer name with CR is refused, nothing sent", "autocad", cadAcad, false, {},
         [] { return SetCadLevel(QStringLiteral("x\ry")); }, 0, {}, true, Nothing()},
        {"AutoCAD, automation: a new layer", "autocad", cadAcad, true, {}, then([] { return SetCadLevel(QStringLiteral("siatka")); }), 2,
         {}, true, on([](const cadsim::Element& e) { EXPECT_EQ(Std(e.layer), "siatka"); })},
        {"AutoCAD, automation: colour by layer, weight 3, a missing linetype", "autocad", cadAcad, true, {}, then([] {
             SetCadColor(-1);
             // Weights are translated for AutoCAD: 3 is stored as 35, which in AutoCAD's unit of a
             // hundredth of a millimetre is 0.35 mm.
             SetCadWeight(3);
             // The drawing has no linetype of this name, so the line is expected to come out as
             // CONTINUOUS.
             return SetCadLineStyle(QStringLiteral("KRESKI"));
         }),
         2, {}, true, on([](const cadsim::Element& e) {
             EXPECT_EQ(e.color, 256);
             EXPECT_EQ(e.weight, 35);
             EXPECT_EQ(Std(e.lineStyle), "CONTINUOUS");
         })},
        {"AutoCAD, command: colour, weight 15 and linetype", "autocad", cadAcad, false, {}, then([] {
             SetCadColor(5);
             // The highest weight used here: 15 goes out as CELWEIGHT 211, and the line holds the
             // same 211.
             SetCadWeight(15);
             // Style "0" is sent under AutoCAD's name CONTINUOUS.
             return SetCadLineStyle(QStringLiteral("0"));
         }),
         1, {"_-Color\\r5\\r", "CELWEIGHT 211\\r", "CELTYPE\\rCONTINUOUS\\r"}, false, on([](const cadsim::Element& e) {
             EXPECT_EQ(e.color, 5);
             EXPECT_EQ(e.weight, 211);
             EXPECT_EQ(Std(e.lineStyle), "CONTINUOUS");
         })},
        {"CorelDRAW has no levels", "coreldraw", cadCorel, true, {}, [] { return SetCadLevel(QStringLiteral("A")); }, -100, {}, true, {}},
        {"ZwCAD 2012 (215), automation: a new layer and the colour", "zwcad", cadIcad, true, Is215, then([] {
             // The colour comes first because the row compares the result of the level, 2 for a
             // layer newly made.
             SetCadColor(4);
             return SetCadLevel(QStringLiteral("siatka"));
         }),
         2, {}, true, on([](const cadsim::Element& e) {
             EXPECT_EQ(Std(e.layer), "siatka");
             EXPECT_EQ(e.color, 4);
         })},
    });
}

TEST_F(Families, UndoDefaultCommandAndAngle)
{
    // The group count of 1 shows that mark and end belong together even where one is typed and the
    // other made by automation. The MicroStation row packs two results into one number: the mark
    // gives 1 and the missing end -100, so 1 + 10 * -100 is -999, written as 1 - 1000.
    Run({
        {"IntelliCAD: the mark typed, the end by automation", "progecad", cadIcad, true, {}, [] {
             // The scope covers the mark, the line and the end, and is gone when the lambda
             // returns, before Run checks that the link is closed.
             const CadLinkScope link;
             CadUndoMark();
             DrawCadLine(0, 0, 0, 1, 1, 0);
             return CadUndoEnd();
         },
         1, {"\"_.UNDO _MARK\\r\""}, false, [](const cadsim::Document& d) { EXPECT_EQ(d.tables.undoGroups.size(), 1u); }},
        {"AutoCAD: an undo group by automation", "autocad", cadAcad, true, {}, [] {
             const CadLinkScope link;
             CadUndoMark();
             DrawCadLine(0, 0, 0, 1, 1, 0);
             // Returns the result of the end alone; whether the mark worked shows in the group
             // count.
             return CadUndoEnd();
         },
         1, {}, true, [](const cadsim::Document& d) { EXPECT_EQ(d.tables.undoGroups.size(), 1u); }},
        {"AutoCAD, command: an undo group typed", "autocad", cadAcad, false, {}, [] {
             // Without automation all three steps are typed, and the expected lines fix their
             // order: the line has to fall between the mark and the end.
             const CadLinkScope link;
             CadUndoMark();
             DrawCadLine(0, 0, 0, 1, 1, 0);
             return CadUndoEnd();
         },
         1, {"_.UNDO _MARK\\r", "_LINE", "_.UNDO _END\\r"}, false,
         [](const cadsim::Document& d) { EXPECT_EQ(d.tables.undoGroups.size(), 1u); }},
        {"MicroStation: mark, and no end", "microstation-v7", cadUstn7, true, {}, [] { return CadUndoMark() + 10 * CadUndoEnd(); },
         1 - 1000, {"\"mark\""}, false, {}},
        {"ZwCAD+: the mark typed, the end by automation", "zwcad-plus", cadAcad, true, {}, [] {
             const CadLinkScope link;
             CadUndoMark();
             DrawCadLine(0, 0, 0, 1, 1, 0);
             return CadUndoEnd();
         },
         1, {"\"_.UNDO _MARK\\r\""}, false, [](const cadsim::Document& d) { EXPECT_EQ(d.tables.undoGroups.size(), 1u); }},
        {"AutoCAD with no active command: nothing sent", "autocad", cadAcad, true, {}, [] { return StartDefaultCommand(false); }, 1, {},
         true, {}},
        // Over DDE the prefix is empty: an empty command is not sent.
        {"AutoCAD without automation: the prefix", "autocad", cadAcad, false, {}, [] { return StartDefaultCommand(false); }, 1,
         {}, true, {}},
        {"MicroStation V7: the angle mode by the query macro", "microstation-v7", cadUstn7, true,
         [](cadsim::Simulator& s) {
             // The two variables that the link's macro asks for. They have to be set before the
             // operation, as the angle to send depends on the answers.
             s.drawing().SetVariable(QStringLiteral("tcb->tentsubmode"), Variant(QStringLiteral("0")));
             s.drawing().SetVariable(QStringLiteral("tcb->anglefmt"), Variant(QStringLiteral("0")));
         },
         [] {
             // In mode 0 the angle is counted the other way round: 360 - 30 = 330.
             SetActiveAngle(30);
             // Packs mode and format into one number; 0 means that both were read as 0.
             return CadLink().drawing.UstnAngleMode * 10 + CadLink().drawing.UstnAngleFormat;
         },
         0, {"MACRO", "\"active angle 330.00000000\""}, false, {}},
        {"MicroStation V7: mode 1 in radians", "microstation-v7", cadUstn7, true,
         [](cadsim::Simulator& s) {
             // Mode 1 with format 3 sends 2.0943951 radians, which is 120 degrees or 90 + 30,
             // where mode 0 sends 330 in degrees.
             s.drawing().SetVariable(QStringLiteral("tcb->tentsubmode"), Variant(QStringLiteral("1")));
             s.drawing().SetVariable(QStringLiteral("tcb->anglefmt"), Variant(QStringLiteral("3")));
         },
         [] { return SetActiveAngle(30); }, 0, {"\"active angle 2.09439510\""}, false, {}},
        {"AutoCAD only stores the angle", "autocad", cadAcad, true, {}, [] {
             SetActiveAngle(30);
             // Cast to fit the operation's int; 30 is a whole number, so nothing is lost.
             return int(CadLink().drawing.ActiveAngle);
         },
         30, {}, true, {}},
    });
}

// Each justification code as each route hands it over, and what the CAD's text then holds.
TEST_F(Families, EveryJustificationCodePlayed)
{
    // One way to the CAD. Each route is connected once and all thirteen codes are played on that
    // connection, so a code also has to replace whatever the one before it has set.
    struct Route {
        const char* name;
        const char* profile;
        int32_t cadType;
        bool automation;
    };
    const Route routes[] = {{"V8 object model", "microstation-v8", cadUstn8, true},
                            {"V7 keyin", "microstation-v7", cadUstn7, true},
                            {"AutoCAD automation", "autocad", cadAcad, true},
                            {"AutoCAD command", "autocad", cadAcad, false}};
    // code, MicroStation's name after the V8 object model and after the V7 keyin, AutoCAD's alignment by
    // automation and by the text command's option (-1: none set); 99 is outside the table and comes first,
    // so that the V8 object model shows that it sets nothing.
    const struct {
        // The expectations for one code on all four routes. The V8 and V7 names differ only for
        // the descender codes 25, 31 and 27, which V7 places at the bottom. The two AutoCAD
        // columns differ only for the unknown code 99.
        int code;
        const char* v8;
        const char* v7;
        int alignment, option;
    } codes[] = {
        {99, "leftbottom", "leftbottom", 0, 12},         {0, "lefttop", "lefttop", 6, 6},
        {6, "centertop", "centertop", 7, 7},             {2, "righttop", "righttop", 8, 8},
        {24, "leftcenter", "leftcenter", 9, 9},          {30, "centercenter", "centercenter", 10, 10},
        {26, "rightcenter", "rightcenter", 11, 11},      {8, "leftbottom", "leftbottom", 12, 12},
        {14, "centerbottom", "centerbottom", 13, 13},    {10, "rightbottom", "rightbottom", 14, 14},
        {25, "leftdescender", "leftbottom", -1, -1},     {31, "centerdescender", "centerbottom", 1, 1},
        {27, "rightdescender", "rightbottom", 2, 2},
    };
    for (const Route& route : routes) {
        ClearStores();
        Connect(route.profile, route.cadType, route.automation);
        for (const auto& c : codes) {
            SCOPED_TRACE(testing::Message() << route.name << " code " << c.code);
            // Emptied for each code, so that the last element can only be the text of this one.
            Doc().elements.clear();
            SetTextJustification(c.code);
            // Cleared after the setting, so that the journal printed on a failure begins with the
            // drawing of the text.
            sim->journal().Clear();
            ASSERT_EQ(DrawCadText(5000, 7000, 0, QStringLiteral("A1")), 1);
            QCoreApplication::processEvents(); // the command line serves what was typed
            // An ASSERT, because the next line takes the last element.
            ASSERT_FALSE(Doc().elements.empty()) << Std(Journal().join(u'\n'));
            const cadsim::Element& e = Doc().elements.back();
            // Picks the column that belongs to the route: the V8 name, the V7 name, or one of the
            // two AutoCAD numbers depending on automation.
            if (route.cadType == cadUstn8)
                EXPECT_EQ(Std(e.placement.justification), c.v8);
            else if (route.cadType == cadUstn7)
                EXPECT_EQ(Std(e.placement.justification), c.v7);
            else
                EXPECT_EQ(e.placement.alignment, route.automation ? c.alignment : c.option);
        }
        // Done per route and not per code, which is what keeps the connection alive across the
        // codes.
        TearDown();
        SetUp();
    }
}

} // namespace
