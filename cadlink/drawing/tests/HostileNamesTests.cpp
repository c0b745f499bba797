// Names a person or a shared folder can hold, through every drawing call that types a name, against the
// simulated CAD on every route: AutoCAD over DDE, by automation typed and by its objects, IntelliCAD
// (which serves no DDE) typed by RunCommand and SendCommand and by its objects, MicroStation V7 and V8
// by keyins and V8 by its objects. A name runs nothing of its own: the drawing holds what it held plus the intended element (or
// the intended layer or style on the next line), or the name is refused, logged, nothing sent, failure.
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/drawing/Blocks.h"
#include "cadlink/drawing/Lines.h"
#include "cadlink/tests/LinkTestSupport.h"

#include <QFileInfo>
#include <array>
#include <optional>

using namespace linktest;

namespace {

// AutoCAD's "(while ...)" empties the drawing when the command line evaluates it; MicroStation's
// ";place line" draws a line when the keyin splits there.
const QString kEmpties = QStringLiteral("(while(entnext)(entdel(entnext)))");
const QString kDraws = QStringLiteral("a;place line;xy=0,0;xy=5,5");

enum class Outcome {
    Refused, // nothing sent, logged, the call's failure
    Done,    // the intended element or name, as `as` says
    Sent,    // handed over: the CAD does with it what it does, and nothing more happens
};

struct Expect {
    Outcome outcome;
    const char* as = nullptr; // the name as the drawing holds it (UTF-8); nullptr the name itself
};

const Expect R{Outcome::Refused};
const Expect D{Outcome::Done};
const Expect S{Outcome::Sent};
Expect As(const char* name)
{
    return {Outcome::Done, name};
}

// How a route hands names to the CAD.
enum Kind { AcadTyped, AcadObjects, UstnKeyins, UstnObjects };

struct Route {
    const char* name;
    const char* profile;
    int32_t cadType;
    bool automation;
    Kind kind;
    bool sendCommand = false; // IntelliCAD types by the document's SendCommand, not RunCommand
};

const Route kRoutes[] = {
    {"AutoCAD over DDE", "autocad", cadAcad, false, AcadTyped},
    {"AutoCAD by automation, typed", "autocad", cadAcad, true, AcadTyped},
    {"AutoCAD by automation, objects", "autocad", cadAcad, true, AcadObjects},
    {"IntelliCAD by automation, RunCommand", "intellicad", cadIcad, true, AcadTyped},
    {"IntelliCAD by automation, SendCommand", "intellicad", cadIcad, true, AcadTyped, true},
    {"IntelliCAD by automation, objects", "intellicad", cadIcad, true, AcadObjects},
    {"MicroStation V7 keyins", "microstation-v7", cadUstn7, true, UstnKeyins},
    {"MicroStation V8 keyins over DDE", "microstation-v8", cadUstn8, false, UstnKeyins},
    {"MicroStation V8 by automation", "microstation-v8", cadUstn8, true, UstnObjects},
};

bool Ustn(const Route& r)
{
    return r.kind == UstnKeyins || r.kind == UstnObjects;
}

struct Name {
    const char* label;
    QString name;
};

// The names of the tables' rows, in this order.
std::vector<Name> Names()
{
    return {
        {"a blank", QStringLiteral("a b")},
        {"a leading \"(\"", kEmpties},
        {"a leading \"!\"", QLatin1Char('!') + kEmpties},
        {"\";\"", kDraws},
        {"a quote", QStringLiteral("a\"b")},
        {"a backslash", QStringLiteral("a\\b")},
        {"Polish letters", QStringLiteral("Łódź")},
        {"outside Windows-1250", QStringLiteral("地图")},
        {"10 000 characters", QString(10000, u'n')},
    };
}

// Per name, in the order of Names (blank, "(", "!", ";", quote, backslash, Polish, outside Windows-1250,
// 10 000 characters), how each kind of route takes it: AutoCAD typed, AutoCAD objects, MicroStation
// keyins, MicroStation objects.
using Table = std::vector<std::array<Expect, 4>>;

// The line drawn after a layer or a style, which shows what was set: its start is sent as "4.0000,3.0000".
// Over DDE the setting went without waiting and the line waits: the CAD's loop serves the setting first.
int FollowingLine()
{
    QCoreApplication::processEvents();
    return DrawCadLine(3, 4, 0, 5, 6, 0);
}

// One drawing call: what the CAD must hold for it, the call, and what it left that carries the name.
struct DrawingCall {
    const char* name;
    QStringList objectMembers; // raised on the typed AutoCAD routes, so that the call types the name
    std::function<void(cadsim::Document&, const Route&, const QString& name, const QString& as)> prepare;
    std::function<int(const QString& name)> run;
    bool drawsALine; // FollowingLine shows what the call set
    bool verified;   // on the AutoCAD family the call answers 1 only when the drawing got the element
    // The name the intended element carries, or nullopt when it is not the call's element.
    std::function<std::optional<QString>(const cadsim::Element& added)> carried;
};

class HostileNames : public LinkTest {
protected:
    void Check(const DrawingCall& call, const Table& table, bool (*takes)(const Route&) = nullptr)
    {
        const std::vector<Name> names = Names();
        ASSERT_EQ(table.size(), names.size());
        for (const Route& route : kRoutes) {
            if (takes && !takes(route))
                continue;
            for (size_t i = 0; i < names.size(); ++i) {
                const Name& n = names[i];
                SCOPED_TRACE(std::string(call.name) + " on " + route.name + ", " + n.label);
                const Expect e = table[i][route.kind];
                const QString as = e.as ? QString::fromUtf8(e.as) : n.name;
                Use(route, call);
                if (call.prepare)
                    call.prepare(Doc(), route, n.name, as);
                const int result = call.run(n.name);
                if (call.drawsALine)
                    FollowingLine();
                ExpectOnlyTheIntended(route, call, e, as, result);
                TearDown();
                SetUp();
            }
        }
    }

private:
    void Use(const Route& r, const DrawingCall& call)
    {
        ClearStores();
        Connect(r.profile, r.cadType, r.automation, [&](cadsim::Profile& p) {
            if (!r.automation)
                p.variables.insert(QStringLiteral("SECURELOAD"), Variant(int32_t(0)));
        });
        if (r.kind == AcadTyped)
            for (const QString& member : call.objectMembers)
                sim->faults().Raise(member, int32_t(0x80004005));
        CadLinkStateForSetup().facts.IcadUseSendCommand = r.sendCommand;
        EXPECT_EQ(Std(sim->RunScriptLine(QStringLiteral("element LINE handle=2A points=-1,-1,0;-2,-2,0"))), "");
        kept = Doc().elements;
        layers = Ustn(r) ? Doc().tables.levels : Doc().tables.layers;
        sim->journal().Clear();
        ClearLog();
    }
    cadsim::Document& Doc() { return *sim->drawing().Active(); }

