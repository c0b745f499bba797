// The grid generator through the real link into the simulated CAD: the MicroStation programs, the VBA
// macro's request and the single drawing calls, each played by the CAD, and the drawing it holds after.
#include "cadlink/CadBinding.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadlink/tests/LinkTestSupport.h"
#include "cadlink/tests/SharedServerSupport.h"
#include "mainwindow/grid/GSiatki.h"
#include "mainwindow/grid/nodes/GridPrograms.h"
#include "core/widgets/VeltValEdit.h"
#include "platform/os/TempFolder.h"

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>

using namespace linktest;

namespace {

// A 3 x 3 grid of step 100 (X the northing, the CAD's y).
constexpr double kXmin = 5612300, kYmin = 6500000, kStep = 100;

struct Node {
    double x, y; // in CAD axes
    QString text;
};

// The grid's nodes row by row, with the texts of the numbering given.
std::vector<Node> Nodes(const QString& prefix, const std::vector<int>& numbers)
{
    std::vector<Node> nodes;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            nodes.push_back({kYmin + col * kStep, kXmin + row * kStep,
                             prefix + QString::number(numbers[size_t(row * 3 + col)])});
    return nodes;
}

const std::vector<int> kCalls{1, 2, 3, 4, 5, 6, 7, 8, 9};
const std::vector<int> kMacro{1, 2, 3, 5, 6, 7, 9, 10, 11};

std::vector<const cadsim::Element*> OfType(const cadsim::Document& d, const char* type)
{
    std::vector<const cadsim::Element*> out;
    for (const cadsim::Element& e : d.elements)
        if (e.type == QLatin1String(type))
            out.push_back(&e);
    return out;
}

bool At(const cadsim::Element& e, size_t i, double x, double y)
{
    return e.points.size() > i && std::fabs(e.points[i].x - x) < 1e-6 && std::fabs(e.points[i].y - y) < 1e-6;
}

// One element of the type at each node (texts with the node's text, blocks of that name), nothing else.
void ExpectOnNodes(const cadsim::Document& d, const char* type, const std::vector<Node>& nodes, const QString& block = {})
{
    const auto found = OfType(d, type);
    ASSERT_EQ(found.size(), nodes.size()) << d.elements.size() << " elements";
    EXPECT_EQ(d.elements.size(), nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(At(*found[i], 0, nodes[i].x, nodes[i].y)) << nodes[i].x << " " << nodes[i].y;
        if (QLatin1String(type) == QLatin1String("TEXT")) {
            EXPECT_EQ(found[i]->text, nodes[i].text);
        }
        if (!block.isEmpty()) {
            EXPECT_EQ(found[i]->block.compare(block, Qt::CaseInsensitive), 0) << Std(found[i]->block);
        }
    }
}

// Four lines from each node, arms of a twentieth of the step, in any order.
void ExpectCrosses(const cadsim::Document& d, const std::vector<Node>& nodes)
{
    const auto lines = OfType(d, "LINE");
    ASSERT_EQ(lines.size(), 4 * nodes.size());
    EXPECT_EQ(d.elements.size(), lines.size());
    const double a = kStep / 20;
    for (const Node& n : nodes)
        for (const auto& [dx, dy] : {std::pair{0.0, -a}, {0.0, a}, {-a, 0.0}, {a, 0.0}}) {
            const bool drawn = std::any_of(lines.begin(), lines.end(), [&](const cadsim::Element* e) {
                return At(*e, 0, n.x, n.y) && At(*e, 1, n.x + dx, n.y + dy);
            });
            EXPECT_TRUE(drawn) << "arm " << dx << "," << dy << " at " << n.x << "," << n.y;
        }
}

class GridInCadsim : public LinkTest {
protected:
    testsupport::EnvGuard data{"SHEETSMITH_LOCAL_APPDATA_DIR", tree.file(QStringLiteral("data")).toStdString()};
    int mapScale = 1000;
    std::unique_ptr<TGenSiatkiF> f;

