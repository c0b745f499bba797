// Loading rasters in the whole window: a typed placement listed as the source, the BMP offer, drops and
// the attach dialog.
#include "mainwindow/tests/rasters/RasterTestSupport.h"
#include "testdata/fakecad/CadLinkSetup.h"

#include "cadexchange/RasterExchangeFiles.h"
#include "cadlink/CadLink.h"
#include "cadlink/windows/LinkUiWindows.h"
#include "calibration/CalibrationState.h"
#include "core/MyUtls.h"
#include "platform/os/TempFolder.h"

#include <QApplication>
#include <QPushButton>
#include <QToolButton>

namespace {

// Each test starts the window on a fake CAD, queues the answers its dialogs will need, then
// performs one user action: a placed load, a drop, or a button click. The outcome is read from
// three sides: the rasters the fake CAD holds, the captions of the window's raster list, and the
// texts of the dialogs shown. Answers must be queued before the action and in the order the
// dialogs open. Comparing Connects with Disconnects shows that no CAD connection stays open.
class RasterLoad : public RasterWindowTest {};

TEST_F(RasterLoad, TypedPlacementBecomesTheAttachedListedSource)
{
    TZevEdu& z = Start();
    const QString path = Image(QStringLiteral("maps/a.tif"), 200, 100);
    PlaceTyped(5000, 7000, 50);
    EXPECT_EQ(z.Rasters().LoadRasterWithPlacement(path), 1);
    PRas src = z.SourceRaster();
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->FilePath, path);
    EXPECT_DOUBLE_EQ(src->x, 5000);
    EXPECT_DOUBLE_EQ(src->y, 7000);
    EXPECT_DOUBLE_EQ(src->dimx, 50);
    // The typed 50 is the height, dimx. The width, dimy, is not typed but follows from the pixels:
    // 50 * 200 / 100 = 100.
    EXPECT_DOUBLE_EQ(src->dimy, 100);
    ASSERT_EQ(fake->Rasters.size(), 1u);
    EXPECT_EQ(fake->Rasters[0].FilePath, path);
    // The asterisk in a caption marks the listed raster that is also the current source.
    EXPECT_EQ(RasterListCaptions(z), QStringList{"*a.tif"});
    EXPECT_EQ(fake->Connects, fake->Disconnects);
}

TEST_F(RasterLoad, CadWithoutTheFormatIsOfferedABmpCopyInAFolderOfItsOwn)
{
    TZevEdu& z = Start();
    fake->RefusedFormats = {QStringLiteral("tif")};
    // Both rasters are called a.tif, so their BMP copies share a name too and would overwrite each
    // other in a common folder.
    const QString first = Image(QStringLiteral("one/a.tif"));
    const QString second = Image(QStringLiteral("two/a.tif"), 20, 10);

    PlaceTyped(0, 0, 30);
    // This answers the BMP offer. It is queued after the placement because the placement form
    // opens first.
    dialogs.Queue(ui::mrCancel);
    // The result is 1 even though the copy is declined: the raster is loaded as the source, and
    // only the attaching is given up.
    EXPECT_EQ(z.Rasters().LoadRasterWithPlacement(first), 1);
    EXPECT_TRUE(Texts().last().startsWith(u"Nie udało się podłączyć rastra do ")) << Texts().last().toStdString();
    EXPECT_EQ(z.SourceRaster()->FilePath, first) << "declined: the source only";
    EXPECT_TRUE(RasterListCaptions(z).isEmpty());

    QStringList copies;
    for (const QString& path : {first, second}) {
        PlaceTyped(0, 0, 30);
        dialogs.Queue(ui::mrOk);
        EXPECT_EQ(z.Rasters().LoadRasterWithPlacement(path), 1);
        copies << z.SourceRaster()->FilePath;
    }
    ASSERT_EQ(copies.size(), 2);
    // The file names are equal, as checked below, so the two paths can differ only by folder.
    EXPECT_NE(copies[0], copies[1]);
    for (const QString& copy : copies) {
        EXPECT_EQ(QFileInfo(copy).fileName(), u"a.bmp");
        EXPECT_TRUE(copy.startsWith(os::PrivateTempDir()));
        // Both copies are decoded only after the second one was made, so damage done to the first
        // by the later copy would show here.
        Bitmap b;
        TIMG_FILE_INFO info;
        EXPECT_EQ(LoadImageFile(b, copy, info), 0) << "the first copy stays whole";
    }
    EXPECT_EQ(fake->Rasters.size(), 2u);
    // Only the latest load carries the asterisk; the first copy stays attached but is no longer
    // the source.
    EXPECT_EQ(RasterListCaptions(z), (QStringList{"a.bmp", "*a.bmp"}));
    EXPECT_EQ(fake->Connects, fake->Disconnects);
}

