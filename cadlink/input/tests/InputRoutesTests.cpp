// The input operations on every route against the simulated CAD in process: the CAD runs the generated
// BASIC and AutoLISP, the scripted user clicks one point (easting 7 500 000.123, northing 5 600 000.456,
// z 12.5), and the answers come back with X the northing and Y the easting.
#include "cadlink/tests/LinkTestSupport.h"
#include "cadlink/CadLinkStateSetup.h"

#include "core/FileWait.h"
#include "core/MyUtls.h"
#include "platform/os/TempFolder.h"

#include <QDirIterator>
#include <algorithm>
#include <functional>

using namespace linktest;

namespace {

constexpr double kE = 7500000.123, kN = 5600000.456, kZ = 12.5;
const char* const kClick = "point 7500000.123 5600000.456 12.5";

struct Route {
    const char* name;
    const char* profile;
    int32_t cadType;
    bool automation;
};

const Route kUstn7{"MicroStation V7 by automation", "microstation-v7", cadUstn7, true};
const Route kUstn7Dde{"MicroStation V7 over DDE", "microstation-v7", cadUstn7, false};
const Route kUstn8{"MicroStation V8 by automation", "microstation-v8", cadUstn8, true};
const Route kUstn8Dde{"MicroStation V8 over DDE", "microstation-v8", cadUstn8, false};
const Route kAcad{"AutoCAD by automation", "autocad", cadAcad, true};
const Route kAcadDde{"AutoCAD over DDE", "autocad", cadAcad, false};
const Route kIcad{"IntelliCAD by automation", "intellicad", cadIcad, true};
const Route kGstar{"GstarCAD by automation", "gstarcad", cadIcad, true};
const Route kTurbo{"TurboCAD", "turbocad", cadTurbo, true};
const Route kDesign{"DesignCAD", "designcad", cadDesign, true};
const Route kDesign2D{"DesignCAD Express", "designcad-express", cadDesign, true};
const Route kCorel{"CorelDRAW", "coreldraw", cadCorel, true};

class InputRoutes : public LinkTest {
public:
    void CheckPoint(const Route& route);
    void CheckRect(const Route& route);

protected:
    // The link initialised on the route and closed again; the CAD then runs the script. Over DDE the
    // temporary folder cannot be made trusted, so AutoCAD asks before it loads the definitions: the
    // user answers "load" first.
    void Open(const Route& route, const QString& script = {})
    {
        ClearStores();
        Connect(route.profile, route.cadType, route.automation);
        if (route.cadType == cadUstn7 && route.automation)
            CadLinkStateForSetup().settings.useaxauto = true;
        const bool asked = route.cadType == cadAcad && !route.automation;
        QString why;
        ASSERT_TRUE(sim->RunScript(asked ? QStringLiteral("type load\n") + script : script, &why)) << Std(why);
        sim->journal().Clear();
        leftBefore = TempFiles();
    }
    // The next route: a fresh link, registry and CAD.
    void Next()
    {
        TearDown();
        SetUp();
    }
    // The files of the private temporary folder.
    static QStringList TempFiles()
    {
        QStringList files;
        QDirIterator it(os::PrivateTempDir(), QDir::Files);
        while (it.hasNext())
            files << QFileInfo(it.next()).fileName();
        files.sort();
        return files;
    }
    // The operation left no file of its own in the temporary folder.
    void ExpectNoFilesLeft() const
    {
        QStringList now = TempFiles();
        for (const QString& f : leftBefore)
            now.removeAll(f);
        now.removeAll(QStringLiteral("vtustnc.bas")); // a macro run without wait keeps its file for the next run
        now.removeAll(QStringLiteral("vtustnc.ba"));
        // The base names of RunLisp's load files are its own.
        const QString journal = Journal().join(QLatin1Char('\n'));
        now.erase(std::remove_if(now.begin(), now.end(), [&](const QString& f) { return journal.contains(f + QStringLiteral(".lsp")); }),
                  now.end());
        EXPECT_TRUE(now.isEmpty()) << Std(now.join(' '));
    }
    std::string JournalText() const { return Std(Journal().join('\n')); }

