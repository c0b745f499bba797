// The rule of each place a text lands in, over hostile texts: what comes out, or the refusal. What the
// CAD makes of the generated programs is tested beside the routes, in cadsim.
#include "cadlink/texts/CadTexts.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace cadtext;

namespace {

using Make = QString (*)(const QString&);

struct Place {
    const char* name;
    Target target;
    Make make;
};

const Place kPlaces[] = {
    {"AutoLISP string", Target::LispString, LispString},   {"command line", Target::CommandLine, CommandLineString},
    {"keyin", Target::Keyin, Keyin},                       {"BASIC string", Target::BasicString, BasicString},
    {"BASIC prompt", Target::BasicPrompt, BasicPrompt},    {"VBA request", Target::VbaRequest, VbaRequest},
    {"exchange-file line", Target::ExchangeLine, ExchangeLine}, {"DXF value", Target::DxfValue, DxfValue},
};

// What each place makes of the text, in the order of kPlaces; nullptr: refused.
struct Row {
    const char* text;
    const char* out[8];
};

const Row kRows[] = {
    {"C:\\map a.tif",
     {"\"C:\\\\map a.tif\"", "\"C:\\map a.tif\"", "C:\\map a.tif", "\"C:\\map a.tif\"", "\"C:\\map a.tif\"", "C:\\map a.tif",
      "C:\\map a.tif", "C:\\map a.tif"}},
    {"say \"hi\"",
     {"\"say \\\"hi\\\"\"", nullptr, nullptr, "\"say \"\"hi\"\"\"", "\"say  hi \"", nullptr, "say \"hi\"", "say \"hi\""}},
    {"/d/m;MACRO /d/ev;.tif",
     {"\"/d/m;MACRO /d/ev;.tif\"", "\"/d/m;MACRO /d/ev;.tif\"", nullptr, "\"/d/m;MACRO /d/ev;.tif\"", "\"/d/m;MACRO /d/ev;.tif\"",
      "/d/m;MACRO /d/ev;.tif", "/d/m;MACRO /d/ev;.tif", "/d/m;MACRO /d/ev;.tif"}},
    {"a\r\nb", {"\"a\\r\\nb\"", nullptr, nullptr, nullptr, "\"a  b\"", nullptr, nullptr, nullptr}},
    {"map\x1b(entdel (entlast))\x1b.bmp", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"tab\there", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "tab\there", nullptr}},
    {"del\x7f", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"Północ ŁÓDŹ",
     {"\"Północ ŁÓDŹ\"", "\"Północ ŁÓDŹ\"", "Północ ŁÓDŹ", "\"Północ ŁÓDŹ\"", "\"Północ ŁÓDŹ\"", "Północ ŁÓDŹ", "Północ ŁÓDŹ",
      "Północ ŁÓDŹ"}},
    {"mapa \xe2\x82\xac", // the euro sign has a Windows-1250 code
     {"\"mapa \xe2\x82\xac\"", "\"mapa \xe2\x82\xac\"", "mapa \xe2\x82\xac", "\"mapa \xe2\x82\xac\"", "\"mapa \xe2\x82\xac\"",
      "mapa \xe2\x82\xac", "mapa \xe2\x82\xac", "mapa \xe2\x82\xac"}},
    {"\xe5\x9c\xb0\xe5\x9b\xbe.tif", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"", {"\"\"", "\"\"", "", "\"\"", "\"\"", "", "", ""}},
};

TEST(CadTexts, EachPlaceEscapesOrRefuses)
{
    for (const Row& row : kRows) {
        const QString text = QString::fromUtf8(row.text);
        for (size_t i = 0; i < std::size(kPlaces); ++i) {
            const Place& place = kPlaces[i];
            SCOPED_TRACE(std::string(place.name) + ": " + row.text);
            if (row.out[i]) {
                EXPECT_TRUE(Refusal(place.target, text).isEmpty());
                EXPECT_EQ(place.make(text), QString::fromUtf8(row.out[i]));
            } else {
                EXPECT_FALSE(Sendable(place.target, text));
                EXPECT_THROW(place.make(text), TextRefused);
            }
        }
    }
}

TEST(CadTexts, NulAndLoneSurrogatesAreRefusedEverywhere)
{
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    const QString surrogate = QStringLiteral("a") + QChar(0xd800);
    for (const Place& place : kPlaces) {
        EXPECT_THROW(place.make(nul), TextRefused) << place.name;
        EXPECT_THROW(place.make(surrogate), TextRefused) << place.name;
    }
}

TEST(CadTexts, TheRefusalNamesThePlaceAndShowsTheTextOnOneLine)
{
    try {
        Keyin(QStringLiteral("a;b\x1b") + QString(10000, u'x'));
        FAIL() << "not refused";
    } catch (const TextRefused& e) {
        const QString what = QString::fromUtf8(e.what());
        EXPECT_TRUE(what.contains(QStringLiteral("keyin"))) << e.what();
        EXPECT_TRUE(what.contains(QStringLiteral("a;b\\x1b"))) << e.what();
        EXPECT_TRUE(what.contains(QStringLiteral("(10004 characters)"))) << e.what();
        EXPECT_LT(what.size(), 400);
    }
    // A long name of plain characters is no reason to refuse.
    EXPECT_EQ(Keyin(QString(10000, u'n')).size(), 10000);
}