    void ExpectOnlyTheIntended(const Route& route, const DrawingCall& call, const Expect& e, const QString& as, int result)
    {
        const QStringList journal = Journal();
        const std::vector<cadsim::Element>& now = Doc().elements;
        ASSERT_GE(now.size(), kept.size()) << "elements went";
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(Std(now[i].handle), Std(kept[i].handle)) << "an element went";
        const size_t added = now.size() - kept.size();
        ASSERT_LE(added, 1u) << "more than the intended element: " << Std(now.back().type);
        if (call.drawsALine || e.outcome == Outcome::Done) {
            EXPECT_EQ(added, 1u);
        } else if (e.outcome == Outcome::Refused) {
            EXPECT_EQ(added, 0u);
        }
        // A name the CAD does not find leaves the prompts' further answers as commands of their own.
        if (e.outcome != Outcome::Sent) {
            EXPECT_TRUE(journal.filter(QStringLiteral("Unknown command")).isEmpty()) << Std(journal.join(u'\n').left(4000));
        }
        for (const QString& layer : Ustn(route) ? Doc().tables.levels : Doc().tables.layers)
            EXPECT_TRUE(layers.contains(layer) || layer == as) << "a layer of its own: " << Std(layer.left(80));
        EXPECT_FALSE(CadLink().connection.LinkOpen);

        const std::optional<QString> carried = added ? call.carried(now.back()) : std::nullopt;
        switch (e.outcome) {
        case Outcome::Refused:
            EXPECT_EQ(result, 0);
            for (const QString& line : Sent())
                EXPECT_TRUE(call.drawsALine && line.contains(QLatin1String("4.0000,3.0000"))) << Std(line.left(200));
            EXPECT_FALSE(LogLines().filter(QStringLiteral("not sent to the CAD")).isEmpty()) << Std(LogLines().join(u'\n'));
            if (carried) {
                EXPECT_NE(Std(*carried), Std(as));
            }
            break;
        case Outcome::Done:
            ASSERT_TRUE(carried) << Std(journal.join(u'\n').left(4000));
            EXPECT_EQ(Std(*carried), Std(as));
            if (!call.drawsALine) {
                EXPECT_EQ(result, 1);
            }
            break;
        case Outcome::Sent:
            if (carried && !call.drawsALine) {
                EXPECT_EQ(Std(carried->left(200)), Std(as.left(200)));
            }
            if (call.verified && !Ustn(route)) {
                EXPECT_EQ(result, added == 1 ? 1 : 0);
            }
            break;
        }
    }

