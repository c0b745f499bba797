// The raster requests and answers of the CAD-side macros: each writer's lines and each reader's result
// in one table, then the bytes a request file holds.
#include "cadexchange/RasterExchangeFiles.h"

#include "platform/os/DebugLog.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using exchange::RasterDescription;

// A reader's result as lines, so that readers and writers share one table.
QStringList Described(const QList<RasterDescription>& list)
{
    // Each description adds six lines, which is why the table's rows can pick the second raster's
    // path with mid(6, 1).
    QStringList lines;
    for (const RasterDescription& d : list)
        lines << exchange::DescriptionLines(d);
    return lines;
}

QString AnswerText(const std::optional<QStringList>& marker)
{
    const exchange::AttachAnswer a = exchange::ReadAttachAnswer(marker);
    // The answer's kind is the index into this array, so the order here has to follow the
    // enumeration's values.
    static const char* const kinds[] = {"attached", "already attached", "failed", "no answer"};
    // Only a failure carries text after a colon; "failed:" with nothing behind it is a failure
    // without a message.
    return QString::fromLatin1(kinds[a.kind]) + (a.kind == exchange::AttachAnswer::Failed ? u':' + a.text : QString());
}

// Two listed rasters: the second written by a macro with a comma and without trailing zeros.
const QStringList kFirst = {"C:\\maps\\a.tif", "-5123.5", "120.25", "100", "200", "0", "seventh"};
// The comma in "7,5" has to read as a decimal point, giving 7.500000, and 1.5707963268 comes back
// with eight decimals as 1.57079633.
const QStringList kSecond = {"C:\\maps\\b c.tif", "7,5", "-8", "50,125", "60", "1.5707963268", "second seventh"};

