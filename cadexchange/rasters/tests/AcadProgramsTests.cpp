// The AutoCAD and IntelliCAD raster programs: golden texts, names and paths kept inside their string
// literals, the listing's answer read whole entries only, and the image library run by the simulated CAD.
#include "cadexchange/CadReloadRaster.h"
#include "cadexchange/rasters/AcadPrograms.h"
#include "cadexchange/rasters/AcadRasters.h"
#include "cadexchange/rasters/tests/AcadRasterRig.h"

#include "cadlink/CadLisp.h"

#include <gtest/gtest.h>

using namespace linktest;
using namespace family::acad;

namespace {

// The file is read without newline translation, so it must be stored with plain line feeds. One
// final newline is dropped, as Lines does, so that an editor's closing newline makes no
// difference.
QString Golden(const char* name)
{
    QFile f(QStringLiteral(SHEETSMITH_SOURCE_DIR "/cadexchange/rasters/tests/golden/") + QLatin1String(name));
    // A missing file fails here with its name. The test then goes on with an empty text and fails
    // its comparison as well.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    QString text = QString::fromUtf8(f.readAll());
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

std::string Lines(QString text)
{
    // The pairs go first. If lone carriage returns were replaced before them, each CR LF would
    // turn into two line feeds.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.toStdString();
}

TEST(AcadPrograms, MatchTheirGoldenFiles)
{
    EXPECT_EQ(Lines(ListingLisp(QStringLiteral("C:\\tmp\\A"), QStringLiteral("C:\\tmp\\B"))), Golden("listing.lsp").toStdString());
    EXPECT_EQ(Lines(PlacedListingLisp(QStringLiteral("C:\\tmp\\A"), QStringLiteral("C:\\tmp\\B"))),
              Golden("placed-listing.lsp").toStdString());
    EXPECT_EQ(Lines(PlacementLisp(QStringLiteral("C:\\tmp\\A"), QStringLiteral("C:\\tmp\\B"), QStringLiteral("2F"))),
              Golden("placement.lsp").toStdString());
    EXPECT_EQ(Lines(ImageLibraryLisp()), Golden("imagelib.lsp").toStdString());
    // The last argument is not zero here, while the test below passes 0, so the two calls cover
    // both cases.
    EXPECT_EQ(Lines(AttachLisp(QStringLiteral("C:\\maps\\plan.tif"), 5501000.5, 6500000.25, 366.6554, 0.25, 0.9153942)),
              Golden("attach.lsp").toStdString());
}

TEST(AcadPrograms, NamesAndPathsStayInsideTheirLiterals)
{
    // Backslashes are doubled and quotes escaped inside the literal. The angle goes in as radians
    // and comes out as degrees, so pi / 2 is written as 90.00000000. INSUNITS is stored, set to 0
    // for the command and then put back, and the order of those three steps is part of the
    // expected text.
    EXPECT_EQ(AttachLisp(QStringLiteral("C:\\maps\\a \"b\".tif"), -3000.5, 5000.25, 400, 3.141592653589793 / 2, 0),
              QStringLiteral("(setq CurrentInsUnits (getvar \"INSUNITS\")) (setvar \"INSUNITS\" 0) (command \"_-image\" \"_a\" "
                             "\"C:\\\\maps\\\\a \\\"b\\\".tif\" \"-3000.500000,5000.250000,0\" \"400.000000\" \"90.00000000\") "
                             "(setvar \"INSUNITS\" CurrentInsUnits)\r"));
    EXPECT_EQ(DetachLisp(QStringLiteral("plan a")), QStringLiteral("(command \"_-image\" \"_d\" \"plan a\")\r"));
    EXPECT_EQ(DetachCommand(QStringLiteral("plan a")), QStringLiteral("_-image _d \"plan a\"\r"));
    // Without the escape, the quote in the name would end the literal and (y would be read as
    // code. The handle in the placement check below is tried the same way.
    EXPECT_EQ(DictRemoveLisp(QStringLiteral("x\")(y")),
              QStringLiteral("(dictremove (cdar (dictsearch (namedobjdict) \"acad_image_dict\")) \"x\\\")(y\")"));
    EXPECT_TRUE(PlacementLisp(QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("2F\")(x"))
                    .contains(QStringLiteral("(handent \"2F\\\")(x\")")));
}

TEST(AcadPrograms, ListingAnswerTakesWholeEntriesOnly)
{
    // One blank line, then seven lines an entry: the handle and six numbers, which makes 15 lines
    // for two entries. Numbers may be quoted or bare, -0 is accepted, and the handle "3 0" is
    // expected to come back as 30, without its inner blank.
    const QStringList two{QString(), QStringLiteral("\"2F\" "), QStringLiteral("\"0.5\" "), QStringLiteral("\"0\" "),
                          QStringLiteral("-0"), QStringLiteral("0,5"), QStringLiteral("40"), QStringLiteral("20"),
                          QStringLiteral("\"3 0\""), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                          QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")};
    // The short tail has 12 lines: the blank one, a whole entry of seven and four of the next, so
    // one image is read and the rest is reported as dropped. Blank lines at the end are not a tail
    // and report nothing.
    const struct {
        const char* name;
        QStringList lines;
        int count;
        bool dropped;
    } rows[] = {
        {"empty", {}, 0, false},
        {"only the first line", {QString()}, 0, false},
        {"two entries", two, 2, false},
        {"a short tail", two.mid(0, 12), 1, true},
        {"blank lines after the last entry", two.mid(0, 8) + QStringList{QString(), QStringLiteral(" ")}, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QString dropped;
        const QList<ImageVectors> images = ReadImageList(row.lines, &dropped);
        ASSERT_EQ(images.size(), row.count);
        EXPECT_EQ(!dropped.isEmpty(), row.dropped) << Std(dropped);
        if (row.count > 0) {
            EXPECT_EQ(Std(images[0].handle), "2F");
            EXPECT_EQ(images[0].ux, 0.5);
            EXPECT_EQ(images[0].vy, 0.5) << "a comma is a decimal separator";
            EXPECT_EQ(images[0].w, 40);
        }
        if (row.count > 1) {
            EXPECT_EQ(Std(images[1].handle), "30");
        }
    }
    // Six lines leave five after the first, too few for the six numbers this reader needs. The
    // next check gives it the six without a handle, and the last of them is 20.
    EXPECT_FALSE(ReadImageVectors(two.mid(0, 6)));
    EXPECT_EQ(ReadImageVectors(QStringList{QString()} + two.mid(2, 6))->h, 20);
}

TEST(AcadPrograms, AnswersWithNumbersThatAreNotFiniteAreRefused)
{
    const QStringList entry{QString(), QStringLiteral("\"2F\""), QStringLiteral("0.5"), QStringLiteral("0"), QStringLiteral("0"),
                            QStringLiteral("0.5"), QStringLiteral("40"), QStringLiteral("20")};
    // 1e999 is too large for a double, so it must be refused like the written infinities, with or
    // without quotes.
    for (const char* bad : {"nan", "\"inf\"", "-inf", "1e999", "\"1E999\""}) {
        for (int at = 2; at < 8; at += 5) {
            SCOPED_TRACE(std::string(bad) + " on line " + std::to_string(at));
            QStringList lines = entry;
            lines[at] = QString::fromLatin1(bad);
            QString dropped;
            // The bad entry is followed by a good one without a second blank line. The reader must
            // skip exactly seven lines to find it.
            const QList<ImageVectors> images = ReadImageList(lines + entry.mid(1), &dropped);
            ASSERT_EQ(images.size(), 1) << "the good entry stays";
            EXPECT_EQ(images[0].w, 40);
            // The dropped text keeps the raw lines, quotes included, joined by a bar.
            EXPECT_TRUE(dropped.startsWith(QStringLiteral("\"2F\"|"))) << Std(dropped);
            EXPECT_FALSE(ReadImageVectors(QStringList{QString()} + lines.mid(2)));
        }
    }
}

TEST(AcadPrograms, PlacedListingAnswerCarriesTheCornerAndTheFile)
{
    // A placed entry has ten lines: the seven of the plain listing, two for the corner and one for
    // the file.
    auto entry = [](const QString& corner, const QString& file) {
        return QStringList{QStringLiteral("\"2F\" "), QStringLiteral("\"0.5\" "), QStringLiteral("\"0\" "), QStringLiteral("\"0\" "),
                           QStringLiteral("\"0.5\" "), QStringLiteral("\"40\" "), QStringLiteral("\"20\" "), corner,
                           QStringLiteral("\"-7458.5\" "), file};
    };
    const QString corner = QStringLiteral("\"5601234.125\" ");
    // The file must be one closed AutoLISP string, or nil, which keeps the entry with an empty
    // file. In the escapes row \101 is octal for 65, the letter A, and \e is the ESC character. In
    // the row with the escaped closing quote, the last quote belongs to the text, so the string
    // never ends.
    const struct {
        const char* name;
        QStringList entry;
        const char* file; // nullptr: the entry is dropped
    } rows[] = {
        {"a Windows path", entry(corner, QStringLiteral("\"C:\\\\maps\\\\plan a.tif\" ")), "C:\\maps\\plan a.tif"},
        {"escapes", entry(corner, QStringLiteral("\"a\\\"b\\tc\\101\\nd\\e\"")), "a\"b\tcA\nd\x1b"},
        {"a letter outside ASCII", entry(corner, QStringLiteral("\"C:/mapy/łąka.tif\"")), "C:/mapy/łąka.tif"},
        {"no definition", entry(corner, QStringLiteral("nil")), ""},
        {"an unquoted file", entry(corner, QStringLiteral("C:/a.tif")), nullptr},
        {"an escaped closing quote", entry(corner, QStringLiteral("\"C:\\\\a\\\"")), nullptr},
        {"a quote inside", entry(corner, QStringLiteral("\"a\"b\"")), nullptr},
        {"a corner that is no number", entry(QStringLiteral("\"x\""), QStringLiteral("\"a.tif\"")), nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QString dropped;
        // The third argument asks for placed entries; without it the reader would count seven
        // lines to an entry.
        const QList<ImageVectors> images = ReadImageList(QStringList{QString()} + row.entry, &dropped, true);
        if (!row.file) {
            EXPECT_TRUE(images.isEmpty());
            // The handle line here ends in a blank, which stays in the dropped text before the
            // bar.
            EXPECT_TRUE(dropped.startsWith(QStringLiteral("\"2F\" |"))) << Std(dropped);
            continue;
        }
        ASSERT_EQ(images.size(), 1) << Std(dropped);
        EXPECT_TRUE(images[0].placed);
        EXPECT_EQ(images[0].x0, 5601234.125);
        EXPECT_EQ(images[0].y0, -7458.5);
        EXPECT_EQ(images[0].h, 20);
        EXPECT_EQ(Std(images[0].file), row.file);
    }
    // The automation listing's seven-line entries are a short tail to this reader.
    QString dropped;
    // Seven lines are fewer than the ten of a placed entry, so nothing is read and the remainder
    // is reported.
    EXPECT_TRUE(ReadImageList(QStringList{QString()} + entry(corner, QStringLiteral("nil")).mid(0, 7), &dropped, true).isEmpty());
    EXPECT_FALSE(dropped.isEmpty());
}

class ImageLibrary : public AcadRasterRig {};

TEST_F(ImageLibrary, DetachesAndReloadsImagesByPatternInTheCad)
{
    ConnectRoute("bricscad", cadAcad, true, {}, [](cadsim::Profile& p) { p.imgLoadStat = false; });
    cadsim::Raster a, b;
    a.path = Bitmap(QStringLiteral("maps/plan a.bmp")), a.width = a.height = 10;
    b.path = Bitmap(QStringLiteral("maps/other.bmp")), b.width = b.height = 10;
    sim->state().drawing.AttachRaster(a);
    sim->state().drawing.AttachRaster(b);
    // The load is called twice, on the port itself and through the service, to check both forms of
    // the answer. It stays ahead of the RunLisp calls that use the image functions.
    ASSERT_EQ(family::acad::Rasters().LoadImgDetach(), CadAnswer::Done);
    EXPECT_EQ(CadLoadImgDetach(), crDone) << "the service answers the code";
    // strcase turns the pattern into PLAN A while the image is called plan a, so the match has to
    // ignore case.
    ASSERT_EQ(hookplane::RunLisp(QStringLiteral("(imgloadstat (strcase \"plan a\") 0)\r")), 1);
    EXPECT_TRUE(Contains(Journal(), "lisp imgloadstat plan a 0")) << Std(Journal().join(u'\n'));
    EXPECT_FALSE(Contains(Journal(), "imgloadstat other"));
    // The wildcard takes plan a and leaves other in place. The detach must also free the file and
    // remove the image's entry from the dictionary, which the checks below cover.
    ASSERT_EQ(hookplane::RunLisp(QStringLiteral("(imgdetach \"PLAN*\")\r")), 1);
    ASSERT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(Std(Drawn()[0].path), Std(b.path));
    EXPECT_FALSE(os::IsFileLocked(a.path));
    EXPECT_TRUE(Contains(Journal(), "lisp dictremove ACAD_IMAGE_DICT plan a"));
}

} // namespace
