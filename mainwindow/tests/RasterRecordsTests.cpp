/*
 * Checks how raster records are filled from image files, who owns them, and when their bitmaps and
 * undo files go. Further tests drive the batch commands and the control-point table, with good
 * files and with ones that must be refused. A refused input has to leave the record, the source,
 * the table and the file on disk as they were, so these tests note the state first and compare it
 * afterwards. Dialogs are answered from a queue, which a test fills before the call that asks.
 */
#include "QtPrinting.h"
#include "calibration/WorldFile.h"
#include "cadlink/CadBackend.h"
#include "cadlink/CadLinkState.h"
#include "core/AppIniFile.h"
#include "core/Bitmap.h"
#include "core/VTimgcvt.h"
#include "mainwindow/ZevEdu.h"
#include "WindowTestSupport.h"
#include "testdata/support/ChildProcess.h"
#include "testdata/support/FlatTiff.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include "core/VtGridModel.h"
#include <gtest/gtest.h>

namespace {

class RasterRecords : public WindowTest {
protected:
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy policy{dialogs};
    // Declared last, so the scripted dialogs are in place before the window is built and stay
    // until it is destroyed.
    TZevEdu w{{}};


    // The point columns of the control-point table, row after row.
    QStringList PointCells()
    {
        QStringList cells;
        // Row 0 is the heading. Columns 2 and 3 hold the pixel, 4 and 5 the coordinates it is
        // fitted to; Cells takes the column first.
        for (int r = 1; r < w.CalPage().CpGrid().RowCount(); ++r)
            for (int c = 2; c <= 5; ++c)
                cells << w.CalPage().CpGrid().Cells(c, r);
        return cells;
    }

    QString Image(const QString& name, int width, int height)
    {
        Bitmap bitmap(width, height, 8);
        const QString path = tree.file(name);
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_EQ(SaveImageFile(bitmap, path, TIMG_FILE_INFO{}), 0);
        return path;
    }
};

TEST_F(RasterRecords, FillRasterRecordExtents)
{
    const QString path = Image(QStringLiteral("a.png"), 2000, 1000);
    struct Case {
        const char* name;
        double width, height, pixelSize;
        bool square;
        double dimx, dimy;
    };
    // Metres on the ground for one pixel: 0.0254 / 300 on paper, times the scale of 1000, is about
    // 0.0847.
    const double at300 = 1000 * 0.0254 / 300;
    // dimx is the northing extent and follows the image height, dimy the easting extent and
    // follows the width. A typed height of 100 over 1000 pixels gives 0.1 a pixel, hence 200
    // across. The picked rectangle allows 100 / 2000 = 0.05 by width and 20 / 1000 = 0.02 by
    // height; the smaller wins, so the image fits inside with square pixels, 20 by 40.
    const Case cases[] = {
        {"print_resolution_300_scale_1000", 0, 0, at300, true, 1000 * at300, 2000 * at300},
        {"height_typed", 0, 100, 0, true, 100, 200},
        {"picked_rectangle", 100, 20, 0, true, 20, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as null so that the call creates the record; the test owns it and frees it below.
        PRas ras = nullptr;
        ASSERT_TRUE(w.FillRasterRecord(5, 7, c.width, c.height, 0, 0, path, path, c.pixelSize, false, c.square, ras));
        EXPECT_EQ(ras->Width, 2000);
        EXPECT_EQ(ras->Height, 1000);
        EXPECT_NEAR(ras->dimx, c.dimx, 1e-9);
        EXPECT_NEAR(ras->dimy, c.dimy, 1e-9);
        EXPECT_EQ(ras->x, 5);
        EXPECT_EQ(ras->y, 7);
        EXPECT_EQ(ras->id, -1);
        EXPECT_EQ(ras->SavedFilePath, path);
        ASSERT_TRUE(ras->Image0);
        EXPECT_FALSE(ras->Image0->IsNull());
        FreeRas(ras);
    }
}

TEST_F(RasterRecords, AFailedLoadLeavesTheRecordAsItWas)
{
    const QString good = Image(QStringLiteral("a.png"), 40, 20);
    PRas ras = nullptr;
    ASSERT_TRUE(w.FillRasterRecord(0, 0, 0, 20, 0, 0, good, good, 0, false, true, ras));
    const QString undo = tree.write(QStringLiteral("undo.png"), "u");
    ras->uFile = undo;
    // The address is kept to show that the failed load neither replaces nor frees the record.
    const TRas* before = ras;
    const QString bad = tree.write(QStringLiteral("bad.png"), "not an image");
    // Answers the message about the bad file.
    dialogs.Queue(ui::mrOk);
    // Position and size differ from the first load as well, and the file is one that cannot be
    // decoded. The image has to be read before the old bitmap or undo copy is given up, or a
    // failure would lose both.
    EXPECT_FALSE(w.FillRasterRecord(1, 1, 0, 5, 0, 0, bad, bad, 0, false, true, ras));
    EXPECT_EQ(ras, before);
    EXPECT_EQ(ras->FilePath, good);
    EXPECT_TRUE(ras->Image0 && !ras->Image0->IsNull()) << "the bitmap stays";
    EXPECT_EQ(ras->uFile, undo);
    EXPECT_TRUE(QFile::exists(undo)) << "the undo copy stays";
    // Exactly one message in all: the good load before it showed none.
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1);
    EXPECT_TRUE(dialogs.ShownDialogs()[0].text.startsWith(QStringLiteral("Zły format")));
    FreeRas(ras);

    PRas none = nullptr;
    dialogs.Queue(ui::mrOk);
    // With no record to begin with, a failure must not leave a half-filled one behind for the
    // caller to free.
    EXPECT_FALSE(w.FillRasterRecord(0, 0, 0, 5, 0, 0, bad, bad, 0, false, true, none));
    EXPECT_EQ(none, nullptr) << "nothing is created";
}

TEST_F(RasterRecords, ARotatedGeoreferenceIsRefusedWithoutACadThatPlacesIt)
{
    const QString path = Image(QStringLiteral("r.png"), 10, 10);
    QFile world(WorldFileName(path));
    ASSERT_TRUE(world.open(QIODevice::WriteOnly));
    // The first four lines are the cosine and sine of 30 degrees at a pixel size of 1, the last
    // two the position. The nonzero second and third lines are what makes it a rotation.
    world.write("0.8660254\r\n0.5\r\n0.5\r\n-0.8660254\r\n100\r\n200\r\n");
    // Closed before the load, so that the whole text is on disk when it is read.
    world.close();
    PRas ras = nullptr;
    dialogs.Queue(ui::mrOk);
    // Size and pixel size are all 0, so the placement has to come from the world file.
    EXPECT_FALSE(w.FillRasterRecord(0, 0, 0, 0, 0, 0, path, path, 0, true, false, ras));
    EXPECT_EQ(ras, nullptr);
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1);
    // The user is told by a warning; the image itself is readable.
    EXPECT_EQ(dialogs.ShownDialogs()[0].type, ui::MsgDlgType::Warning);
}