TEST(RasterExchangeFiles, WritersAndReaders)
{
    testsupport::TempTree tree;
    // This raster really exists on disk; the pick rows at the end of the table depend on it.
    const QString picked = tree.write("folder/scan.tif", "x");
    const RasterDescription placed{"/maps/ark 1.tif", -5123.4, 120.25, 100, 200, 0};
    RasterDescription rotated = placed;
    // A quarter turn: 1.57079633 where the request is in radians, 90.00000000 where it is in
    // degrees.
    rotated.Rotation = 3.141592653589793 / 2;
    RasterDescription negativeZero = placed;
    // Plain formatting would write this value with a minus sign, and the row that uses it expects
    // none.
    negativeZero.Rotation = -0.0;
    struct Row {
        const char* name;
        // A function and not a finished value, so that the call runs in the loop below, under the
        // row's name. The lambdas hold references to this test's locals and must not outlive it.
        std::function<QStringList()> got;
        QStringList want;
    };
    const Row rows[] = {
        {"a list of fourteen lines holds two rasters, lines 7 and 14 skipped", [] { return Described(exchange::ReadRasterList(kFirst + kSecond)); },
         {"C:\\maps\\a.tif", "-5123.500000", "120.250000", "100.000000", "200.000000", "0.00000000",
          "C:\\maps\\b c.tif", "7.500000", "-8.000000", "50.125000", "60.000000", "1.57079633"}},
        {"the last raster's seventh line may be missing", [] { return Described(exchange::ReadRasterList(kFirst + kSecond.mid(0, 6))).mid(6, 1); },
         {"C:\\maps\\b c.tif"}},
        {"a truncated list keeps whole descriptions only and names the rest",
         [] {
             // The second raster has four of its six needed lines, without height and rotation, so
             // it is left out and its lines come back joined with bars. Only the first path of the
             // result is kept, and the dropped text is added behind it.
             QString dropped;
             return Described(exchange::ReadRasterList(kFirst + kSecond.mid(0, 4), &dropped)).mid(0, 1) << dropped;
         },
         {"C:\\maps\\a.tif", "C:\\maps\\b c.tif|7,5|-8|50,125"}},
        {"an empty list", [] { return Described(exchange::ReadRasterList({})); }, {}},
        {"MicroStation attach: the path as it stands, negative easting F6, zero rotation F8",
         [&] { return exchange::UstnAttachRequest(placed); },
         {"/maps/ark 1.tif", "-5123.400000", "120.250000", "100.000000", "200.000000", "0.00000000"}},
        {"a rotation of minus zero is a zero", [&] { return exchange::UstnAttachRequest(negativeZero).mid(5); }, {"0.00000000"}},
        {"MicroStation detach: the path in double quotes", [&] { return exchange::UstnDetachRequest(placed).mid(0, 2); },
         {"\"/maps/ark 1.tif\"", "-5123.400000"}},
        {"MicroStation placement request: the list position", [] { return exchange::PlacementRequest(3); }, {"3"}},
        {"AutoCAD attach in radians, then the base name quoted", [&] { return exchange::AcadAttachRequest(rotated, false); },
         {"AttachRaster", "/maps/ark 1.tif", "-5123.400000", "120.250000", "100.000000", "200.000000", "1.57079633", "\"ark 1\""}},
        {"IntelliCAD 222 attach: the rotation in degrees", [&] { return exchange::AcadAttachRequest(rotated, true).mid(6, 1); },
         {"90.00000000"}},
        {"AutoCAD detach: the saved path as it stands", [] { return exchange::AcadDetachRequest("C:\\dwg\\a b.tif"); },
         {"DetachRaster", "C:\\dwg\\a b.tif"}},
        {"attach answer \"_\"", [] { return QStringList{AnswerText(QStringList{"_"})}; }, {"attached"}},
        {"attach answer \"x1\"", [] { return QStringList{AnswerText(QStringList{"x1"})}; }, {"already attached"}},
        {"attach answer \"_1\"", [] { return QStringList{AnswerText(QStringList{"_1", "more"})}; }, {"already attached"}},
        {"attach answer: a character outside the BMP, then \"1\"", [] { return QStringList{AnswerText(QStringList{"\U0001F600" "1"})}; },
         {"already attached"}},
        {"attach answer \"xtext\"", [] { return QStringList{AnswerText(QStringList{"xBrak pliku"})}; }, {"failed:Brak pliku"}},
        {"attach answer: an empty first line", [] { return QStringList{AnswerText(QStringList{""})}; }, {"failed:"}},
        {"attach answer: an empty marker", [] { return QStringList{AnswerText(QStringList{})}; }, {"failed:"}},
        {"attach answer: no marker", [] { return QStringList{AnswerText(std::nullopt)}; }, {"no answer"}},
        {"pick request", [] { return exchange::GetRasterUserRequest("/tmp/a.tmp"); },
         {"GetRasterUser", "/tmp/a.tmp", "Wskazywanie rastra do kalibracji", "Wskaż raster, który chcesz skalibrować",
          "Nie wskazano żadnego rastra. Czy chcesz spróbować ponownie?"}},
        {"pick answer \"_none\"", [] { return QStringList{exchange::ReadRasterPick({"_none"}) ? "picked" : "none"}; }, {"none"}},
        {"pick answer: a short description", [] { return QStringList{exchange::ReadRasterPick(kFirst.mid(0, 5)) ? "picked" : "none"}; },
         {"none"}},
        {"pick answer: the file in the folder of line 7 when line 1's is missing",
         [&] {
             return exchange::DescriptionLines(*exchange::ReadRasterPick(
                 {"D:\\old\\scan.tif", "1", "2", "3", "4", "0", tree.file("folder/drawing.dwg")}));
         },
         {picked, "1.000000", "2.000000", "3.000000", "4.000000", "0.00000000"}},
        {"pick answer: an existing file of line 1 stands", [&] { return QStringList{exchange::ReadRasterPick({picked, "1", "2", "3", "4", "0", "/x/y"})->FilePath}; },
         {picked}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.got(), row.want);
    }
}

