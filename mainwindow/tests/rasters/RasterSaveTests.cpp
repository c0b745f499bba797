// Saving a raster in another format (MicroStation's format dialog and save, or the image converter),
// writing georeferences beside the selected rasters, and the exports of the source menu, with
// cross-checks by gdalinfo and listgeo.
#include "mainwindow/tests/rasters/RasterTestSupport.h"
#include "testdata/fakecad/CadLinkSetup.h"

#include "cadexchange/RasterExchangeFiles.h"
#include "cadlink/CadLink.h"
#include "calibration/GeoTiff.h"
#include "calibration/tests/ToolRun.h"
#include "core/MyUtls.h"
#include "mainwindow/rasters/ImgFrmtDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Covers three ways of writing a raster or its position to disk: saving in another format through
// the CAD, writing georeferences for the selected list rows, and exporting the source. The save
// tests start from one raster already drawn in a fake MicroStation and run through either the
// macro or automation, as a setting decides. Dialog answers are queued in the order the dialogs
// open, and results are checked in the files, the fake's records and the message texts. Where
// gdalinfo or listgeo is installed, written positions are also read back by them.
QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

void Choose(QComboBox* box, const QString& item)
{
    // Setting the index from code does not emit activated, which Qt keeps for the user's own
    // choice, so the signal is sent by hand to let the dialog refill its dependent boxes.
    box->setCurrentIndex(box->findText(item));
    emit box->activated(box->currentIndex());
}

// gdalinfo's upper-left and lower-right corners: easting, northing.
std::array<double, 4> GdalCorners(const QString& path)
{
    // Output that is not JSON ends up as four zeros rather than an error, and the comparison with
    // a raster placed far from the origin then fails.
    const QJsonObject c = QJsonDocument::fromJson(RunTool("gdalinfo", {"-json", path})).object()["cornerCoordinates"].toObject();
    const QJsonArray ul = c["upperLeft"].toArray(), lr = c["lowerRight"].toArray();
    return {ul[0].toDouble(), ul[1].toDouble(), lr[0].toDouble(), lr[1].toDouble()};
}

// TRas keeps the northing of the lower edge in x and the easting of the left edge in y, with dimx
// as height and dimy as width. For x 5500100, y 7400200, dimx 30 and dimy 40 the corners are
// 7400200, 5500130 and 7400240, 5500100.
void ExpectCornersOf(const TRas& r, const std::array<double, 4>& corners)
{
    EXPECT_NEAR(corners[0], r.y, 1e-6);
    EXPECT_NEAR(corners[1], r.x + r.dimx, 1e-6);
    EXPECT_NEAR(corners[2], r.y + r.dimy, 1e-6);
    EXPECT_NEAR(corners[3], r.x, 1e-6);
}

class RasterSave : public RasterWindowTest {
protected:
    // Full path of the drawn raster, set by StartUstn and compared with the source the fake CAD
    // was told to save.
    QString source;

    // MicroStation V8 with one listed raster (and its world file), selected.
    TZevEdu& StartUstn(bool automation)
    {
        // Start() is not used because the raster has to be in the drawing before the window is
        // built, so that FormShow already lists it.
        fake = &FakeCad::Install(cadUstn8);
        source = Image(QStringLiteral("a.tif"), 40, 30, true, 100, 200);
        Draw(source, 100, 200);
        w = std::make_unique<TZevEdu>(QStringList{});
        w->FormShow();
        // Decides whether the formats and the save go through automation or through the VBA macro.
        CadLinkSetup().settings.useaxauto = automation;
        EXPECT_EQ(RasterListCaptions(*w), QStringList{"a.tif"});
        Select({0});
        return *w;
    }
    void QueueFormats(std::function<void(TImageFrmtDlg&)> act, int result)
    {
        ui::ScriptedPolicy::Answer a;
        a.result = result;
        // The action is captured by value, since it runs only when the dialog opens, long after
        // QueueFormats has returned.
        a.act = [act](QDialog* form) {
            auto* d = qobject_cast<TImageFrmtDlg*>(form);
            // A failed ASSERT leaves only this lambda, which is enough to keep the action from
            // running on a form of another type.
            ASSERT_NE(d, nullptr);
            act(*d);
        };
        dialogs.Queue(a);
    }
    int ListMacroRuns() const { return CallCount(QStringLiteral("RunVbaMacro: ReraviVaze.GenerateExportFormatsList")); }
};