TEST_F(RasterRecords, ARecordThatIsSourceDestinationAndListedIsFreedOnceAtClose)
{
    const QString path = Image(QStringLiteral("a.png"), 8, 8);
    PRas ras = nullptr;
    ASSERT_TRUE(w.FillRasterRecord(0, 0, 0, 8, 0, 0, path, path, 0, false, true, ras));
    ras->uFile = tree.write(QStringLiteral("undo.png"), "u");
    // From here the window holds the record in three places, and closing must free it once, not
    // once for each.
    w.RasLst().append(ras);
    w.SetSrcRas(ras);
    w.SetDstRas(ras);
    // A copy of the path, because the record is gone after the close.
    const QString undo = ras->uFile;
    w.show();
    w.close(); // the sanitizers report a second free or a leak
    EXPECT_EQ(w.SourceRaster(), nullptr);
    EXPECT_TRUE(w.RasLst().isEmpty());
    // The undo copy is deleted together with its record.
    EXPECT_FALSE(QFile::exists(undo));
}

TEST_F(RasterRecords, SetSrcRasKeepsWhatOthersHold)
{
    const QString path = Image(QStringLiteral("a.png"), 8, 8);
    // Three records of the same image, which differ only in who holds them.
    PRas listed = nullptr, destination = nullptr, other = nullptr;
    ASSERT_TRUE(w.FillRasterRecord(0, 0, 0, 8, 0, 0, path, path, 0, false, true, listed));
    ASSERT_TRUE(w.FillRasterRecord(0, 0, 0, 8, 0, 0, path, path, 0, false, true, destination));
    ASSERT_TRUE(w.FillRasterRecord(0, 0, 0, 8, 0, 0, path, path, 0, false, true, other));
    w.RasLst().append(listed);
    w.SetSrcRas(listed);
    // Replacing the source would free a record nobody else holds. This one is in the list, so the
    // record stays and only its bitmap goes.
    w.SetSrcRas(nullptr);
    EXPECT_TRUE(w.RasLst().contains(listed));
    EXPECT_EQ(listed->Image0, nullptr) << "a listed former source gives its bitmap up";

    w.SetDstRas(destination);
    w.SetSrcRas(destination);
    // The former source is still the destination, which needs its pixels, so here the bitmap stays
    // too.
    w.SetSrcRas(other);
    EXPECT_EQ(w.DestinationRaster(), destination) << "still the destination, not freed";
    EXPECT_NE(destination->Image0, nullptr);
    w.SetDstRas(nullptr);
    // Only this record is freed by the test; the listed one and the new source stay with the
    // window.
    FreeRas(destination); // a destination that is let go is its caller's to free
}