TEST(CadTexts, SentPathsAreAbsoluteAndClean)
{
    const QString here = QDir::currentPath();
    EXPECT_EQ(SentPath(QStringLiteral("scan.png")), here + QStringLiteral("/scan.png"));
    EXPECT_EQ(SentPath(QStringLiteral("./a/../b//scan.png")), here + QStringLiteral("/b/scan.png"));
    EXPECT_EQ(SentPath(QStringLiteral("/maps/x/../scan.png")), QStringLiteral("/maps/scan.png"));
    EXPECT_EQ(SentPath(QString()), QString());
    // The CAD's own absolute forms go as they stand.
    for (const char* path : {"C:\\maps\\b c.bmp", "d:/maps/x.tif", "\\\\server\\share\\m.tif", "//server/share/m.tif"})
        EXPECT_EQ(SentPath(QString::fromUtf8(path)), QString::fromUtf8(path));
}

// What each AutoCAD prompt makes of a name: the answer typed, or nullptr when it is refused. A blank
// would answer the prompt early and a leading "(" or "!" would be AutoLISP: where the prompt takes
// quotes the name goes in them, the text prompt takes none.
TEST(CadTexts, AutoCadPromptAnswers)
{
    struct Row {
        const char* text;
        const char *file, *layer, *linetype, *textLine;
    };
    const Row rows[] = {
        {"plain", "plain", "plain", "plain", "plain"},
        {"Bloki mapy/k 1.dwg", "\"Bloki mapy/k 1.dwg\"", "\"Bloki mapy_k 1.dwg\"", "\"Bloki mapy k 1.dwg\"", "Bloki mapy/k 1.dwg"},
        {"(while(entnext)(entdel(entnext)))", "\"(while(entnext)(entdel(entnext)))\"", "\"(while(entnext)(entdel(entnext)))\"",
         "\"(while(entnext)(entdel(entnext)))\"", nullptr},
        {"!a", "\"!a\"", "\"!a\"", "\"!a\"", nullptr},
        {"x (y)", "\"x (y)\"", "\"x (y)\"", "\"x (y)\"", "x (y)"},
        {" lead", "\" lead\"", "\" lead\"", "\" lead\"", nullptr},
        {"a;b", "a;b", "a;b", "a;b", "a;b"},
        {"say \"hi\"", nullptr, "\"say _hi_\"", nullptr, "say \"hi\""},
        {"C:\\b\\k.dwg", "C:\\\\b\\\\k.dwg", "C__b_k.dwg", "C:\\b\\k.dwg", "C:\\b\\k.dwg"},
        {"Północ", "Północ", "Północ", "Północ", "Północ"},
        {"\xe5\x9c\xb0", nullptr, nullptr, nullptr, nullptr},
        {"a\rb", nullptr, nullptr, nullptr, nullptr},
        {"a\x1b", nullptr, nullptr, nullptr, nullptr},
        {"", nullptr, nullptr, nullptr, nullptr},
    };
    const Make makes[] = {AcadFileAnswer, AcadLayerAnswer, AcadLinetypeAnswer, AcadTextAnswer};
    for (const Row& row : rows) {
        const char* out[] = {row.file, row.layer, row.linetype, row.textLine};
        for (size_t i = 0; i < std::size(makes); ++i) {
            SCOPED_TRACE(testing::Message() << row.text << " at prompt " << i);
            const QString text = QString::fromUtf8(row.text);
            if (out[i])
                EXPECT_EQ(makes[i](text), QString::fromUtf8(out[i]));
            else
                EXPECT_THROW(makes[i](text), TextRefused);
        }
    }
    EXPECT_EQ(AcadLinetypeAnswer(QStringLiteral("ISO/dash")), QStringLiteral("\"ISO dash\""));
}

TEST(CadTexts, MicroStationNamesAndPrompts)
{
    EXPECT_EQ(UstnName(QStringLiteral("a;b.c")), QStringLiteral("a_b.c"));
    EXPECT_EQ(UstnLevelName(QStringLiteral("A.1;<>|?\"*,='&")), QStringLiteral("A_1___________"));
    EXPECT_EQ(UstnNameKeyin(QStringLiteral("KRZ;X")), QStringLiteral("KRZ_X"));
    EXPECT_THROW(UstnNameKeyin(QStringLiteral("K\"1")), TextRefused);
    EXPECT_THROW(UstnNameKeyin(QStringLiteral("K\r1")), TextRefused);
    const QString prompt = QStringLiteral("Wskaż \"wielobok\"\rteraz\n");
    EXPECT_EQ(UstnPrompt(prompt), QStringLiteral("Wskaż  wielobok  teraz "));
    EXPECT_EQ(BasicPrompt(prompt), QStringLiteral("\"Wskaż  wielobok  teraz \""));
}

// The whole command where it is sent: the CR of the prompts, ESC where a command begins or ends; a
// keyin holds no control character.
TEST(CadTexts, WholeCommandsCarryOnlyTheirBuildersControls)
{
    const QString esc(QChar(27));
    EXPECT_TRUE(SendableCommand(esc + QStringLiteral("_-INSERT\rk\r0,0\r") + esc, false));
    EXPECT_TRUE(SendableCommand(QStringLiteral("(command)\r_LINE 0,0 1,1\r\r"), false));
    EXPECT_FALSE(SendableCommand(QStringLiteral("_-layer\r_n\ra") + esc + QStringLiteral("(entdel (entlast))\r"), false));
    EXPECT_FALSE(SendableCommand(QStringLiteral("_LINE\n0,0"), false));
    EXPECT_FALSE(SendableCommand(QStringLiteral("_LINE") + QChar(0) + QStringLiteral("0,0"), false));
    EXPECT_TRUE(SendableCommand(QStringLiteral("lv=a;level create a"), true));
    EXPECT_FALSE(SendableCommand(QStringLiteral("lv=a\r"), true));
    EXPECT_FALSE(SendableCommand(esc + QStringLiteral("lv=a"), true));
}

} // namespace