TEST_F(RasterSave, FormatDialogListsTheCadsFormatsAndAsksOncePerRun)
{
    TZevEdu& z = StartUstn(false);
    QueueFormats([](TImageFrmtDlg& d) {
        EXPECT_EQ(Items(d.CoBoFrmt), (QStringList{"TIFF", "JPEG"}));
        EXPECT_EQ(d.CoBoFrmt->currentText(), u"TIFF");
        EXPECT_EQ(Items(d.CoBoClr), (QStringList{"Monochrome", "RGB"}));
        EXPECT_EQ(Items(d.CoBoCmpr), (QStringList{"CCITT4", "None"}));
        EXPECT_EQ(d.FrmtFltr, u"TIFF (*.tif)|*.tif");
        // The boxes depend on each other from format to colour mode to compression. A new colour
        // mode refills only the compressions, while a new format refills both.
        Choose(d.CoBoClr, QStringLiteral("RGB"));
        EXPECT_EQ(Items(d.CoBoCmpr), QStringList{"LZW"});
        Choose(d.CoBoFrmt, QStringLiteral("JPEG"));
        EXPECT_EQ(Items(d.CoBoClr), QStringList{"Greyscale"});
        EXPECT_EQ(Items(d.CoBoCmpr), QStringList{"JPEG"});
        EXPECT_EQ(d.FrmtFltr, u"JPEG (*.jpg)|*.jpg");
    }, ui::mrCancel);
    z.Rasters().ToolButton4Click();
    dialogs.Queue(ui::mrCancel);
    z.Rasters().ToolButton4Click();
    EXPECT_EQ(Forms(), (QStringList{"ImageFrmtDlg", "ImageFrmtDlg"}));
    // The dialog was opened twice, but the macro ran once: the list from the first run is reused
    // even though that dialog was cancelled.
    EXPECT_EQ(ListMacroRuns(), 1);
    EXPECT_EQ(fake->Connects, fake->Disconnects);
    const QString list = exchange::Path(exchange::ExportFormats);
    EXPECT_TRUE(QFileInfo::exists(list));
    // The list file lives as long as the window, so destroying the window is what removes it.
    w.reset();
    EXPECT_FALSE(QFileInfo::exists(list)) << "the dialog deletes its list";
}

TEST_F(RasterSave, FormatWithoutColourModesOffersNoCompression)
{
    TZevEdu& z = StartUstn(true);
    // The empty last member means no colour modes. The format is added before the first click
    // because the formats are read then.
    fake->ExportFormats.append(CadRasterFormat{QStringLiteral("BMP"), 9, QStringLiteral("bmp"), QStringLiteral("Bitmap"), {}});
    QueueFormats([](TImageFrmtDlg& d) {
        EXPECT_EQ(Items(d.CoBoFrmt), (QStringList{"TIFF", "JPEG", "BMP"}));
        Choose(d.CoBoFrmt, QStringLiteral("BMP"));
        EXPECT_EQ(d.CoBoClr->count(), 0);
        EXPECT_EQ(d.CoBoCmpr->count(), 0);
        EXPECT_EQ(d.FrmtFltr, u"BMP (*.bmp)|*.bmp");
    }, ui::mrCancel);
    z.Rasters().ToolButton4Click();
    EXPECT_EQ(CallCount(QStringLiteral("ExportRasterFormats")), 1);
    EXPECT_EQ(ListMacroRuns(), 0);
}