// A number the CAD wrote as "nan", an infinity or an overflow never reaches a placement: the
// description holding it is refused, and a list keeps its other rasters.
TEST(RasterExchangeFiles, ReadersRefuseNumbersThatAreNotFinite)
{
    // Each entry puts the bad text into a different field of its reader's input and answers true
    // when the description was refused.
    const struct {
        const char* reader;
        std::function<bool(const QString& bad)> refused;
    } readers[] = {
        {"list", [](const QString& bad) {
             QStringList first = kFirst;
             // Index 3 is the width. The text in "dropped" then starts with the path, the two
             // coordinates and the bad value, as they were read.
             first[3] = bad;
             QString dropped;
             const QStringList got = Described(exchange::ReadRasterList(first + kSecond, &dropped));
             // Six lines that begin with the second raster's path mean that the first one is gone
             // and the second one survived.
             return got.size() == 6 && got[0] == kSecond[0] && dropped.startsWith(QStringLiteral("C:\\maps\\a.tif|-5123.5|120.25|") + bad);
         }},
        {"placement", [](const QString& bad) {
             QStringList lines = kFirst;
             // Index 5 is the rotation, the last number of a description.
             lines[5] = bad;
             return !exchange::ReadDescription(lines, 0);
         }},
        {"pick", [](const QString& bad) { return !exchange::ReadRasterPick({"/maps/a.tif", bad, "2", "3", "4", "0"}); }},
    };
    // The text 1e999 is written like a number but exceeds the range of a double, about 1.8e308.
    // The last two texts contain quote characters, so taking the quotes off must not let an
    // infinity or an empty number through.
    for (const auto& r : readers)
        for (const char* bad : {"nan", "inf", "-inf", "1e999", "NaN", "\"inf\"", "\"\""}) {
            SCOPED_TRACE(std::string(r.reader) + ": " + bad);
            EXPECT_TRUE(r.refused(QString::fromLatin1(bad)));
        }
}

TEST(RasterExchangeFiles, ATruncatedListIsLogged)
{
    testsupport::TempTree tree;
    const QString log = tree.file("debug.log");
    SetDebugLogTarget(true, log);
    // No pointer for the dropped text is passed, so the log is where the loss shows. The second
    // raster has two lines, which appear joined with a bar.
    exchange::ReadRasterList(kFirst + kSecond.mid(0, 2));
    // Switched off before the file is read, and so that later logging does not go to this test's
    // file.
    SetDebugLogTarget(false, QString());
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("C:\\maps\\b c.tif|7,5")));
}

// Requests are Windows-1250 with CR LF, the form the macros read; a character the code page lacks is
// refused with the old file left as it was. Answers are read in either UTF-8 or Windows-1250.
TEST(RasterExchangeFiles, RequestsInWindows1250AnswersInEither)
{
    testsupport::TempTree tree;
    const QString file = tree.write("Hookplane_in.tmp", "old");
    exchange::WriteLines(file, {QStringLiteral("AttachRaster"), QStringLiteral("C:\\mapy\\Łódź ścieżka.tif")});
    // Ł, ó, ź, ś and ż are the bytes A3, F3, 9F, 9C and BF. The literal is broken before "d" and
    // "cie" because d and c are hex digits and would be taken into the escape before them.
    const QByteArray written("AttachRaster\r\nC:\\mapy\\\xA3\xF3" "d\x9F \x9C" "cie\xBF" "ka.tif\r\n");
    EXPECT_EQ(tree.read("Hookplane_in.tmp"), written);
    for (const char* outside : {"C:\\карта.tif", "C:\\地図.tif", "C:\\a\U0001F600.tif"}) {
        SCOPED_TRACE(outside);
        EXPECT_THROW(exchange::WriteLines(file, {QStringLiteral("AttachRaster"), QString::fromUtf8(outside)}), std::runtime_error);
        // The file still holds the request written before, so a refused one neither empties nor
        // shortens it.
        EXPECT_EQ(tree.read("Hookplane_in.tmp"), written);
    }
    // The closing line break adds no empty line to the result.
    EXPECT_EQ(exchange::ReadLines(tree.write("utf8.tmp", "_\r\nZa\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\r\n")),
              (QStringList{"_", "Zażółć"}));
    // The same word in single bytes, which are not valid UTF-8; that is what tells the two
    // encodings apart.
    EXPECT_EQ(exchange::ReadLines(tree.write("cp1250.tmp", "_\r\nZa\xBF\xF3\xB3\xE6\r\n")), (QStringList{"_", "Zażółć"}));
    // A missing file is no value and not an empty list: the attach answer reads the first as "no
    // answer" and the second as a failure.
    EXPECT_EQ(exchange::ReadLines(tree.file("missing.tmp")), std::nullopt);
}

} // namespace