TEST_F(RasterRecords, BatchLoadPutsTheRasterAtTheOriginWithOneUnitPerPixel)
{
    const QString path = Image(QStringLiteral("a.png"), 300, 200);
    // A batch command answers with an error text, so an empty answer means success. The quotes
    // keep a path with spaces together.
    ASSERT_EQ(ExecuteBatchCommand(w.Batch(), QStringLiteral("wczytajraster \"%1\"").arg(path)), QString());
    const PRas& src = w.SourceRaster();
    ASSERT_TRUE(src);
    // With no placement given, 300 x 200 pixels become 200 units of northing and 300 of easting.
    EXPECT_EQ(src->dimx, 200);
    EXPECT_EQ(src->dimy, 300);
    // Northing 1000, easting 2000, height 100 and an open width: 100 / 200 is 0.5 a pixel, so 300
    // pixels take 150.
    ASSERT_EQ(ExecuteBatchCommand(w.Batch(), QStringLiteral("wczytajraster \"%1\" 1000 2000 100 0").arg(path)), QString());
    EXPECT_EQ(w.SourceRaster()->dimx, 100);
    EXPECT_EQ(w.SourceRaster()->dimy, 150);
    EXPECT_EQ(w.SourceRaster()->x, 1000);

    // Pixel (30, 20) from the top-left lies at northing 1000 + (200 - 20) / 2, easting 2000 + 30 / 2.
    w.CalPage().SetCurrentCpRow(1);
    // The first pair is a place on the raster and is turned back into a pixel; the second pair
    // goes into the table as it stands.
    ASSERT_EQ(ExecuteBatchCommand(w.Batch(), QStringLiteral("dodajpunktdost 1090 2015 5000 6000")), QString());
    const auto cell = [&](int c) { return w.CalPage().CpGrid().Cells(c, 1); };
    EXPECT_EQ(cell(2), QStringLiteral("30"));
    EXPECT_EQ(cell(3), QStringLiteral("20"));

    // The table to a ".kal" file and back.
    const QString kal = tree.file(QStringLiteral("p.kal"));
    ASSERT_TRUE(w.CalPage().SaveCpToFile(kal));
    // The table is emptied in between; otherwise the old cells would pass the checks even if the
    // load did nothing.
    ASSERT_EQ(ExecuteBatchCommand(w.Batch(), QStringLiteral("kasujpunktydost")), QString());
    ASSERT_EQ(ExecuteBatchCommand(w.Batch(), QStringLiteral("wczytajpunktydost \"%1\"").arg(kal)), QString());
    EXPECT_EQ(cell(3), QStringLiteral("20"));
    EXPECT_EQ(cell(4), QStringLiteral("5000"));

    // A missing ".kal" file leaves the table alone.
    EXPECT_FALSE(w.Batch().LoadCpFromFile(tree.file(QStringLiteral("missing.kal"))));
    EXPECT_EQ(cell(4), QStringLiteral("5000"));
    // A ".cav" file the reader refuses fails the batch line and leaves the table alone.
    const QString cav = tree.write(QStringLiteral("refused.cav"), "no mark\r\n1 2 3 4\r\n");
    EXPECT_FALSE(ExecuteBatchCommand(w.Batch(), QStringLiteral("wczytajpunktydost \"%1\"").arg(cav)).isEmpty());
    EXPECT_EQ(cell(4), QStringLiteral("5000"));

    // Writes the world file of the source, beside the image.
    ASSERT_EQ(ExecuteBatchCommand(w.Batch(), QStringLiteral("zapiszgeoreferencje zrodlowy")), QString());
    EXPECT_TRUE(QFile::exists(WorldFileName(path)));
}