TEST_F(RasterSave, MissingFormatListWarnsWithoutADialogAndIsAskedForAgain)
{
    TZevEdu& z = StartUstn(false);
    fake->WritesNoFormatList = true;
    z.Rasters().ToolButton4Click();
    z.Rasters().ToolButton4Click();
    EXPECT_TRUE(Forms().isEmpty());
    EXPECT_EQ(Texts(), (QStringList{"Nie udało się dokonać konwersji pliku", "Nie udało się dokonać konwersji pliku"}));
    // A failed request is not remembered, so the second click runs the macro again instead of
    // reusing an empty list.
    EXPECT_EQ(ListMacroRuns(), 2);
    EXPECT_EQ(fake->Connects, fake->Disconnects);
}

TEST_F(RasterSave, SaveAsThroughTheMacroAndThroughAutomation)
{
    for (const bool automation : {false, true}) {
        SCOPED_TRACE(automation ? "automation" : "macro");
        TZevEdu& z = StartUstn(automation);
        QDir().mkpath(tree.file(QStringLiteral("out")));
        QueueFormats([](TImageFrmtDlg& d) { d.ChBSaveGeoRef->setChecked(true); }, ui::mrOk);
        // The second answer is for the save dialog, which opens after the format dialog. The
        // extension typed here is replaced by the chosen format's, so b.xyz is saved as b.tif.
        dialogs.Queue(ui::mrOk, tree.file(QStringLiteral("out/b.xyz")));
        z.Rasters().ToolButton4Click();
        const QString target = tree.file(QStringLiteral("out/b.tif"));
        EXPECT_TRUE(QFileInfo(target).isFile());
        EXPECT_TRUE(QFileInfo(WorldFileName(target)).isFile());
        ASSERT_EQ(fake->SavedAs.size(), 1);
        EXPECT_EQ(fake->SavedAs[0].Source, source);
        EXPECT_EQ(fake->SavedAs[0].Target, target);
        EXPECT_EQ(fake->SavedAs[0].Format, u"TIFF");
        // Palette and compression are the first entries of their boxes, as the queued action
        // changes nothing but the georeference option.
        EXPECT_EQ(fake->SavedAs[0].Palette, u"Monochrome");
        EXPECT_EQ(fake->SavedAs[0].Compression, u"CCITT4");
        EXPECT_TRUE(fake->SavedAs[0].SaveGeoref);
        EXPECT_FALSE(Texts().contains(QStringLiteral("Nie udało się dokonać konwersji pliku")));
        if (!automation) {
            EXPECT_FALSE(QFileInfo::exists(exchange::Path(exchange::SheetsmithOut)));
        }
        EXPECT_EQ(fake->Connects, fake->Disconnects);
        w.reset();
        // Both passes use the same target, so the files are removed to keep the automation pass
        // from succeeding on what the macro pass wrote.
        QFile::remove(target);
        QFile::remove(WorldFileName(target));
    }
}