    QStringList leftBefore;
};

void ExpectClicked(double X, double Y)
{
    EXPECT_NEAR(X, kN, 1e-6);
    EXPECT_NEAR(Y, kE, 1e-6);
}

void InputRoutes::CheckPoint(const Route& route)
{
    Open(route, QString::fromLatin1(kClick));
    double X = 0, Y = 0, Z = 0;
    EXPECT_EQ(GetCadPoint(QStringLiteral("Wskaż punkt"), X, Y, Z), 1) << JournalText();
    ExpectClicked(X, Y);
    if (route.cadType != cadCorel && route.profile != kDesign2D.profile) {
        EXPECT_NEAR(Z, kZ, 1e-6);
    }
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    ExpectNoFilesLeft();
}

void InputRoutes::CheckRect(const Route& route)
{
    const char* const orders[] = {"point 7500000.123 5600000.456 0\npoint 7500100.123 5600050.456 0",
                                  "point 7500100.123 5600050.456 0\npoint 7500000.123 5600000.456 0"};
    for (const char* order : orders) {
        SCOPED_TRACE(order);
        Open(route, QString::fromLatin1(order));
        double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
        EXPECT_EQ(GetCadRect(QStringLiteral("Wskaż prostokąt"), X1, Y1, X2, Y2), 1) << JournalText();
        ExpectClicked(X1, Y1);
        EXPECT_NEAR(X2, kN + 50, 1e-6);
        EXPECT_NEAR(Y2, kE + 100, 1e-6);
        ExpectNoFilesLeft();
        Next();
    }
}

#define ROUTE_TESTS(name, route) \
    TEST_F(InputRoutes, Point##name) { CheckPoint(route); } \
    TEST_F(InputRoutes, Rect##name) { CheckRect(route); }

ROUTE_TESTS(Ustn7, kUstn7)
ROUTE_TESTS(Ustn7Dde, kUstn7Dde)
ROUTE_TESTS(Ustn8, kUstn8)
ROUTE_TESTS(Ustn8Dde, kUstn8Dde)
ROUTE_TESTS(Acad, kAcad)
ROUTE_TESTS(AcadDde, kAcadDde)
ROUTE_TESTS(Icad, kIcad)
ROUTE_TESTS(Turbo, kTurbo)
ROUTE_TESTS(Design, kDesign)
ROUTE_TESTS(Design2D, kDesign2D)
ROUTE_TESTS(Corel, kCorel)

// On the routes that write programs (AutoCAD's object model takes the prompt as a value), a prompt goes
// into the BASIC macro and the AutoLISP program as a string of its own: quotes,
// backslashes, line ends and ";" stay text (the click is answered), while ESC, which would cancel the
// command line, and a character outside Windows-1250 end the input before anything reaches the CAD.
TEST_F(InputRoutes, HostilePromptsStayInsideTheirStrings)
{
    const struct {
        const char* what;
        QString prompt;
        bool taken;
    } prompts[] = {
        {"quotes, backslash, CR LF, semicolon", QStringLiteral("Kliknij \"A\\B\"\r\ndalej; MACRO x"), true},
        {"ESC", QStringLiteral("Kliknij\x1b(command \"_erase\" \"_all\" \"\")"), false},
        {"outside Windows-1250", QStringLiteral("Kliknij 点"), false},
    };
    for (const Route& route : {kUstn7, kUstn8Dde, kAcadDde}) {
        for (const auto& p : prompts) {
            SCOPED_TRACE(std::string(route.name) + ", " + p.what);
            Open(route, QString::fromLatin1(kClick));
            double X = 0, Y = 0, Z = 0;
            EXPECT_EQ(GetCadPoint(p.prompt, X, Y, Z), p.taken ? 1 : 0) << JournalText();
            if (p.taken)
                ExpectClicked(X, Y);
            else
                EXPECT_TRUE(Sent().filter(QStringLiteral("Kliknij")).isEmpty()) << JournalText();
            EXPECT_TRUE(Journal().filter(QStringLiteral("_erase")).isEmpty()) << JournalText();
            EXPECT_TRUE(Journal().filter(QStringLiteral("macro x")).isEmpty()) << JournalText();
            EXPECT_FALSE(CadLink().connection.LinkOpen);
            Next();
        }
    }
}

// MicroStation shows a prompt with a blank for each line end and double quote: in the BASIC macro, in
// the prompt field the object model fills, and in the caption of the window that waits for the answer.
TEST_F(InputRoutes, MicroStationShowsAPromptsLineEndsAndQuotesAsBlanks)
{
    static QStringList captions;
    captions.clear();
    SetFileWaiter([](const QString& file, int state, const QString& info, int options, int limit, const QString&) {
        captions << info;
        return WaitForFileSilently(file, state, options, limit);
    });
    const QString prompt = QStringLiteral("Wskaż \"wielobok\"\rteraz");
    const QString shown = QStringLiteral("Wskaż  wielobok  teraz");
    const char* const rect = "point 7500000.123 5600000.456 0\npoint 7500100.123 5600050.456 0";
    const struct {
        const char* what;
        const char* script;
        std::function<int()> input;
    } inputs[] = {
        {"point", kClick, [&] { double X = 0, Y = 0, Z = 0; return GetCadPoint(prompt, X, Y, Z); }},
        {"rectangle", rect, [&] { double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0; return GetCadRect(prompt, X1, Y1, X2, Y2); }},
    };
    for (const Route& route : {kUstn7, kUstn7Dde, kUstn8, kUstn8Dde}) {
        for (const auto& input : inputs) {
            SCOPED_TRACE(std::string(route.name) + ", " + input.what);
            captions.clear();
            Open(route, QString::fromLatin1(input.script));
            EXPECT_EQ(input.input(), 1) << JournalText();
            const QStringList shownLines = Journal().filter(QStringLiteral("wielobok"));
            EXPECT_FALSE(shownLines.isEmpty()) << JournalText();
            for (const QString& line : shownLines)
                EXPECT_TRUE(line.contains(shown)) << Std(line);
            // The window waits for the macro's answer under the prompt; V8's object model takes a point itself.
            const QStringList prompts = captions.filter(QStringLiteral("wielobok"));
            if (!(route.cadType == cadUstn8 && route.automation)) {
                EXPECT_FALSE(prompts.isEmpty()) << Std(captions.join(u'\n'));
            }
            for (const QString& caption : prompts)
                EXPECT_EQ(Std(caption), Std(shown));
            Next();
        }
    }
    SetFileWaiter(nullptr);
}

// Families without an operation answer -100 and reach nothing: no link opened, nothing called.
TEST_F(InputRoutes, FamiliesWithoutAnOperationAnswerMinus100)
{
    double a = 0, b = 0, c = 0, d = 0;
    double X[8], Y[8];
    int count = 0;
    const std::function<int()> point = [&] { return GetCadPoint(QStringLiteral("p"), a, b, c); };
    const std::function<int()> rect = [&] { return GetCadRect(QStringLiteral("r"), a, b, c, d); };
    const std::function<int()> polygon = [&] { return GetCadShape(QStringLiteral("s"), X, Y, count); };
    const std::function<int()> centre = [&] { return ZoomCadCenter(5600000, 7500000, 0, QStringLiteral("z")); };
    const std::function<int()> window = [&] { return ZoomCadWindow(5600000, 7500000, 5600100, 7500150); };
    // The extents answer false for no operation.
    const std::function<int()> extents = [&] { return GetDrawingExtents(a, b, c, d) ? 1 : -100; };
    const std::function<int()> selection = [&] { return GetSelectionExtent(a, b, c, d) ? 1 : -100; };
    constexpr int32_t kR14 = cadAcadR14, kOwn = cadOwn;
    const struct {
        Route route;
        int32_t takenAs; // the platform the link is told it runs on
        const char* what;
        const std::function<int()>& call;
    } rows[] = {
        {kAcad, kR14, "AutoCAD R14 polygon", polygon},
        {kAcad, kR14, "AutoCAD R14 zoom window", window},
        {kAcad, kR14, "AutoCAD R14 drawing extents", extents},
        {kAcad, cadAcad, "AutoCAD selection extent", selection},
        {kTurbo, cadTurbo, "TurboCAD drawing extents", extents},
        {kTurbo, cadTurbo, "TurboCAD selection extent", selection},
        {kTurbo, cadTurbo, "TurboCAD zoom window", window},
        {kDesign, cadDesign, "DesignCAD polygon", polygon},
        {kDesign, cadDesign, "DesignCAD zoom window", window},
        {kCorel, cadCorel, "CorelDRAW polygon", polygon},
        {kCorel, cadCorel, "CorelDRAW zoom window", window},
        {kAcad, kOwn, "the maker's own CAD point", point},
        {kAcad, kOwn, "the maker's own CAD rectangle", rect},
        {kAcad, kOwn, "the maker's own CAD polygon", polygon},
        {kAcad, kOwn, "the maker's own CAD zoom centre", centre},
        {kAcad, kOwn, "the maker's own CAD zoom window", window},
        {kAcad, kOwn, "the maker's own CAD drawing extents", extents},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Open(row.route);
        CadLinkStateForSetup().platform.CadType = row.takenAs;
        ClearLog();
        EXPECT_EQ(row.call(), -100) << JournalText();
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(Journal().isEmpty()) << JournalText();
        EXPECT_TRUE(LogLines().filter(QStringLiteral("Podłączanie do")).isEmpty()) << Std(LogLines().join('\n'));
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        Next();
    }
}

TEST_F(InputRoutes, SquareAsPolygon)
{
    const QString square = QStringLiteral("point 7500000.123 5600000.456 0\npoint 7500010.123 5600000.456 0\n"
                                          "point 7500010.123 5600010.456 0\npoint 7500000.123 5600010.456 0\n");
    const struct {
        Route route;
        QString script;
        int count;
    } rows[] = {
        {kUstn7, square + QStringLiteral("point 7500000.123 5600000.456 0"), 5},
        {kUstn8Dde, square + QStringLiteral("point 7500000.123 5600000.456 0"), 5},
        {kUstn8, square + QStringLiteral("point 7500000.123 5600000.456 0"), 4},
        // Three clicks and Enter; the last grread takes the pointer's motion.
        {kAcad, QStringLiteral("point 7500000.123 5600000.456 0\nmotion 7500005 5600005 0\npoint 7500010.123 5600000.456 0\n"
                               "point 7500010.123 5600010.456 0\nenter\nmotion 1 1 0"), 3},
        {kIcad, QStringLiteral("point 7500000.123 5600000.456 0\npoint 7500010.123 5600000.456 0\n"
                               "point 7500010.123 5600010.456 0\nenter\nmotion 1 1 0"), 3},
        {kTurbo, QStringLiteral("element SHAPE points=7500000.123,5600000.456;7500010.123,5600000.456;7500010.123,5600010.456;"
                                "7500000.123,5600010.456 handle=2B\npick 2B"), 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.route.name);
        Open(row.route, row.script);
        double X[501] = {}, Y[501] = {};
        int count = 0;
        EXPECT_EQ(GetCadShape(QStringLiteral("Wskaż wielobok"), X, Y, count), 1) << JournalText();
        ASSERT_EQ(count, row.count);
        // In click order, the first vertex first.
        ExpectClicked(X[0], Y[0]);
        EXPECT_NEAR(X[1], kN, 1e-6);
        EXPECT_NEAR(Y[1], kE + 10, 1e-6);
        EXPECT_NEAR(X[2], kN + 10, 1e-6);
        ExpectNoFilesLeft();
        Next();
    }
}

// Two vertices make no polygon where the user clicks them; a TurboCAD graphic of two vertices is picked
// and handed back as it is.
TEST_F(InputRoutes, TwoVerticesArePolygonOnlyAsAPickedGraphic)
{
    const struct {
        Route route;
        QString script;
        int answer;
    } rows[] = {
        {kTurbo, QStringLiteral("element LINE points=7500000.123,5600000.456;7500010.123,5600000.456 handle=2C\npick 2C"), 1},
        {kIcad, QStringLiteral("point 7500000.123 5600000.456 0\npoint 7500010.123 5600000.456 0\nenter\nmotion 1 1 0"), 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.route.name);
        Open(row.route, row.script);
        double X[100] = {}, Y[100] = {};
        int count = 0;
        EXPECT_EQ(GetCadShape(QStringLiteral("Wskaż wielobok"), X, Y, count), row.answer) << JournalText();
        ASSERT_EQ(count, 2);
        ExpectClicked(X[0], Y[0]);
        EXPECT_NEAR(Y[1], kE + 10, 1e-6);
        Next();
    }
}

TEST_F(InputRoutes, ElementPicks)
{
    {
        SCOPED_TRACE("MicroStation V7: a component of a cell gives the cell's header");
        Open(kUstn7, QStringLiteral("element CELL points=7500000.123,5600000.456,12.5 block=PKT id=50\n"
                                    "component LINE points=7500000.123,5600000.456;7500001,5600001 id=51\n"
                                    "pick 51 7500000.123 5600000.456 12.5"));
        double X = 0, Y = 0;
        const QString id = PickCadElement(QStringLiteral("Wskaż element"), X, Y);
        EXPECT_FALSE(id.isEmpty()) << JournalText();
        EXPECT_EQ(id, QString::number(CadLink().pick.LastPickFilePos));
        EXPECT_TRUE(CadLink().pick.LastPickModelRef.isEmpty());
        ExpectClicked(X, Y);
        EXPECT_NEAR(CadLink().pick.LastPickZ, kZ, 1e-6);
        ExpectNoFilesLeft();
        Next();
    }
    {
        SCOPED_TRACE("MicroStation V8: an element of a reference file");
        Open(kUstn8, QStringLiteral("element LINE points=7500000.123,5600000.456,12.5;7500009,5600009 id=77 model=2\n"
                                    "pick 77 7500000.123 5600000.456 12.5"));
        double X = 0, Y = 0;
        EXPECT_EQ(PickCadElement(QStringLiteral("Wskaż element"), X, Y), QStringLiteral("77")) << JournalText();
        EXPECT_FALSE(CadLink().pick.LastPickModelRef.isEmpty());
        EXPECT_EQ(CadLink().pick.LastPickElementId, QStringLiteral("77"));
        ExpectClicked(X, Y);
        Next();
    }
    // The AutoCAD family answers the handle of the element under the click.
    for (const Route& route : {kAcad, kAcadDde, kIcad}) {
        SCOPED_TRACE(route.name);
        Open(route, QStringLiteral("element LINE points=7500000.123,5600000.456,12.5;7500009,5600009 handle=1F\n"
                                   "pick 1F 7500000.123 5600000.456 12.5"));
        double X = 0, Y = 0;
        EXPECT_EQ(PickCadElement(QStringLiteral("Wskaż element"), X, Y), QStringLiteral("1F")) << JournalText();
        EXPECT_EQ(CadLink().pick.LastPickElementId, QStringLiteral("1F"));
        EXPECT_TRUE(CadLink().pick.LastPickModelRef.isEmpty());
        ExpectClicked(X, Y);
        EXPECT_NEAR(CadLink().pick.LastPickZ, kZ, 1e-6);
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        ExpectNoFilesLeft();
        Next();
    }
}

} // namespace