// TIFFs whose samples are not their colours: the batch load shows them as they show, or fails the line
// and keeps the source it had.
TEST_F(RasterRecords, BatchLoadOfLabAndSignedTiffsIsRightOrAFailure)
{
    // A good source is loaded first, so that the failing row has one to keep.
    const QString plain = Image(QStringLiteral("plain.png"), 30, 20);
    ASSERT_EQ(ExecuteBatchCommand(w.Batch(), QStringLiteral("wczytajraster \"%1\"").arg(plain)), QString());
    testsupport::FlatTiff lab;
    lab.photometric = PHOTOMETRIC_CIELAB;
    // 235 of 255 is L* 92.16, a luminance of about 0.81, which is near 232 as an sRGB grey. Shown
    // as plain samples it would be 235 with two zeros, a dark red.
    lab.pixel = {235, 0, 0}; // L* 92.16
    testsupport::FlatTiff grey;
    grey.format = SAMPLEFORMAT_INT;
    grey.bits = 16;
    // Signed 16-bit samples run from -32768, so 27520 lies 60288 above the bottom; divided by 257
    // that is about 235 of 255.
    grey.pixel = {27520};
    // Copied after grey is filled in, so it takes over the signed 16-bit format.
    testsupport::FlatTiff rgb = grey;
    rgb.photometric = PHOTOMETRIC_RGB;
    rgb.pixel = {27520, 0, 0};
    struct Row {
        const char* name;
        // A reference, so the three TIFFs above must outlive the rows.
        const testsupport::FlatTiff& tiff;
        int grey; // of the loaded source; -1: the line fails
    };
    for (const Row& row : {Row{"lab", lab, 233}, Row{"signed_grey", grey, 235}, Row{"signed_rgb", rgb, -1}}) {
        SCOPED_TRACE(row.name);
        const QString path = tree.file(QLatin1String(row.name) + QStringLiteral(".tif"));
        ASSERT_TRUE(testsupport::WriteFlatTiff(path, row.tiff));
        // The path is copied, because the load may replace the source record.
        const QString before = w.SourceRaster()->FilePath;
        const QString answer = ExecuteBatchCommand(w.Batch(), QStringLiteral("wczytajraster \"%1\"").arg(path));
        ASSERT_TRUE(w.SourceRaster());
        if (row.grey < 0) {
            EXPECT_FALSE(answer.isEmpty());
            EXPECT_EQ(w.SourceRaster()->FilePath, before);
            continue;
        }
        ASSERT_EQ(answer, QString());
        EXPECT_EQ(w.SourceRaster()->FilePath, path);
        ASSERT_TRUE(w.SourceRaster()->Image0);
        const QRgb c = w.SourceRaster()->Image0->PixelColor(15, 10);
        // The tolerance of 2 leaves room for rounding in the colour conversion.
        EXPECT_NEAR(qGray(c), row.grey, 2);
    }
}