TEST_F(RasterSave, SaveAsRefusesItsSourceAndKeepsAnOldTargetWhenNothingComes)
{
    struct Case {
        const char* name;
        bool automation;
        const char* target; // below the tree
        bool fails;
    };
    // The a.jpg row is refused because the TIFF extension replaces the typed one and the target
    // becomes a.tif, the source itself. The first three rows are refused without the fake failing;
    // in the last two the CAD is asked but writes nothing.
    const Case cases[] = {
        {"target_is_the_source", false, "a.tif", false},
        {"target_is_the_source_by_another_extension", true, "a.jpg", false},
        {"quote_in_the_target", false, "q\"b.tif", false},
        {"macro_writes_nothing", false, "old.tif", true},
        {"automation_writes_nothing", true, "old.tif", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZevEdu& z = StartUstn(c.automation);
        const QByteArray sourceBytes = tree.read(QStringLiteral("a.tif"));
        // The old target and its world file are written anew for each case, with contents that
        // cannot be mistaken for a saved raster.
        tree.write(QStringLiteral("old.tif"), "OLD");
        tree.write(QStringLiteral("old.tfw"), "OLDW");
        fake->SaveRasterAsFails = c.fails;
        // Asking for the georeference puts the old world file at stake as well as the old raster.
        QueueFormats([](TImageFrmtDlg& d) { d.ChBSaveGeoRef->setChecked(true); }, ui::mrOk);
        dialogs.Queue(ui::mrOk, tree.file(QString::fromUtf8(c.target)));
        z.Rasters().ToolButton4Click();
        EXPECT_EQ(Texts().last(), u"Nie udało się dokonać konwersji pliku");
        EXPECT_EQ(tree.read(QStringLiteral("a.tif")), sourceBytes);
        EXPECT_EQ(tree.read(QStringLiteral("old.tif")), "OLD");
        EXPECT_EQ(tree.read(QStringLiteral("old.tfw")), "OLDW");
        // Exactly old.tif and old.tfw may match, so a backup copy left under a similar name would
        // be counted too.
        EXPECT_EQ(QDir(tree.path()).entryList({QStringLiteral("old*")}, QDir::Files).size(), 2) << "nothing left aside";
        EXPECT_EQ(fake->SavedAs.size(), 0);
        EXPECT_EQ(fake->Connects, fake->Disconnects);
        w.reset();
    }
}

// --- georeferences of the selected rasters ---

TEST_F(RasterSave, SaveGeorefsRunsEveryAskedWriterAndNamesTheFailedRasters)
{
    Start();
    const QString rotated = Image(QStringLiteral("a.bmp"));
    const QString plain = Image(QStringLiteral("b.tif"));
    Draw(rotated, 5500000, 7400000);
    // The rotation is what sets the two rasters apart: the TAF writer has to refuse this one and
    // accept the other.
    fake->Rasters.back().Rotation = 0.3;
    Draw(plain, 5500100, 7400100);
    TZevEdu& z = *w;
    // The rasters were drawn after the window started, so the list has to be refreshed before they
    // can be selected.
    z.UpdateRasterList();
    ASSERT_EQ(RasterListCaptions(z), (QStringList{"a.bmp", "b.tif"}));

    // Nothing selected: nothing written, nothing said.
    List()->clearSelection();
    z.Rasters().SaveGeorefs(0);
    EXPECT_TRUE(dialogs.ShownDialogs().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(tree.file(QStringLiteral("b.dxf"))));
    EXPECT_FALSE(QFileInfo::exists(tree.file(QStringLiteral("b.tfw"))));

    Select({0, 1});
    // GeoTIFF tags need both external tools. Without them mode 3 fails for both rasters, with them
    // only for the BMP, and the expected text is chosen accordingly.
    const bool geotiffTools = !testsupport::FindTool(QStringLiteral("geotifcp")).isEmpty() &&
                              !testsupport::FindTool(QStringLiteral("listgeo")).isEmpty();
    const QString both = QStringLiteral("b.tif\ra.bmp"); // walked from the last item to the first
    struct Step {
        uint8_t mode;
        QString failed;
    };
    // The order matters, because the steps share one folder. Mode 2 succeeds first and fails when
    // repeated, since an existing DXF file is not overwritten.
    const Step steps[] = {
        {1, {}},
        {2, {}},
        {2, both}, // the DXF files exist now
        {3, geotiffTools ? QStringLiteral("a.bmp") : both},
        {4, QStringLiteral("a.bmp")}, // no TAF file for a rotated raster
        {0, both},
        {5, both},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.mode);
        const int shown = int(dialogs.ShownDialogs().size());
        z.Rasters().SaveGeorefs(s.mode);
        const QStringList texts = Texts().mid(shown);
        if (s.failed.isEmpty()) {
            EXPECT_TRUE(texts.isEmpty()) << texts.join(u'|').toStdString();
        } else {
            // Both failures arrive in a single message, with the names separated by a carriage
            // return.
            EXPECT_EQ(texts, QStringList{"Nie udało się zapisać georeferencji dla następujących rastrów:\r" + s.failed});
        }
    }
    EXPECT_TRUE(QFileInfo::exists(tree.file(QStringLiteral("a.bpw"))));
    EXPECT_TRUE(QFileInfo::exists(tree.file(QStringLiteral("b.tfw"))));
    EXPECT_TRUE(QFileInfo::exists(tree.file(QStringLiteral("a.dxf"))));
}