    void TearDown() override
    {
        f.reset();
        LinkTest::TearDown();
    }
    // The window on the CAD of the profile, a 3 x 3 grid of step 100 set.
    void Open(const char* profile, int32_t cadType, bool automation = true)
    {
        Connect(profile, cadType, automation, [&](cadsim::Profile& p) {
            if (!automation)
                p.variables.insert(QStringLiteral("SECURELOAD"), Variant(int32_t(0)));
        });
        f = std::make_unique<TGenSiatkiF>(mapScale);
        f->FormShow();
        f->exmin->SetValue(kXmin);
        f->eymin->SetValue(kYmin);
        f->exmax->SetValue(kXmin + 2 * kStep);
        f->eymax->SetValue(kYmin + 2 * kStep);
        sim->journal().Clear();
    }
    const cadsim::Document& Doc() { return *sim->drawing().Active(); }
};

TEST_F(GridInCadsim, TheMicroStationProgramsDrawTheGrid)
{
    struct Row {
        const char* name;
        const char* profile;
        int32_t cadType;
        int kind;
        std::function<void(const cadsim::Document&)> check;
    };
    const Row rows[] = {
        {"V7 numbers", "microstation-v7", cadUstn7, gkNumbers,
         [](const cadsim::Document& d) {
             ExpectOnNodes(d, "TEXT", Nodes(QStringLiteral("P"), kMacro));
             for (const cadsim::Element& e : d.elements)
                 EXPECT_EQ(Std(e.placement.justification), "leftbottom");
         }},
        {"V7 cells", "microstation-v7", cadUstn7, gkCells,
         [](const cadsim::Document& d) { ExpectOnNodes(d, "CELL", Nodes({}, kMacro), QStringLiteral("KRZ")); }},
        {"V7 crosses", "microstation-v7", cadUstn7, gkCrosses,
         [](const cadsim::Document& d) { ExpectCrosses(d, Nodes({}, kMacro)); }},
        {"V8 cells", "microstation-v8", cadUstn8, gkCells,
         [](const cadsim::Document& d) { ExpectOnNodes(d, "CELL", Nodes({}, kMacro), QStringLiteral("KRZ")); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearStores();
        Open(row.profile, row.cadType);
        sim->state().ustnActive.insert(QStringLiteral("AC"), QStringLiteral("KRZ"));
        f->SetOutKind(row.kind);
        f->Edtprzedr->setText(QStringLiteral("P"));
        f->BtnDrawClick();
        QCoreApplication::processEvents();
        row.check(Doc());
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        EXPECT_FALSE(QFileInfo::exists(os::PrivateTempDir() + QStringLiteral("vtustnc.bas")));
        TearDown();
        SetUp();
    }
}

TEST_F(GridInCadsim, TheVbaMacroAndTheSingleCallsDrawTheGrid)
{
    struct Row {
        const char* name;
        const char* profile;
        int32_t cadType;
        int kind;
        bool vba;
        std::function<void(const cadsim::Document&)> check;
        const char* journal; // a line the CAD's journal holds
    };
    const Row rows[] = {
        {"IntelliCAD macro: numbers", "intellicad", cadIcad, gkNumbers, true,
         [](const cadsim::Document& d) { ExpectOnNodes(d, "TEXT", Nodes(QStringLiteral("P"), kCalls)); }, "grid kind 2 3 x 3"},
        {"IntelliCAD macro: crosses", "intellicad", cadIcad, gkCrosses, true,
         [](const cadsim::Document& d) { ExpectCrosses(d, Nodes({}, kCalls)); }, "grid kind 1 3 x 3"},
        {"IntelliCAD macro: a block of the drawing", "intellicad", cadIcad, gkCells, true,
         [](const cadsim::Document& d) { ExpectOnNodes(d, "INSERT", Nodes({}, kCalls), QStringLiteral("KRZ")); },
         "grid kind 0 3 x 3"},
        {"AutoCAD macro: numbers", "autocad", cadAcad, gkNumbers, true,
         [](const cadsim::Document& d) { ExpectOnNodes(d, "TEXT", Nodes(QStringLiteral("P"), kCalls)); }, "grid kind 2 3 x 3"},
        {"AutoCAD calls: crosses", "autocad", cadAcad, gkCrosses, false,
         [](const cadsim::Document& d) { ExpectCrosses(d, Nodes({}, kCalls)); }, nullptr},
        {"AutoCAD calls: a block of the drawing", "autocad", cadAcad, gkCells, false,
         [](const cadsim::Document& d) { ExpectOnNodes(d, "INSERT", Nodes({}, kCalls), QStringLiteral("KRZ")); }, nullptr},
        {"V8 calls: numbers", "microstation-v8", cadUstn8, gkNumbers, false,
         [](const cadsim::Document& d) { ExpectOnNodes(d, "TEXT", Nodes(QStringLiteral("P"), kCalls)); }, nullptr},
        {"V8 calls: crosses", "microstation-v8", cadUstn8, gkCrosses, false,
         [](const cadsim::Document& d) { ExpectCrosses(d, Nodes({}, kCalls)); }, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearStores();
        Open(row.profile, row.cadType);
        CadLinkSetup().facts.VbaProjectFile = Project(row.cadType == cadIcad ? QStringLiteral("Hookplane_1_proge.vbi")
                                                                 : QStringLiteral("Hookplane_1_2.dvb"));
        CadLinkSetup().settings.hpUseVbaMacro = row.vba;
        CadLinkSetup().settings.hpPreferVbaMacro = row.vba;
        sim->drawing().Active()->tables.blocks.insert(QStringLiteral("KRZ"), QString());
        f->FormShow(); // the drawing's blocks offered
        f->SetOutKind(row.kind);
        f->AcBlk->setEditText(QStringLiteral("KRZ"));
        f->Edtprzedr->setText(QStringLiteral("P"));
        f->BtnDrawClick();
        QCoreApplication::processEvents();
        row.check(Doc());
        if (row.journal) {
            EXPECT_TRUE(sim->journal().Lines().contains(QLatin1String(row.journal))) << Std(sim->journal().Lines().join(u'\n'));
        }
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        EXPECT_FALSE(QFileInfo::exists(os::PrivateTempDir() + QStringLiteral("Hookplane_in.tmp")));
        TearDown();
        SetUp();
    }
}

// A number prefix a person can type goes into every number as text, or the numbers are refused before
// anything is drawn: it never runs as a command, a keyin or AutoLISP of its own.
TEST_F(GridInCadsim, AHostilePrefixIsTextOrNothing)
{
    enum Route { V7Macro, V8Calls, AcadTyped, AcadObjects, AcadVba };
    const struct {
        const char* name;
        const char* profile;
        int32_t cadType;
        bool automation, vba;
        const std::vector<int>& numbers;
    } routes[] = {
        {"V7 macro", "microstation-v7", cadUstn7, true, false, kMacro},
        {"V8 calls", "microstation-v8", cadUstn8, true, false, kCalls},
        {"AutoCAD calls over DDE", "autocad", cadAcad, false, false, kCalls},
        {"AutoCAD calls by automation", "autocad", cadAcad, true, false, kCalls},
        {"AutoCAD VBA macro", "autocad", cadAcad, true, true, kCalls},
    };
    const QString empties = QStringLiteral("(while(entnext)(entdel(entnext)))");
    const struct {
        const char* label;
        QString prefix;
        bool drawn[5]; // per Route
    } prefixes[] = {
        {"a blank", QStringLiteral("Nr "), {true, true, true, true, true}},
        {"a leading \"(\"", empties, {true, true, false, true, true}},
        {"a leading \"!\"", QLatin1Char('!') + empties, {true, true, false, true, true}},
        {"\";\"", QStringLiteral("a;place line;xy=0,0;xy=5,5;"), {false, true, true, true, true}},
        {"a quote", QStringLiteral("a\""), {false, true, true, true, true}},
        {"a backslash", QStringLiteral("a\\"), {true, true, true, true, true}},
        {"Polish letters", QStringLiteral("Łódź "), {true, true, true, true, true}},
        {"outside Windows-1250", QStringLiteral("地图"), {false, true, false, true, false}},
    };
    for (int r = V7Macro; r <= AcadVba; ++r) {
        for (const auto& p : prefixes) {
            SCOPED_TRACE(std::string(routes[r].name) + ", " + p.label);
            ClearStores();
            Open(routes[r].profile, routes[r].cadType, routes[r].automation);
            CadLinkSetup().facts.VbaProjectFile = Project(QStringLiteral("Hookplane_1_2.dvb"));
            CadLinkSetup().settings.hpUseVbaMacro = CadLinkSetup().settings.hpPreferVbaMacro = routes[r].vba;
            ASSERT_EQ(Std(sim->RunScriptLine(QStringLiteral("element LINE handle=2A points=-1,-1,0;-2,-2,0"))), "");
            f->SetOutKind(gkNumbers);
            f->Edtprzedr->setText(p.prefix);
            f->BtnDrawClick();
            QCoreApplication::processEvents();
            cadsim::Document& d = *sim->drawing().Active();
            ASSERT_FALSE(d.elements.empty()) << "the drawing was emptied";
            EXPECT_EQ(Std(d.elements.front().handle), "2A");
            d.elements.erase(d.elements.begin());
            if (p.drawn[r]) {
                ExpectOnNodes(d, "TEXT", Nodes(p.prefix, routes[r].numbers));
            } else {
                EXPECT_TRUE(d.elements.empty()) << d.elements.size() << " elements";
                EXPECT_FALSE(LogLines().filter(QStringLiteral("not sent to the CAD")).isEmpty()) << Std(LogLines().join(u'\n'));
            }
            EXPECT_TRUE(sim->journal().Lines().filter(QStringLiteral("Unknown command")).isEmpty());
            EXPECT_FALSE(CadLink().connection.LinkOpen);
            TearDown();
            SetUp();
        }
    }
}

// Started for a registered CAD, the window binds the entry that the command line names; where the main
// window's start-up bound it first, the window keeps that binding.
TEST_F(GridInCadsim, TheWindowBindsTheCadNamedOnTheCommandLine)
{
    struct Parameters {
        Parameters() { hookplane::SetCommandLineParameters(QStringList{QStringLiteral("/hpsvr:1")}); }
        ~Parameters() { hookplane::SetCommandLineParameters(std::nullopt); }
    } parameters;
    for (const bool mainWindowFirst : {false, true}) {
        SCOPED_TRACE(mainWindowFirst ? "bound by the main window first" : "bound by the window");
        InProcessKeeper keeper;
        StartSim(QStringLiteral("autocad"));
        keeper.Add(sim->application(), 20.0, cadAcad);
        keeper.Add(sim->application(), 21.0, cadAcad);
        if (mainWindowFirst)
            BindCadFromCommandLine();
        f = std::make_unique<TGenSiatkiF>(mapScale);
        f->FormShow();
        EXPECT_EQ(CadLink().platform.CadType, cadAcad);
        EXPECT_EQ(CadLink().platform.CadVersion, 21);
        EXPECT_TRUE(CadLink().connection.ServerSuppliedApp);
        EXPECT_TRUE(CadLink().connection.ServerCadApplication.toObject()) << "the entry's object, not an empty one";
        CadLinkSetup().settings.hpUseVbaMacro = false;
        f->exmin->SetValue(kXmin);
        f->eymin->SetValue(kYmin);
        f->exmax->SetValue(kXmin + 2 * kStep);
        f->eymax->SetValue(kYmin + 2 * kStep);
        f->SetOutKind(gkCrosses);
        f->BtnDrawClick();
        QCoreApplication::processEvents();
        ExpectCrosses(Doc(), Nodes({}, kCalls));
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        TearDown();
        SetUp();
    }
}

} // namespace
