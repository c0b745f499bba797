// Which writer's dump the fetch reads, against the simulated CAD in process: the routine library's
// "hpDumpProc" inside MicroStation V8 (its answers 0, 1 and 2, a missing or unreadable answer), the
// order in which every family's writer puts the drawing's elements, a dump the CAD finishes only
// when its command ends, and Polish names through every writer and the points file.
#include "cadexchange/PointsFile.h"
#include "cadexchange/elements/routes/Fetch.h"
#include "cadexchange/elements/routes/tests/FetchTest.h"
#include "cadlink/CadServerInCad.h"
#include "server/HookplaneSvr_TLB.h"

#include <dlfcn.h>

using namespace linktest;
using namespace elements;
using namespace elements::routes;
using namespace fetchtest;

namespace {

const Family kV7{"microstation-v7", cadUstn7, 7.0f};
const Family kV8{"microstation-v8", cadUstn8, 8.11f};
const Family kAcad{"autocad", cadAcad, 0};
const Family kAcadDde{"autocad", cadAcad, 0, false};
const Family kIcad{"intellicad", cadIcad, 0};

class FetchWriters : public FetchTest {
protected:
    void SetUp() override
    {
        // The server module registered as installed: MicroStation creates its object inside itself.
        void* module = ::dlopen(SERVER_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << ::dlerror();
        ASSERT_EQ(reinterpret_cast<hookplane::TDllRegisterServer>(::dlsym(module, hookplane::kRegisterEntry))(), automation::S_OK);
        FetchTest::SetUp();
    }
    // "layer:handle" of each fetched entity, in order; "(none)" when no list came.
    QStringList Fetched(int mode)
    {
        const std::unique_ptr<CmEntities> list = FetchCadEntities(mode, {}, X, Y, Z, {});
        if (!list)
            return {QStringLiteral("(none)")};
        QStringList out;
        for (const CmEntityPtr& e : list->EntList)
            out << e->fLayer + u':' + e->Handle;
        return out;
    }
};

// Levels 1, 2, 1 at file positions 100, 200, 300; element ids 7, 8, 9.
const char* const kUstnDrawing = "element LINE points=0,0;1,0 level=1 filepos=100 id=7\n"
                                 "element LINE points=0,0;2,0 level=2 filepos=200 id=8\n"
                                 "element LINE points=0,0;3,0 level=1 filepos=300 id=9\n";

} // namespace

TEST_F(FetchWriters, TheRoutineLibrarysAnswerChoosesTheWriter)
{
    // The routine's dump names elements by id; the BASIC program's (without extended data) by file position.
    const QStringList byRoutine{"1:7", "2:8", "1:9"}, byMacro{"1:100", "2:200", "1:300"};
    const struct {
        const char* answer;
        int mode;
        QStringList fetched;
        double x, y, z; // -1: left as it was
    } cases[] = {
        {"1 10 20 3", 10, byRoutine, 10, 20, 3},
        {"1", 12, {"1:9"}, 0, 0, 0},
        {"0 5 6 7", 10, byMacro, 5, 6, 7},
        {"2 5 6 7", 10, {"(none)"}, 5, 6, 7},
        {"none", 10, byMacro, -1, -1, -1},
        {"garbage", 10, byMacro, -1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + " mode " + std::to_string(c.mode));
        Start(kV8, QString::fromLatin1(kUstnDrawing) + QStringLiteral("routine-answer hpDumpProc ") + QLatin1String(c.answer));
        X = Y = Z = -1;
        EXPECT_EQ(Fetched(c.mode), c.fetched);
        EXPECT_EQ(X, c.x);
        EXPECT_EQ(Y, c.y);
        EXPECT_EQ(Z, c.z);
        NothingLeft();
        Restart();
    }
}

TEST_F(FetchWriters, TheRoutineWritesTheSelectionAndNothingWithoutTheServerInTheCad)
{
    Start(kV8, QString::fromLatin1(kUstnDrawing) + QStringLiteral("routine-answer hpDumpProc 1\nselect 8\n"));
    EXPECT_EQ(Fetched(11), QStringList{"2:8"});
    NothingLeft();
    Restart();
    // MicroStation V7 has no server inside: its BASIC program writes the dump whatever the routine would say.
    Start(kV7, QString::fromLatin1(kUstnDrawing) + QStringLiteral("routine-answer hpDumpProc 2"));
    EXPECT_EQ(Fetched(10), (QStringList{":100", ":200", ":300"}));
    NothingLeft();
}

TEST_F(FetchWriters, EntitiesComeInTheOrderTheCadWroteThem)
{
    // MicroStation writes by file position, whatever order the elements were added in; AutoCAD and
    // IntelliCAD by creation, which their handles follow.
    const QString ustn = QStringLiteral("element LINE points=0,0;1,0 level=3 filepos=300 id=9\n"
                                        "element LINE points=0,0;1,0 level=1 filepos=100 id=7\n"
                                        "element LINE points=0,0;1,0 level=2 filepos=200 id=8\n");
    const QString acad = QStringLiteral("element LINE points=0,0;1,0 layer=C handle=1A\n"
                                        "element LINE points=0,0;1,0 layer=A handle=1B\n"
                                        "element LINE points=0,0;1,0 layer=B handle=2C0\n");
    const struct {
        const Family& family;
        QString script;
        QStringList fetched;
    } cases[] = {
        {kV7, ustn, {":100", ":200", ":300"}},
        {kV8, ustn, {"1:100", "2:200", "3:300"}},
        {kV8, ustn + QStringLiteral("routine-answer hpDumpProc 1"), {"1:7", "2:8", "3:9"}},
        {kAcad, acad, {"C:1A", "A:1B", "B:2C0"}},
        {kAcadDde, acad, {"C:1A", "A:1B", "B:2C0"}},
        {kIcad, acad, {"C:1A", "A:1B", "B:2C0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Name(c.family) + " " + Std(c.script.section(u'\n', -1)));
        Start(c.family, c.script);
        EXPECT_EQ(Fetched(10), c.fetched);
        NothingLeft();
        Restart();
    }
}

TEST_F(FetchWriters, ADumpWrittenInTwoPartsIsReadWhole)
{
    // The CAD writes half the dump, and the rest once the command that writes it has ended: with
    // automation the link sees the command end, without it only the command line's next command.
    const QString drawing = QStringLiteral("element LINE points=0,0;1,0 layer=A handle=1A\n"
                                           "element TEXT points=1,1 layer=B handle=1B text=\"nr 12\"\n"
                                           "element LINE points=0,0;3,0 layer=C handle=1C\n");
    const struct {
        const Family& family;
        const char* fault;
    } cases[] = {
        {kAcad, "write-in-parts"},
        {kIcad, "write-in-parts"},
        // Without automation the pick's answer (some 20 bytes) is read as soon as it is there: only the
        // dumps, longer, come in parts.
        {kAcadDde, "write-in-parts 40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Name(c.family) + " " + c.fault);
        const QString faulty = QLatin1String(c.fault) + u'\n' + drawing;
        Start(c.family, faulty + QStringLiteral("select 1A 1B 1C"));
        EXPECT_EQ(Fetched(11), (QStringList{"A:1A", "B:1B", "C:1C"}));
        NothingLeft();
        EXPECT_EQ(Fetched(10), (QStringList{"A:1A", "B:1B", "C:1C"}));
        NothingLeft();
        Restart();
        Start(c.family, faulty + QStringLiteral("pick 1B 1 1 0"));
        const std::unique_ptr<CmEntities> one = FetchCadEntities(13, QStringLiteral("Wskaż tekst"), X, Y, Z, {});
        ASSERT_TRUE(one);
        ASSERT_EQ(one->Count(), 1);
        ASSERT_EQ(one->EntList[0]->Kind(), CmKind::Text);
        EXPECT_EQ(static_cast<const CmTextEntity&>(*one->EntList[0]).Text, QStringLiteral("nr 12"));
        NothingLeft();
        Restart();
    }
}

namespace {

// A line of text per entity: its exact class, layer, identity and geometry.
QString Described(const CmEntity& e)
{
    const auto n = [](double v) { return QString::number(v, 'f', 6); };
    QString text = QString::number(int(e.Kind())) + u'|' + e.fLayer + u'|' + e.Handle;
    switch (e.Kind()) {
    case CmKind::Polyline:
    case CmKind::Polyarc: {
        const auto& p = static_cast<const CmPolylineEntity&>(e);
        text += p.Closed ? QStringLiteral("|closed") : QString();
        for (int i = 0; i < p.Vertices.Count(); ++i)
            text += u'|' + n(p.Vertices.GetX(i)) + u',' + n(p.Vertices.GetY(i));
        break;
    }
    case CmKind::Symbol: {
        const auto& s = static_cast<const CmSymbolEntity&>(e);
        text += u'|' + s.SymbolName + u'|' + n(s.x) + u',' + n(s.y) + u'|' + n(s.rotation);
        break;
    }
    case CmKind::Circle:
    case CmKind::Arc: {
        const auto& c = static_cast<const CmCircleEntity&>(e);
        text += u'|' + n(c.x) + u',' + n(c.y) + u'|' + n(c.radius);
        if (e.Kind() == CmKind::Arc)
            text += u'|' + n(static_cast<const CmArcEntity&>(e).startAngle) + u'|' + n(static_cast<const CmArcEntity&>(e).sweepAngle);
        break;
    }
    case CmKind::Text: {
        const auto& t = static_cast<const CmTextEntity&>(e);
        text += u'|' + t.Text + u'|' + n(t.x) + u',' + n(t.y) + u'|' + n(t.rotation) + u'|' + n(t.FontHeight) + u'|' +
                QString::number(t.alignment);
        break;
    }
    default: break;
    }
    return text;
}

} // namespace

TEST_F(FetchWriters, TheRoutinesDumpReadsAsTheBasicProgramsDump)
{
    // Every kind the reader makes: a shape, a cell with a line, an arc turned, a circle, a text.
    const QString drawing = QStringLiteral(
        "element SHAPE points=0,0;4,0;4,3;0,3;0,0 level=1 filepos=100 id=7\n"
        "element CELL points=5,5 cell=TREE level=2 filepos=200 id=8 rotation=0.5\n"
        "component LINE points=4,5;6,5 level=2\n"
        "element ARC points=1,1 level=3 filepos=300 id=9 axis=2 axis2=2 start=0.25 sweep=1.5 rotation=0.5\n"
        "element ELLIPSE points=2,2 level=3 filepos=400 id=10 axis=3 axis2=3\n"
        "element TEXT points=3,4 level=4 filepos=500 id=11 text=\"nr 12\" just=7 rotation=0.25 char-width=2 char-height=2.5\n");
    QStringList byMacro, byRoutine;
    for (QStringList* out : {&byMacro, &byRoutine}) {
        Start(kV8, drawing + (out == &byRoutine ? QStringLiteral("routine-answer hpDumpProc 1") : QString()));
        // With extended data the BASIC program's file positions become element ids.
        const std::unique_ptr<CmEntities> list = FetchCadEntities(0, {}, X, Y, Z, {});
        ASSERT_TRUE(list);
        for (const CmEntityPtr& e : list->EntList)
            *out << Described(*e);
        NothingLeft();
        Restart();
    }
    EXPECT_EQ(byMacro.size(), 5);
    EXPECT_EQ(byRoutine, byMacro);
}

namespace {

// "PÓŁNOC" in Windows-1250: bytes that happen to be valid UTF-8 as well.
const QByteArray kNorth("P\xd3\xa3NOC");

} // namespace

TEST_F(FetchWriters, PolishNamesComeBackFromEveryWriterAndThePointsFile)
{
    const Family kV10{"microstation-v10", cadUstn8, 10.0f};
    const Family kTurbo{"turbocad", cadTurbo, 0}, kDesign{"designcad", cadDesign, 0}, kCorel{"coreldraw", cadCorel, 0};
    const QString north = QString::fromUtf8("PÓŁNOC"), meadow = QString::fromUtf8("ŁĄKA");
    const QString drawing = QStringLiteral("element TEXT points=1,2 text=%1 layer=%2\n").arg(north, meadow);
    const struct {
        const Family& family;
        const char* routine; // the routine library's answer, or none
        bool fetches;        // the element model reads this family's drawing
        bool levelNames;     // the writer names the layer
    } cases[] = {
        {kV7, nullptr, true, false},  {kV8, nullptr, true, true},   {kV8, "1", true, true},
        {kV10, nullptr, true, false}, {kAcad, nullptr, true, true}, {kAcadDde, nullptr, true, true},
        {kIcad, nullptr, true, true}, {kTurbo, nullptr, false, false}, {kDesign, nullptr, false, false},
        {kCorel, nullptr, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Name(c.family) + (c.routine ? " with the routine library" : ""));
        const QString script = drawing + (c.routine ? QStringLiteral("routine-answer hpDumpProc ") + QLatin1String(c.routine) : QString());
        if (c.fetches) {
            Start(c.family, script);
            const std::unique_ptr<CmEntities> list = FetchCadEntities(10, {}, X, Y, Z, {});
            ASSERT_TRUE(list);
            ASSERT_EQ(list->Count(), 1);
            ASSERT_EQ(list->EntList[0]->Kind(), CmKind::Text);
            EXPECT_EQ(static_cast<const CmTextEntity&>(*list->EntList[0]).Text, north);
            if (c.levelNames) {
                EXPECT_EQ(list->EntList[0]->fLayer, meadow);
            }
            NothingLeft();
            Restart();
        }
        // The texts' points file holds the name in Windows-1250 and reads back as it was.
        Start(c.family, script);
        QString path;
        ASSERT_EQ(::ExportCadPointsFile(path, 2, 0), 1);
        ASSERT_FALSE(path.isEmpty());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("\r\n" + kNorth + "\r\n"));
        const std::optional<QStringList> lines = exchange::ReadPointsFile(path);
        ASSERT_TRUE(lines);
        ASSERT_EQ(lines->size(), 2);
        EXPECT_EQ(lines->at(1), north);
        QFile::remove(path);
        NothingLeft();
        Restart();
    }
}
