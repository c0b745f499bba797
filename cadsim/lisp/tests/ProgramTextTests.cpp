// The AutoLISP programs the link generates, kept as fixtures (testdata/cadsim/lisp) with their variable
// parts filled, run over a small drawing with scripted input as the link hands them over: loaded from
// a .lsp file (lines ended by CR), or evaluated directly in the IntelliCAD family, then the command
// typed. Their answer files are compared byte for byte, and again after Escape.
#include "cadsim/lisp/tests/LispTestSupport.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/TextCodec.h"

namespace {

using lisptest::Fixture;
using lisptest::LispSim;

// A small drawing: a line with a seven-digit coordinate, a closed polyline with a bulge, an old-style
// polyline, a block reference with attributes, a text, two lines with extended data, an image.
const char kDrawing[] = R"(document C:\dwg\plan.dwg
variable SECURELOAD 0
element LINE handle=1A layer=Osie color=1 points=5600123.45,7400321.5,0;5600200,7400400,0
element LWPOLYLINE handle=1B layer=Dzialki color=256 points=0,0,0;10,0,0;10,10,0 bulges=0,0.5,0 dxf=70:1
element POLYLINE handle=1C layer=Rury color=3 points=1,1,0;2,2,0.5
element INSERT handle=1D layer=Punkty color=256 block=PKT points=3,4,0 attribs=NR=12|TYP=A
element TEXT handle=1E layer=Opisy color=256 text=Opis points=5,6,0 dxf=40:2.5;50:0.5;72:1;73:2
element LINE handle=1F color=256 points=0,0,0;1,1,0 xdata=VELT|1000:abc[|1011:1,2,0|1011:3,4.5,0
element LINE handle=20 color=256 points=0,0,0;2,2,0 xdata=MSG40|1002:{|1000:Nr|1000:12|1002:}
raster C:\r\mapa.tif 100 200 640 480 0.5 handle=2A pixels=1280,960
)";

// Writes the program as the link does (lines ended by CR) and loads it through the command line.
void LoadProgram(LispSim& cad, const QString& program, const QString& prefix = QStringLiteral("(command)\r"))
{
    const QString base = cad.File(QStringLiteral("prog"));
    cad.Write(QStringLiteral("prog.lsp"), os::ToCp1250(QString(program).replace(QLatin1Char('\n'), QLatin1Char('\r'))));
    cad.Type(prefix + QStringLiteral("(load \"") + base + QStringLiteral("\")\r"));
}

struct InputRow {
    const char* name;
    const char* fixture;
    const char* command; // typed after the load
    const char* profile;
    const char* input;   // the scripted user
    const char* answer;  // the answer file, byte for byte
};

class InputPrograms : public ::testing::TestWithParam<InputRow> {};

TEST_P(InputPrograms, AnswerFileByteForByte)
{
    const InputRow& r = GetParam();
    LispSim cad(QString::fromLatin1(r.profile), QString::fromLatin1(kDrawing));
    const QString answer = cad.File(QStringLiteral("answer.tmp"));
    LoadProgram(cad, Fixture(QString::fromLatin1(r.fixture), {{QStringLiteral("A"), answer}}));
    cad.Script(QString::fromLatin1(r.input));
    cad.Type(QString::fromLatin1(r.command));
    EXPECT_EQ(cad.Read(QStringLiteral("answer.tmp")).toStdString(), std::string(r.answer)) << cad.sim.journal().Text().toStdString();
    EXPECT_EQ(cad.Lines(QStringLiteral("lisp error")), QString());
    EXPECT_EQ(cad.sim.input().Pending(), 0u);
}

// The same programs when the user presses Escape: the handler's "nil".
TEST_P(InputPrograms, EscapeLeavesTheHandlersNil)
{
    const InputRow& r = GetParam();
    LispSim cad(QString::fromLatin1(r.profile), QString::fromLatin1(kDrawing));
    const QString answer = cad.File(QStringLiteral("answer.tmp"));
    LoadProgram(cad, Fixture(QString::fromLatin1(r.fixture), {{QStringLiteral("A"), answer}}));
    cad.Script(QStringLiteral("escape"));
    cad.Type(QString::fromLatin1(r.command));
    EXPECT_EQ(cad.Read(QStringLiteral("answer.tmp")).toStdString(), std::string("\n\"nil\" "));
    EXPECT_EQ(cad.Lines(QStringLiteral("lisp error")).toStdString(), "lisp error Function cancelled\n");
    // the handler put the previous one back
    cad.Type(QStringLiteral("(eq *error* vtolderr)\r"));
    EXPECT_NE(cad.Lines(QStringLiteral("cmdline -> T")), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, InputPrograms,
    ::testing::Values(
        // DIMZIN 8 in this profile: rtos drops trailing zeros
        InputRow{"PointAutoCad", "point.lsp", "(command)\rVT_GET_POINT2\r", "autocad", "point 5600123.45 7400321.5 12.25",
                 "\n\"5600123.45 7400321.5 12.25\" "},
        InputRow{"PointIntelliCad", "point.lsp", "^C^CVT_GET_POINT2\r", "intellicad", "motion 1 1 0\npoint 5600123.45 7400321.5 0",
                 "\n\"5600123.450000 7400321.500000 0.000000\" "},
        InputRow{"PointEnter", "point.lsp", "(command)\rVT_GET_POINT2\r", "autocad", "enter", "\n\"nil\" "},
        InputRow{"Rectangle", "rect.lsp", "^C^CVT_GET_RECT\r", "intellicad", "point 10 20 0\ncorner 110.5 220.25 0",
                 "\n\"10.000000 20.000000 110.500000 220.250000\" "},
        InputRow{"Element", "element.lsp", "(command)\rVT_GET_ELEM\r", "autocad", "pick 1A",
                 "\n\"1A\" \n\"5600123.45\" \n\"7400321.5\" \n\"0\" "},
        InputRow{"ElementMiss", "element.lsp", "(command)\rVT_GET_ELEM\r", "autocad", "miss", "\n\"nil\" "},
        // princ writes reals to six digits: the seven-digit coordinate loses its last ones; the
        // vertices come newest first, as the program leaves its list
        InputRow{"Polygon", "shape.lsp", "(command)\rVT_GET_SHAPE\r", "autocad",
                 "point 5600123.45 7400321.5 0\nmotion 5 5 0\nmotion 6 6 0\npoint 10 0 0\npoint 10 10 0.5\nenter\nenter",
                 "10.0\n10.0\n0.5\n10.0\n0.0\n0.0\n5.60012e+06\n7.40032e+06\n0.0\n\n\"nil\" "}),
    [](const ::testing::TestParamInfo<InputRow>& info) { return std::string(info.param.name); });

// The configuration-variable text: a system variable's value, else the LISP variable's printed value.
TEST(ConfigVariable, SystemVariableThenLispVariable)
{
    LispSim cad(QStringLiteral("autocad"), QString::fromLatin1(kDrawing));
    cad.Script(QStringLiteral("variable DIMZIN 8"));
    LoadProgram(cad, Fixture(QStringLiteral("configvar.lsp"), {{QStringLiteral("A"), cad.File(QStringLiteral("a.tmp"))}, {QStringLiteral("NAME"), QStringLiteral("DIMZIN")}}));
    EXPECT_EQ(cad.Read(QStringLiteral("a.tmp")).toStdString(), std::string("8\nnil "));
    cad.Type(QStringLiteral("(setq VT_X \"abc\")\r"));
    LoadProgram(cad, Fixture(QStringLiteral("configvar.lsp"), {{QStringLiteral("A"), cad.File(QStringLiteral("b.tmp"))}, {QStringLiteral("NAME"), QStringLiteral("VT_X")}}));
    EXPECT_EQ(cad.Read(QStringLiteral("b.tmp")).toStdString(), std::string("nil\n\"abc\" "));
}

// The raster listing and the placement read: handle and the pixel vectors, six digits each.
TEST(Rasters, ListingAndPlacement)
{
    LispSim cad(QStringLiteral("intellicad"), QString::fromLatin1(kDrawing));
    cad.Script(QStringLiteral("raster C:\\r\\drugi.tif 0 0 100 50 pixels=1000,500"));
    const Variant doc = automation::Get(Variant(cad.sim.application()), QStringLiteral("ActiveDocument"));
    automation::Call(doc, QStringLiteral("EvaluateLispExpression"),
                     {Variant(Fixture(QStringLiteral("rasterlist.lsp"), {{QStringLiteral("A"), cad.File(QStringLiteral("a.tmp"))},
                                                                         {QStringLiteral("B"), cad.File(QStringLiteral("b.tmp"))}}))});
    EXPECT_EQ(cad.Read(QStringLiteral("a.tmp")).toStdString(),
              std::string("\n\"2A\" \n0.438791 \n0.239713 \n-0.239713 \n0.438791 \n1280.0 \n960.0 "
                         "\n\"3F0\" \n0.1 \n0.0 \n0.0 \n0.1 \n1000.0 \n500.0 "));
    EXPECT_EQ(cad.Read(QStringLiteral("b.tmp")).toStdString(), std::string("\n\"OK\" "));
    automation::Call(doc, QStringLiteral("EvaluateLispExpression"),
                     {Variant(Fixture(QStringLiteral("rasterplace.lsp"), {{QStringLiteral("A"), cad.File(QStringLiteral("c.tmp"))},
                                                                          {QStringLiteral("H"), QStringLiteral("2A")}}))});
    EXPECT_EQ(cad.Read(QStringLiteral("c.tmp")).toStdString(), std::string("\n0.438791 \n0.239713 \n-0.239713 \n0.438791 \n1280.0 \n960.0 "));
}

// The detach text removes the image definition from the drawing's image dictionary; BricsCAD's own
// imgloadstat unloads and loads it; other products have no such function.
TEST(Rasters, DetachAndReloadTexts)
{
    LispSim bricscad(QStringLiteral("bricscad"), QString::fromLatin1(kDrawing));
    const QString detach = QStringLiteral("(dictremove (cdar (dictsearch (namedobjdict) \"acad_image_dict\")) \"mapa\")");
    bricscad.Type(detach + QStringLiteral("\r") + detach + QStringLiteral("\r"));
    bricscad.Type(QStringLiteral("(imgloadstat (strcase \"mapa\") 0)\r(imgloadstat (strcase \"mapa\") 1)\r"));
    EXPECT_EQ(bricscad.Lines(QStringLiteral("lisp")).toStdString(),
              "lisp dictremove ACAD_IMAGE_DICT mapa\nlisp imgloadstat MAPA 0\nlisp imgloadstat MAPA 1\n");
    EXPECT_EQ(bricscad.Lines(QStringLiteral("cmdline -> ")).toStdString(), "cmdline -> <Entity name: 7ff700000110>\ncmdline -> nil\n"
                                                                           "cmdline -> nil\ncmdline -> nil\n");
    LispSim autocad(QStringLiteral("autocad"), QString::fromLatin1(kDrawing));
    autocad.Type(QStringLiteral("(imgloadstat \"MAPA\" 0)\r"));
    EXPECT_EQ(autocad.Lines(QStringLiteral("lisp error")).toStdString(), "lisp error no function definition: IMGLOADSTAT\n");
}

struct DumpRow {
    const char* name;
    const char* fixture;
    const char* profile;
    const char* setup;
    const char* expected; // file under testdata/cadsim/lisp
};

class ElementDump : public ::testing::TestWithParam<DumpRow> {};

// The entity dump, with and without extended data, over the whole drawing, one handle or the selection.
TEST_P(ElementDump, DumpFileByteForByte)
{
    const DumpRow& r = GetParam();
    LispSim cad(QString::fromLatin1(r.profile), QString::fromLatin1(kDrawing));
    cad.Script(QString::fromLatin1(r.setup));
    LoadProgram(cad, Fixture(QString::fromLatin1(r.fixture), {{QStringLiteral("D"), cad.File(QStringLiteral("dump.tmp"))},
                                                             {QStringLiteral("H"), QStringLiteral("1C")}}));
    EXPECT_EQ(cad.Lines(QStringLiteral("lisp error")), QString());
    EXPECT_EQ(cad.Read(QStringLiteral("dump.tmp")).toStdString(), lisptest::FixtureBytes(QString::fromLatin1(r.expected)).toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ElementDump,
    ::testing::Values(DumpRow{"AllWithXData", "dump-xdata.lsp", "intellicad", "", "expected/dump-xdata.txt"},
                      DumpRow{"AllPlain", "dump-plain.lsp", "intellicad", "variable DIMZIN 8", "expected/dump-plain.txt"},
                      // AutoCAD hands (ssget "_X") out newest first
                      DumpRow{"AllNewestFirst", "dump-plain.lsp", "autocad", "variable DIMZIN 0", "expected/dump-newest.txt"},
                      DumpRow{"OneHandle", "dump-handle.lsp", "autocad", "variable DIMZIN 0", "expected/dump-handle.txt"},
                      DumpRow{"Selection", "dump-selection.lsp", "autocad", "variable DIMZIN 0\nselect 1D 1F",
                              "expected/dump-selection.txt"}),
    [](const ::testing::TestParamInfo<DumpRow>& info) { return std::string(info.param.name); });

// An arc's extrusion (0 0 -1) reaches the dump as rtos prints it: with DIMZIN 8 exactly "(0 0 -1)", the
// text the dump reader compares with; with DIMZIN 0 every coordinate keeps its six decimals.
// "_Undo _Back" returns the drawing to its mark: an image detached since then comes back with its
// definition in the image dictionary, and a line drawn since then goes; "_Back" takes the mark.
TEST(Rasters, UndoBackBringsADetachedImageAndItsDefinitionBack)
{
    LispSim cad(QStringLiteral("autocad"), QString::fromLatin1(kDrawing));
    const QString search = QStringLiteral("(cdr (assoc 1 (entget (cdr (assoc 350 (member (cons 3 \"mapa\") "
                                          "(dictsearch (namedobjdict) \"ACAD_IMAGE_DICT\"))))))))\r");
    cad.Type(QStringLiteral("_Undo _Mark\r"));
    cad.Type(QStringLiteral("(dictremove (cdar (dictsearch (namedobjdict) \"acad_image_dict\")) \"mapa\")\r"));
    cad.Type(QStringLiteral("(entdel (handent \"2A\"))\r"));
    cad.Type(QStringLiteral("_LINE 0,0 5,5 \r"));
    ASSERT_TRUE(cad.sim.drawing().Active()->rasters.empty());
    const size_t elements = cad.sim.drawing().Active()->elements.size();

    cad.Type(QStringLiteral("_Undo _Back\r"));
    const cadsim::Document& d = *cad.sim.drawing().Active();
    ASSERT_EQ(d.rasters.size(), 1u);
    EXPECT_EQ(d.rasters[0].handle, QStringLiteral("2A"));
    EXPECT_TRUE(d.rasters[0].lock) << "the file is held again";
    EXPECT_EQ(d.elements.size(), elements - 1);
    cad.sim.journal().Clear();
    cad.Type(search);
    EXPECT_EQ(cad.Lines(QStringLiteral("cmdline -> ")).toStdString(), "cmdline -> \"C:\\\\r\\\\mapa.tif\"\n");

    // The mark is taken: a second "_Back" has nothing to go back to.
    cad.Type(QStringLiteral("(entdel (handent \"2A\"))\r_Undo _Back\r"));
    EXPECT_TRUE(cad.sim.drawing().Active()->rasters.empty());
}

TEST(ElementDumpPoints, ExtrusionFollowsDimzin)
{
    const struct {
        const char* dimzin;
        const char* line;
    } rows[] = {{"8", "210\n(0 0 -1)\n"}, {"0", "210\n(0.000000 0.000000 -1.000000)\n"}};
    for (const auto& r : rows) {
        LispSim cad(QStringLiteral("autocad"), QStringLiteral("document C:\\dwg\\luk.dwg\nvariable SECURELOAD 0\n"
                                                              "element ARC handle=30 points=0,0,0;5,0,0 dxf=50:3;51:1;210:0,0,-1"));
        cad.Script(QStringLiteral("variable DIMZIN ") + QLatin1String(r.dimzin));
        LoadProgram(cad, Fixture(QStringLiteral("dump-plain.lsp"), {{QStringLiteral("D"), cad.File(QStringLiteral("dump.tmp"))}}));
        EXPECT_EQ(cad.Lines(QStringLiteral("lisp error")), QString());
        EXPECT_TRUE(cad.Read(QStringLiteral("dump.tmp")).contains(r.line)) << r.dimzin << "\n" << cad.Read(QStringLiteral("dump.tmp")).toStdString();
    }
}

// The server side the registration and self-test texts reach: records its calls, Test writes its file.
class FakeServer final : public automation::DispatchObject {
public:
    FakeServer() : DispatchObject(QStringLiteral("Fake.Server"))
    {
        Method(QStringLiteral("AddCadApp"), 3, [this](automation::Args& a) { return Note(QStringLiteral("AddCadApp"), a); });
        Method(QStringLiteral("Test"), 4, [this](automation::Args& a) {
            QFile f(a[3].toString());
            if (f.open(QIODevice::WriteOnly))
                f.write("1");
            return Note(QStringLiteral("Test"), a);
        });
        Method(QStringLiteral("RunHpDllFunc"), 6, [this](automation::Args& a) { return Note(QStringLiteral("RunHpDllFunc"), a); });
    }
    static QStringList calls;

private:
    Variant Note(const QString& member, automation::Args& a)
    {
        QStringList parts{member};
        for (const Variant& v : a)
            parts << (v.isObject() ? QStringLiteral("<object>") : v.toString());
        calls << parts.join(QLatin1Char(' '));
        return Variant(true);
    }
};
QStringList FakeServer::calls;

class ServerTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeServer::calls.clear();
        for (const char* id : {"HookplaneSvrConnector.HpConApplication", "HookplaneSvr.HpApplication"}) {
            const QUuid clsid = QUuid::createUuidV5(QUuid(), QString::fromLatin1(id));
            automation::RegisterClass(QString::fromLatin1(id), clsid, [] { return std::make_shared<FakeServer>(); });
            classes.push_back(clsid);
        }
    }
    void TearDown() override
    {
        for (const QUuid& c : classes)
            automation::UnregisterClass(c);
    }
    std::vector<QUuid> classes;
    // Unregistering also deletes a class record: in a folder of this test's, never in the user's shared one.
    testsupport::TempTree tree;
};

// The registration text creates the connector in the CAD's process and hands it the application.
TEST_F(ServerTexts, RegistrationSelfTestAndRoutineCall)
{
    LispSim cad(QStringLiteral("autocad"), QString::fromLatin1(kDrawing));
    LoadProgram(cad, Fixture(QStringLiteral("register12.lsp")));
    const QString testFile = cad.File(QStringLiteral("test.tmp"));
    LoadProgram(cad, Fixture(QStringLiteral("selftest.lsp"), {{QStringLiteral("A"), testFile}}));
    LoadProgram(cad, Fixture(QStringLiteral("dllcall.lsp"), {{QStringLiteral("LIB"), QStringLiteral("C:\\\\prog\\\\SheetsmithLib")}}));
    EXPECT_TRUE(QFile::exists(testFile));
    EXPECT_EQ(FakeServer::calls, (QStringList{QStringLiteral("AddCadApp <object> 0 12"),
                                              QStringLiteral("Test <object> 120 12 ") + testFile,
                                              QStringLiteral("RunHpDllFunc <object> 120 12 C:\\prog\\SheetsmithLib hpDumpProc params.tmp")}));
    EXPECT_EQ(cad.Lines(QStringLiteral("lisp error")), QString());
}

// Without the server registered the objects are nil and the method call fails as AutoCAD reports it.
TEST_F(ServerTexts, MissingServerIsAnError)
{
    TearDown();
    classes.clear();
    LispSim cad(QStringLiteral("autocad"), QString::fromLatin1(kDrawing));
    LoadProgram(cad, Fixture(QStringLiteral("register12.lsp")));
    EXPECT_EQ(cad.Lines(QStringLiteral("lisp error")).toStdString(), "lisp error bad argument type: VLA-OBJECT nil\n");
}

// The loader texts load the loader project and run its macro through the VBA commands.
TEST(LoaderTexts, ProgeCadAndZwCad)
{
    for (const char* profile : {"progecad", "zwcad"}) {
        LispSim cad(QString::fromLatin1(profile), QString::fromLatin1(kDrawing));
        const QString project = cad.Write(QStringLiteral("loader.vbi"), "VBA project");
        const QString fixture = QString::fromLatin1(profile) == QLatin1String("zwcad") ? QStringLiteral("loaderzwcad.lsp") : QStringLiteral("loaderproge.lsp");
        LoadProgram(cad, Fixture(fixture, {{QStringLiteral("P"), project}}), QString());
        EXPECT_EQ(cad.sim.state().loadedProjects, QStringList{project}) << profile;
        // The loaders' macro is one cadsim plays: it is run, never "not found".
        EXPECT_EQ(cad.Lines(QStringLiteral("cmdline Macro not found")).toStdString(), "") << profile;
    }
}

} // namespace