TEST_F(RasterSave, DxfThatCannotBeWrittenLeavesNoFileBehind)
{
    TZevEdu& z = Start();
    Draw(Image(QStringLiteral("карта.tif")), 5500000, 7400000); // a name Windows-1250 cannot hold
    z.UpdateRasterList();
    Select({0});
    // The message alone would not tell the runs apart, as a leftover DXF would also make the
    // second one fail. The check for the file after each run does.
    for (int run = 0; run < 2; ++run) {
        z.Rasters().SaveGeorefs(2);
        EXPECT_EQ(Texts().last(), u"Nie udało się zapisać georeferencji dla następujących rastrów:\rкарта.tif");
        EXPECT_FALSE(QFileInfo::exists(tree.file(QStringLiteral("карта.dxf"))));
    }
}

TEST_F(RasterSave, GeoTiffTagsOfSaveGeorefsReadByGdalinfoAndListgeo)
{
    SKIP_WITHOUT_TOOL("geotifcp");
    SKIP_WITHOUT_TOOL("listgeo");
    SKIP_WITHOUT_TOOL("gdalinfo");
    TZevEdu& z = Start();
    const QString plain = Image(QStringLiteral("b.tif"));
    Draw(plain, 5500100, 7400200);
    z.UpdateRasterList();
    Select({0});
    z.Rasters().SaveGeorefs(3);
    // SaveGeorefs speaks up only about failures, so no text means the tags were written.
    EXPECT_TRUE(Texts().isEmpty());
    TRas expected;
    expected.x = 5500100;
    expected.y = 7400200;
    expected.dimx = 30;
    expected.dimy = 40;
    ExpectCornersOf(expected, GdalCorners(plain));
    TRas listed;
    // A second reading of the same tags: listgeo's text is turned back into a placement by the
    // program's own parser, independently of gdalinfo.
    ASSERT_TRUE(GeorefFromListgeoListing(QString::fromUtf8(RunTool(testsupport::FindTool("listgeo"), {plain})), listed));
    EXPECT_NEAR(listed.x, expected.x, 1e-3);
    EXPECT_NEAR(listed.y, expected.y, 1e-3);
    EXPECT_NEAR(listed.dimx, expected.dimx, 1e-3);
    EXPECT_NEAR(listed.dimy, expected.dimy, 1e-3);
}

// --- exports of the source ---

TEST_F(RasterSave, ExportedRasterGetsItsWorldFileAfterTheFile)
{
    SKIP_WITHOUT_TOOL("gdalinfo");
    TZevEdu& z = Start();
    ASSERT_TRUE(z.Batch().LoadSourceRaster(Image(QStringLiteral("a.tif")), 5500000, 7400000, 30, 40, false));
    TRas& r = *z.SourceRaster();
    // A copy is taken because r refers to the live source, and the export must leave its file
    // information and path as they were.
    const TIMG_FILE_INFO info = r.fileinfo;
    for (const char* name : {"out.jpg", "out.tif"}) {
        SCOPED_TRACE(name);
        const QString target = tree.file(QString::fromLatin1(name));
        dialogs.Queue(ui::mrOk, target);
        z.Rasters().ExportRasterFile(&r);
        ASSERT_TRUE(QFileInfo(target).isFile());
        ASSERT_TRUE(QFileInfo(WorldFileName(target)).isFile());
        // The exported file's position is read by gdalinfo and must match the source's placement,
        // for the JPEG as well as the TIFF.
        ExpectCornersOf(r, GdalCorners(target));
        EXPECT_EQ(r.FilePath, tree.file(QStringLiteral("a.tif")));
        EXPECT_EQ(r.fileinfo, info);
    }
    // Both queued answers were used, so each export did open its save dialog.
    EXPECT_EQ(dialogs.Unanswered(), 0);
}