// A control-point file that gives no point leaves the table as it was: the menu says so, the batch
// line answers its failure.
TEST_F(RasterRecords, AControlPointFileWithoutPointsLeavesTheTableAndSaysSo)
{
    const QString path = Image(QStringLiteral("a.png"), 300, 200);
    ASSERT_EQ(ExecuteBatchCommand(w.Batch(), QStringLiteral("wczytajraster \"%1\"").arg(path)), QString());
    // The raster lies at the origin with one unit per pixel, so all five places fall on it: the
    // first, northing 10 and easting 20, is pixel (20, 190).
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(ExecuteBatchCommand(w.Batch(), QStringLiteral("dodajpunktdost %1 %2 %3 %4").arg(10 + i).arg(20 + i).arg(5000 + i).arg(6000 + i)),
                  QString());
    const QStringList before = PointCells();
    // Shows that the first and the last point arrived, so the later comparisons are not made
    // between empty tables.
    ASSERT_TRUE(before.contains(QStringLiteral("5000")) && before.contains(QStringLiteral("6004"))) << before.join(u' ').toStdString();
    struct Case {
        const char* name;
        const char* file;
        QByteArray text;
    };
    // The ".kal" cases are unreadable, empty, or without control points. Of the ".cav" cases, one
    // has numbers but no CADRASTER mark, the other the mark but no points.
    const Case cases[] = {
        {"garbage_kal", "garbage.kal", "\x89PNG\r\n\x1a\n garbage = [1\r\n"},
        {"empty_kal", "empty.kal", ""},
        {"kal_of_other_sections", "other.kal", "[options]\r\n2=1\r\n"},
        {"cav_without_mark", "plain.cav", "1,2 => 3,4\r\n"},
        {"cav_without_points", "nopoints.cav", "CADRASTER\r\nnothing here\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = tree.write(QLatin1String(c.file), c.text);
        // The queued text is the file name that the open dialog gives back.
        dialogs.Queue(ui::mrOk, file);
        // The dialogs add up over the cases, so each case counts from here.
        const qsizetype shown = dialogs.ShownDialogs().size();
        w.CalPage().Wczytajpunktykalibracji1Click();
        EXPECT_EQ(PointCells(), before);
        ASSERT_EQ(dialogs.ShownDialogs().size(), shown + 2); // the open dialog, then the message
        const QString message = dialogs.ShownDialogs().back().text;
        EXPECT_TRUE(message.startsWith(QStringLiteral("Nie wczytano punktów dostosowania z pliku ") + file)) << message.toStdString();
        // The batch line gets its own short answer for the same file, without the file name.
        EXPECT_EQ(ExecuteBatchCommand(w.Batch(), QStringLiteral("wczytajpunktydost \"%1\"").arg(file)),
                  QStringLiteral("Wczytanie punktów dostosowania nie powiodło się"));
        EXPECT_EQ(PointCells(), before);
    }
}

// Control-point and world files far past their bounds (sparse, so they take no disk) are refused with
// their message, within a few megabytes: the table and the world file stay as they were.
TEST_F(RasterRecords, OutsideFilesPastTheirBoundsAreRefusedAndChangeNothing)
{
    const QString path = Image(QStringLiteral("a.png"), 300, 200);
    ASSERT_EQ(ExecuteBatchCommand(w.Batch(), QStringLiteral("wczytajraster \"%1\"").arg(path)), QString());
    ASSERT_EQ(ExecuteBatchCommand(w.Batch(), QStringLiteral("dodajpunktdost 10 20 5000 6000")), QString());
    // One point is enough to notice a table that was cleared or overwritten.
    const QStringList before = PointCells();
    struct Case {
        const char* name;
        const char* file;
        QString line;
        QString answer;
        bool fromMenu;
    };
    const QString points = QStringLiteral("Wczytanie punktów dostosowania nie powiodło się");
    const Case cases[] = {
        {"kal", "huge.kal", QStringLiteral("wczytajpunktydost \"%1\""), points, true},
        {"cav", "huge.cav", QStringLiteral("wczytajpunktydost \"%1\""), points, true},
        {"world_file", "a.pgw", QStringLiteral("zapiszgeoreferencje zrodlowy"),
         QStringLiteral("Zapisanie georeferencji nie powiodło się"), false},
    };
    // 3221225472 bytes, more than a signed 32-bit integer holds, hence the long long.
    constexpr long long kSize = 3LL << 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = tree.file(QLatin1String(c.file));
        ASSERT_TRUE(testsupport::MakeSparseFile(QFile::encodeName(file).constData(), kSize));
        // Taken after the file is made, so any later write to it shows.
        const QDateTime written = QFileInfo(file).lastModified();
        const QString refusal = QStringLiteral("Nie wczytano pliku ") + file + QStringLiteral(": jest większy niż");
        const qsizetype shown = dialogs.ShownDialogs().size();
        QString answer;
        // The world-file line has no placeholder, so arg leaves it unchanged. The answer is
        // carried out by reference, because the growth is what the call returns.
        const long growthKb = testsupport::PeakGrowthKb([&] { answer = ExecuteBatchCommand(w.Batch(), c.line.arg(file)); });
        EXPECT_EQ(answer, c.answer);
        // A negative growth would slip under the upper bound, so it fails here.
        EXPECT_GE(growthKb, 0);
        // The limit is 64 MB, far above a bounded read and far below the 3 GB of the file.
        EXPECT_LT(growthKb, 64 * 1024) << "a read of the whole file takes its 3 GB";
        ASSERT_GT(dialogs.ShownDialogs().size(), shown);
        EXPECT_TRUE(dialogs.ShownDialogs().back().text.startsWith(refusal)) << dialogs.ShownDialogs().back().text.toStdString();
        // The point files can also be opened from the menu, which must refuse them with the same
        // message.
        if (c.fromMenu) {
            dialogs.Queue(ui::mrOk, file);
            w.CalPage().Wczytajpunktykalibracji1Click();
            EXPECT_TRUE(dialogs.ShownDialogs().back().text.startsWith(refusal)) << dialogs.ShownDialogs().back().text.toStdString();
        }
        EXPECT_EQ(PointCells(), before);
        EXPECT_EQ(QFileInfo(file).size(), kSize);
        // Same size and same time: the refused file was neither cut short nor rewritten.
        EXPECT_EQ(QFileInfo(file).lastModified(), written);
        QFile::remove(file);
    }
}

} // namespace