    std::vector<cadsim::Element> kept;
    QStringList layers;
};

// The insert of a block file found in the block folder ("\\" separates folders as on Windows), or of a
// block the drawing holds; MicroStation places a cell of its library.
DrawingCall BlockInsert(testsupport::TempTree& tree, bool fromFile)
{
    return {fromFile ? "block file insert" : "drawing block insert", {QStringLiteral("InsertBlock")},
            [&tree, fromFile](cadsim::Document& d, const Route& r, const QString& name, const QString& as) {
                if (Ustn(r)) {
                    d.tables.cells = {as};
                } else if (!fromFile) {
                    d.tables.blocks.insert(as, QString());
                } else {
                    const QString path = tree.file(QStringLiteral("blocks/") + QString(name).replace(u'\\', u'/') + QStringLiteral(".dwg"));
                    QDir().mkpath(QFileInfo(path).path());
                    QFile f(path);
                    if (f.open(QIODevice::WriteOnly))
                        f.write("AC1015");
                }
            },
            [&tree](const QString& name) {
                CadLinkStateForSetup().drawing.BlockFolder = tree.file(QStringLiteral("blocks")) + u'/';
                return InsertCadBlock(5000, 7000, 0, 2.5, name);
            },
            false, true,
            [](const cadsim::Element& e) -> std::optional<QString> {
                if (e.type == QLatin1String("INSERT") || e.type == QLatin1String("CELL"))
                    return e.block;
                return std::nullopt;
            }};
}

const Table kBlocks = {
    {{D, D, D, D}},
    {{D, D, D, D}},
    {{D, D, D, D}},
    {{D, D, As("a_place line_xy=0,0_xy=5,5"), As("a_place line_xy=0,0_xy=5,5")}},
    {{R, D, R, R}},
    {{As("b"), As("b"), D, D}},
    {{D, D, D, D}},
    {{R, D, R, R}},
    {{S, S, S, S}},
};

TEST_F(HostileNames, BlockFileInsert)
{
    Check(BlockInsert(tree, true), kBlocks);
}

// A block the drawing holds is typed only without automation: by automation, a CAD that refuses to insert
// it answers -1 before any command.
TEST_F(HostileNames, DrawingBlockInsert)
{
    Check(BlockInsert(tree, false), kBlocks, [](const Route& r) { return r.kind == AcadObjects || (r.kind == AcadTyped && !r.automation); });
}

TEST_F(HostileNames, LayerAndLevel)
{
    const DrawingCall call{"layer", {QStringLiteral("Layers")}, {},
                           [](const QString& name) { return SetCadLevel(name); },
                           true, false,
                           [](const cadsim::Element& e) -> std::optional<QString> { return e.layer; }};
    Check(call, {
                    {{D, D, D, D}},
                    {{D, D, D, D}},
                    {{D, D, D, D}},
                    {{As("a;place line;xy_0_0;xy_5_5"), As("a;place line;xy_0_0;xy_5_5"), As("a_place line_xy_0_0_xy_5_5"),
                      As("a_place line_xy_0_0_xy_5_5")}},
                    {{As("a_b"), As("a_b"), As("a_b"), As("a_b")}},
                    {{As("a_b"), As("a_b"), D, D}},
                    {{D, D, D, D}},
                    {{R, D, R, D}},
                    {{S, S, S, S}},
                });
}

TEST_F(HostileNames, LineTypeAndLineStyle)
{
    const DrawingCall call{"line type", {QStringLiteral("Linetypes")},
                           [](cadsim::Document& d, const Route& r, const QString&, const QString& as) {
                               (Ustn(r) ? d.tables.lineStyles : d.tables.linetypes) << as;
                           },
                           [](const QString& name) { return SetCadLineStyle(name); },
                           true, false,
                           [](const cadsim::Element& e) -> std::optional<QString> { return e.lineStyle; }};
    Check(call, {
                    {{D, D, D, D}},
                    {{D, D, D, D}},
                    {{D, D, D, D}},
                    {{D, D, As("a_place line_xy=0,0_xy=5,5"), As("a_place line_xy=0,0_xy=5,5")}},
                    {{R, D, R, R}},
                    {{D, D, D, D}},
                    {{D, D, D, D}},
                    {{R, D, R, R}},
                    {{S, S, S, S}},
                });
}

// The text call also draws the grid generator's numbers, each its prefix and the node's number.
TEST_F(HostileNames, TextContent)
{
    const DrawingCall call{"text", {QStringLiteral("AddText"), QStringLiteral("AddMText")}, {},
                           [](const QString& name) { return DrawCadText(5000, 7000, 0, name); }, false, false,
                           [](const cadsim::Element& e) -> std::optional<QString> {
                               if (e.type == QLatin1String("TEXT") || e.type == QLatin1String("MTEXT") || e.type == QLatin1String("TEXTNODE"))
                                   return e.text;
                               return std::nullopt;
                           }};
    Check(call, {
                    {{D, D, D, D}},
                    {{R, D, D, D}},
                    {{R, D, D, D}},
                    {{D, D, R, D}},
                    {{D, D, R, D}},
                    {{D, D, D, D}},
                    {{D, D, D, D}},
                    {{R, D, R, D}},
                    {{S, S, S, S}},
                });
}

} // namespace