TEST_F(RasterLoad, DropsOfOneFileAndOfThree)
{
    TZevEdu& z = Start();
    // The last two numbers are the position stored with the image, which a drop can use without
    // asking. The third file gets no position.
    const QString a = Image(QStringLiteral("a.tif"), 40, 30, true, 5000, 7000);
    const QString b = Image(QStringLiteral("b.tif"), 40, 30, true, 6000, 8000);
    const QString c = Image(QStringLiteral("c.tif"));

    // A single dropped file opens the placement form. Its georeference option is enabled because
    // a.tif has a position, and cancelling must attach nothing.
    Place([](TRasCoordDlgFrm& d) { EXPECT_TRUE(d.RBUseGeoref->isEnabled()); }, ui::mrCancel);
    Drop(z, {a});
    EXPECT_EQ(Forms(), QStringList{"RasCoordDlgFrm"});
    EXPECT_TRUE(fake->Rasters.empty());

    // No placement is queued here: several files are attached by their own georeferences, and one
    // without any is named in a message instead of being asked about.
    Drop(z, {a, b, c});
    ASSERT_EQ(fake->Rasters.size(), 2u);
    EXPECT_DOUBLE_EQ(fake->Rasters[0].x, 5000);
    EXPECT_DOUBLE_EQ(fake->Rasters[1].y, 8000);
    EXPECT_EQ(Texts().last(), u"Nie podłączono następujących rastrów: c.tif");
    // No asterisk appears, since attaching several files at once makes none of them the source.
    EXPECT_EQ(RasterListCaptions(z), (QStringList{"a.tif", "b.tif"}));
    EXPECT_EQ(fake->Connects, fake->Disconnects);
}