TEST_F(RasterSave, ExportCancelledOrFailedWritesNoWorldFile)
{
    TZevEdu& z = Start();
    ASSERT_TRUE(z.Batch().LoadSourceRaster(Image(QStringLiteral("a.tif")), 5500000, 7400000, 30, 40, false));
    dialogs.Queue(ui::mrCancel);
    z.Rasters().ExportRasterFile(z.SourceRaster());
    // Here the typed extension is kept, unlike in the save through the CAD, so an unknown one
    // makes the write fail.
    dialogs.Queue(ui::mrOk, tree.file(QStringLiteral("out.xyz"))); // no writer for it
    z.Rasters().ExportRasterFile(z.SourceRaster());
    EXPECT_EQ(Texts().last(), u"Nie mogę nadpisać rastra, spróbuj podać inną nazwę pliku.");
    EXPECT_EQ(QDir(tree.path()).entryList({QStringLiteral("out*")}).size(), 0);

    // A bitmap that cannot be loaded again is said so, and nothing is offered.
    tree.write(QStringLiteral("a.tif"), "no longer a raster");
    // Dropping the bitmap in memory forces the export to read the file again, which now holds
    // plain text.
    z.SourceRaster()->Image0.reset();
    const int shown = int(dialogs.ShownDialogs().size());
    z.Rasters().ExportRasterFile(z.SourceRaster());
    // Exactly one new text is expected: the load error, with no save dialog after it.
    EXPECT_EQ(Texts().mid(shown), QStringList{"Zły format lub za mało pamięci. Wczytanie rastra nie powiodło się"});
}

TEST_F(RasterSave, ExportDxfOffersTheRastersNameAndReportsAFailedWrite)
{
    TZevEdu& z = Start();
    ASSERT_TRUE(z.Batch().LoadSourceRaster(Image(QStringLiteral("maps/a.tif")), 5500000, 7400000, 30, 40, false));
    PRas r = z.SourceRaster();
    dialogs.Queue(ui::mrOk, tree.file(QStringLiteral("e.dxf")));
    EXPECT_TRUE(z.Rasters().ExportDXF(r, true));
    // The name offered is the raster's full path without its extension.
    EXPECT_EQ(dialogs.ShownDialogs().last().value, tree.file(QStringLiteral("maps/a")));
    EXPECT_TRUE(QFileInfo(tree.file(QStringLiteral("e.dxf"))).isFile());

    // The folder does not exist, so the write fails after the name was accepted, and the user is
    // told.
    dialogs.Queue(ui::mrOk, tree.file(QStringLiteral("missing/e.dxf")));
    EXPECT_FALSE(z.Rasters().ExportDXF(r, true));
    EXPECT_EQ(Texts().last(), u"Nie mogę nadpisać georeferencji");

    dialogs.Queue(ui::mrCancel);
    EXPECT_FALSE(z.Rasters().ExportDXF(r, true));
    // With false no name is asked for and the file goes beside the raster. The first such call
    // succeeds because the earlier export went to e.dxf in another folder; the second finds the
    // file and returns false.
    EXPECT_TRUE(z.Rasters().ExportDXF(r, false));
    EXPECT_FALSE(z.Rasters().ExportDXF(r, false)) << "beside the raster, an existing file stays";
}

} // namespace