TEST_F(RasterLoad, AttachDialogFilterByPlatformBuiltOnce)
{
    struct Case {
        const char* name;
        int cad;
        bool automation, vba;
        std::function<void(const QString&)> check;
        const char* asked; // the call that reads the formats from the CAD
    };
    // The rows follow the order of precedence. Outside MicroStation both settings are ignored;
    // within it automation wins over the macro, and the fixed list serves when both are off.
    const Case cases[] = {
        {"other_platforms_take_the_converters", cadAcad, true, true,
         [](const QString& f) { EXPECT_EQ(f, ImageOpenFilter()); }, nullptr},
        {"automation_handlers", cadUstn8, true, true,
         [](const QString& f) { EXPECT_EQ(f, u"Obsługiwane formaty|*.tif;*.tiff;*.jpg|TIFF|*.tif;*.tiff|JPEG|*.jpg|"); },
         "ReadableRasterFormats"},
        {"macro_list_with_the_label", cadUstn8, false, true,
         [](const QString& f) {
             EXPECT_EQ(f, u"Obsługiwane formaty|*.tif;*.tiff;*.bmp;*.jpg;*.png|TIFF|*.tif;*.tiff|BMP|*.bmp|JPEG|*.jpg|PNG|*.png|");
         },
         "RunVbaMacro: ReraviVaze.GenerateImportFormatsList"},
        {"fixed_list", cadUstn8, false, false,
         [](const QString& f) {
             // Unlike the lists read from the CAD, the fixed one has its combined "all formats"
             // entry at the end, so both ends are checked.
             EXPECT_TRUE(f.startsWith(u"bmp|*.bmp|dib|*.dib|tif|*.tif|tiff|*.tiff|rgb|*.rgb|")) << f.toStdString();
             EXPECT_TRUE(f.endsWith(u"|bil|*.bil|Obsługiwane formaty|*.bmp;*.dib;*.tif;*.tiff;*.rgb;*.tga;*.pcx;*.rs;*.ras;"
                                    u"*.p;*.a;*.rle;*.cot;*.jpg;*.jpeg;*.jpe;*.jfif;*.cit;*.tg4;*.cal;*.cals;*.ct1;*.rlc;"
                                    u"*.png;*.hmr;*.iTIFF;*.c29;*.sid;*.xml;*.c30;*.c31;*.bil|"))
                 << f.toStdString();
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZevEdu& z = Start(c.cad);
        // The settings are changed after the window starts but before the first click, which is
        // when the filter gets built.
        CadLinkSetup().settings.useaxauto = c.automation;
        CadLinkSetup().settings.hpUseVbaMacro = c.vba;
        // Two clicks are needed to show that the filter is kept: the second must open the dialog
        // without another request to the CAD.
        for (int use = 0; use < 2; ++use) {
            z.Find<QToolButton>(QStringLiteral("ToolButton3"))->click();
            EXPECT_EQ(dialogs.ShownDialogs().last().caption, u"Dołącz raster lub wiele rastrów georeferencyjnych...");
        }
        c.check(z.Rasters().OpenDialog2Filter);
        if (c.asked) {
            EXPECT_EQ(fake->Calls.filter(QString::fromLatin1(c.asked)).size(), 1) << "built at the first use only";
        }
        EXPECT_FALSE(QFileInfo::exists(exchange::Path(exchange::ImportFormats)));
        EXPECT_EQ(fake->Connects, fake->Disconnects);
        w.reset();
    }
}

TEST_F(RasterLoad, AttachDialogLoadsOneFileAndAttachesSeveral)
{
    TZevEdu& z = Start();
    const QString a = Image(QStringLiteral("a.tif"), 40, 30, true, 10, 20);
    const QString b = Image(QStringLiteral("b.tif"), 40, 30, true, 30, 40);
    dialogs.Queue(ui::mrOk, a);
    Place([](TRasCoordDlgFrm&) {}, ui::mrCancel);
    z.Find<QToolButton>(QStringLiteral("ToolButton3"))->click();
    EXPECT_EQ(Forms(), QStringList{"RasCoordDlgFrm"});
    // Paths joined by a newline stand for a multiple selection in the open dialog.
    dialogs.Queue(ui::mrOk, a + u'\n' + b);
    z.Find<QToolButton>(QStringLiteral("ToolButton3"))->click();
    EXPECT_EQ(fake->Rasters.size(), 2u);
    // Still one form, the one from the single file: attaching several does not ask for a
    // placement.
    EXPECT_EQ(Forms().size(), 1);
}

TEST_F(RasterLoad, ResendShowsTheMessageOfWhatTheAttachAnswered)
{
    // The link's boxes as the program shows them, through the dialog service.
    InstallCadLinkUi();
    // This is a scope guard: the deleter removes the dialogs even when an ASSERT leaves the test
    // early. The pointer is never used, but it must not be null, because unique_ptr skips its
    // deleter for null.
    const std::unique_ptr<void, void (*)(void*)> windowlessAgain(this, [](void*) { SetCadLinkUi(nullptr); });
    TZevEdu& z = Start();
    ASSERT_TRUE(z.Batch().LoadSourceRaster(Image(QStringLiteral("a.tif")), 5500000, 7400000, 30, 40, false));
    struct Row {
        const char* name;
        std::optional<CadAttachAnswer> answer; // none: attached
        const char* shown;                     // nullptr: nothing
    };
    const Row rows[] = {
        {"attached", std::nullopt, nullptr},
        {"already attached", CadAttach::AlreadyAttached, "Nie wstawiono rastra do rysunku, ponieważ taki sam raster już jest wstawiony."},
        {"the CAD's own error", CadAttachAnswer(CadAttach::RefusedByCad, QStringLiteral("File error")), "Błąd podczas wstawiania rastra: File error"},
        {"not attached", CadAttach::NotAttached, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake->AttachRefusal = row.answer;
        // The dialog and call logs grow over the rows, so each row remembers their lengths and
        // checks only what its own click added.
        const qsizetype shown = dialogs.ShownDialogs().size();
        const qsizetype attaches = fake->Calls.filter(QStringLiteral("AttachRaster")).size();
        z.Find<QPushButton>(QStringLiteral("W1"))->click();
        EXPECT_EQ(fake->Calls.filter(QStringLiteral("AttachRaster")).size(), attaches + 1);
        const QStringList texts = Texts().mid(shown);
        if (row.shown) {
            EXPECT_EQ(texts, QStringList{QString::fromUtf8(row.shown)});
        } else {
            EXPECT_TRUE(texts.isEmpty()) << texts.join(u'|').toStdString();
        }
    }
    EXPECT_EQ(fake->Connects, fake->Disconnects);
}

} // namespace
