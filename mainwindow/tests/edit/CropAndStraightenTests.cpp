// Straightening and resampling on the whole window, the fake CAD and scripted dialogs: the raster's
// file, its record and its place in the drawing after every answer, the undo step, and the calibration
// page that the resampling borrows; the crops that resample a turned raster first.
#include "mainwindow/tests/QtPrinting.h"
#include "mainwindow/tests/WindowTestSupport.h"
#include "mainwindow/edit/tests/CropTestSupport.h"
#include "calibration/CalNewRaster.h"
#include "calibration/WorldFile.h"
#include "calibration/run/CalSetup.h"
#include "core/LibTiff.h"
#include "core/VTimgcvt.h"
#include "core/VtGridModel.h"
#include "mainwindow/ZevEdu.h"
#include "testdata/fakecad/FakeCad.h"
#include "testdata/support/WriteFailure.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using croptest::kBlock;
using croptest::NearBlockEdge;
using croptest::Pixels;
using croptest::Placement;
using croptest::PlacementOf;
using croptest::ExpectCornersOf;
using croptest::RunGdal;

// The scripted dialogs, with a hook that runs as each one is shown.
class HookedPolicy : public ui::DialogPolicy {
public:
    ui::ScriptedPolicy scripted;
    // Empty unless a test sets it. It gets the request before an answer is taken, so a test can
    // change files at the moment a question is on screen.
    std::function<void(const ui::DialogRequest&)> hook;
    ui::DialogAnswer Run(const ui::DialogRequest& request) override
    {
        if (hook)
            hook(request);
        return scripted.Run(request);
    }
};

class CropTest : public WindowTest {
protected:
    HookedPolicy hooked;
    // An alias of hooked.scripted: answers queued here are the ones hooked.Run gives out. hooked
    // must be declared before it and before the guard below that installs it.
    ui::ScriptedPolicy& dialogs = hooked.scripted;
    ui::ScopedDialogPolicy policy{hooked};
    FakeCad& fake = FakeCad::Install(cadAcad);
    std::unique_ptr<TZevEdu> w;

    void TearDown() override
    {
        w.reset();
        WindowTest::TearDown();
    }

    // Writes a patterned image into the tree and puts it in the fake drawing at x, y, with the
    // rotation in radians. The tests do this before Start, so that the new window finds the
    // rasters in the drawing.
    QString Raster(const QString& name, int bits, double x, double y = 10, double rotation = 0, int block = 1)
    {
        return croptest::PatternRaster(fake, tree.file(name), bits, x, y, rotation, block);
    }
    TZevEdu& Start()
    {
        w = std::make_unique<TZevEdu>(QStringList{});
        w->FormShow();
        w->options.ShowRasterEditingWarnings = false;
        w->formcompact = false;
        return *w;
    }
    PRas Listed(const QString& path) const { return w->GetRasterFromRasLstByFilePath(path); }
    int CropRect(PRas& ras, double x0, double y0, double x1, double y1)
    {
        return croptest::CropRect(*w, w->Editor(), ras, x0, y0, x1, y1);
    }
    void ExpectPlace(const TRas& r, const Placement& p) { croptest::ExpectPlace(fake, r, p); }
};

// A rectangle on a raster turned by 30 degrees: resampled north up first, then cut; the page that the
// resampling borrowed is as it was.
TEST_F(CropTest, RectangleOnATurnedRasterGoesNorthUpFirst)
{
    const double turn = 30 * 3.141592653589793 / 180;
    const QString path = Raster(QStringLiteral("turned.bmp"), 8, 0, 10, turn, kBlock);
    const QByteArray original = Bytes(path);
    Start();
    PRas ras = Listed(path);
    // A copy by value: the crop rewrites *ras, and the pixel check below still needs the turned
    // placement to find the source pixels.
    const TRas turned = [&] {
        TRas t;
        CopyGeoref(*ras, t);
        return t;
    }();
    const Bitmap source = Pixels(path);
    // A marker in the table that the run borrows; it is read back at once, so that the later
    // comparison is with the text as the grid holds it.
    w->CalPage().CpGrid().SetCells(4, 1, QStringLiteral("123.456"));
    const QString table = w->CalPage().CpGrid().Cells(4, 1);
    EXPECT_EQ(CropRect(ras, 12, 16, 20, 24), edit::Done);
    EXPECT_EQ(ras->Rotation, 0);
    EXPECT_NEAR(ras->x, 12, 1.0);
    EXPECT_NEAR(ras->y, 16, 1.0);
    EXPECT_NEAR(ras->dimx, 8, 1.5);
    EXPECT_NEAR(ras->dimy, 8, 1.5);
    // Each kept pixel shows the source block under its centre, but for a pixel at block edges.
    const Bitmap after = Pixels(path);
    int checked = 0;
    for (int y = 0; y < after.Height(); ++y)
        for (int x = 0; x < after.Width(); ++x) {
            double X = 0, Y = 0, c = 0, r = 0;
            // From the centre of a kept pixel to the drawing, then back through the old placement
            // to a fractional source column and row; int() then picks the pixel that contains the
            // point.
            PixelToWorld(*ras, x + 0.5, y + 0.5, X, Y);
            WorldToPixel(turned, X, Y, c, r);
            // At a block edge a rounding difference may choose the neighbouring block, so these
            // pixels are left out of the comparison.
            if (NearBlockEdge(c, 40) || NearBlockEdge(r, 30))
                continue;
            ++checked;
            ASSERT_EQ(after.Pixel(x, y), source.Pixel(int(c), int(r))) << x << "," << y;
        }
    // Fails if the edge rule skipped nearly everything and the loop proved nothing.
    EXPECT_GT(checked, 10);
    EXPECT_EQ(w->CalPage().CpGrid().Cells(4, 1), table);
    EXPECT_EQ(w->SourceRaster(), nullptr);
    w->Editor().EditUndo(ras);
    EXPECT_EQ(Bytes(path), original);
    EXPECT_NEAR(ras->Rotation, turn, 1e-12);
}

// Refused replacement (r = 0) and a failed save: the file, the record (also after the resampling of
// a turned raster) and the drawing as before.
TEST_F(CropTest, RefusedOrFailedCropChangesNothing)
{
    // Turned by 0.3, so that a crop goes through the resampling first and a refusal has to take
    // back more than the cut.
    const QString path = Raster(QStringLiteral("keep.tif"), 24, 0, 10, 0.3);
    const QByteArray original = Bytes(path);
    Start();
    PRas ras = Listed(path);
    const Placement before = PlacementOf(*ras);
    const Bitmap pixels = Pixels(path);
    struct Case {
        const char* name;
        // Arranges its own failure, returns the crop's result and puts back the option or
        // allocator it changed, as the cases run one after another on the same raster.
        std::function<int()> run;
        int result;
    };
    const Case cases[] = {
        {"new name refused", [&] {
             // With replacement off the crop asks for a new name, and the queued cancel refuses
             // it.
             w->options.EditReplaceOriginalFile = false;
             dialogs.Queue(ui::mrCancel);
             const int r = CropRect(ras, 5, 15, 20, 30);
             w->options.EditReplaceOriginalFile = true;
             return r;
         }, edit::NotDone},
        {"resampling delivers nothing", [&] {
             // An empty bitmap stands for memory that ran out. The allocator is shared by the
             // whole program, so it is put back before the result is looked at.
             const TImageAllocator allocator = ImageAllocator();
             ImageAllocator() = [](int, int, int) { return Bitmap(); };
             const int r = CropRect(ras, 5, 15, 20, 30);
             ImageAllocator() = allocator;
             bool told = false;
             for (const auto& d : dialogs.ShownDialogs())
                 told = told || d.text.contains(QStringLiteral("Zabrakło pamięci"));
             EXPECT_TRUE(told) << "the run's message is shown";
             return r;
         }, edit::NotDone},
        {"save fails", [&] {
             // Past the resampling, which writes nothing: the raster is written by the crop only.
             ras->Image0.reset();
             EXPECT_TRUE(w->LoadRasterForEditing(ras));
             // Crop2 is called directly and not through the crop command, so the undo copy is
             // taken here and dropped by hand, after the block with the write failure has ended.
             TRasterEditor::TUndoCopy copy = w->Editor().EditUndoSave(*ras);
             int r = 0;
             {
                 WriteFailureGuard failing(512);
                 r = w->Editor().Crop2(ras, true, 5, 15, 20, 30, {}, {});
             }
             TRasterEditor::DropUndoCopy(copy);
             return r;
         }, edit::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), c.result);
        EXPECT_EQ(Bytes(path), original);
        EXPECT_EQ(ras->FilePath, path);
        ExpectPlace(*ras, before);
        // Under a failing disk the bitmap may not load again; the untouched file gives it back.
        if (!ras->Image0) {
            ASSERT_TRUE(w->LoadRasterForEditing(ras));
        }
        EXPECT_EQ(ras->Image0->Width(), 40);
        EXPECT_EQ(ras->Image0->Pixel(17, 9), pixels.Pixel(17, 9));
        // The list must hold just the raster: no undo copy or half-written file may stay behind.
        EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.tif")});
    }
}

// The menu's crop of a raster that is not loaded: a TIFF is cut from its file (only the strips kept are
// read), anything else and a turned raster are loaded whole as before; either way the file, the placement
// and the undo step (the original bytes, the options the file was saved with) are those of the crop of the
// same raster loaded first.
TEST_F(CropTest, MenuCropOfARasterNotLoadedAgreesWithTheLoadedOne)
{
    struct Case {
        const char* name;
        const char* suffix;
        // Compression 0 leaves the file as the pattern wrote it; another value has it saved again
        // with that setting.
        int bits, compression;
        double rotation;
    };
    const Case cases[] = {
        {"1-bit G4 TIFF", "tif", 1, 5, 0},       {"8-bit LZW TIFF", "tif", 8, 9, 0}, {"RGB LZW TIFF", "tif", 24, 9, 0},
        {"RGB uncompressed TIFF", "tif", 24, 1, 0}, {"turned RGB LZW TIFF", "tif", 24, 9, 0.5}, {"8-bit BMP", "bmp", 8, 0, 0},
    };
    QStringList subjects, twins;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        for (const bool twin : {false, true}) {
            // Cases lie 1000 apart and a twin 500 to the right of its subject, so that a rectangle
            // meets its own raster: case 2 is cut from 2005 to 2020 and its twin from 2505 to
            // 2520.
            const QString path = Raster(QStringLiteral("%1%2.%3").arg(twin ? "twin" : "cut").arg(i).arg(QLatin1String(c.suffix)),
                                        c.bits, 1000.0 * i + (twin ? 500 : 0), 10, c.rotation);
            if (c.compression > 0) {
                TIMG_FILE_INFO info;
                info.Compression = c.compression;
                // The pixels are read before the save overwrites the same path, since arguments
                // are evaluated before the call is made.
                ASSERT_EQ(SaveImageFile(Pixels(path), path, info), 0);
            }
            (twin ? twins : subjects) << path;
        }
    }
    Start();
    CalState().UseDefaultImageSetup = false; // the file's own options, which the crop must keep
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const double X = 1000.0 * i;
        const QByteArray original = Bytes(subjects[i]);
        PRas ras = Listed(subjects[i]), twin = Listed(twins[i]);
        ASSERT_TRUE(ras && twin);
        ras->Image0.reset(); // shown in the drawing, not loaded
        const Placement before = PlacementOf(*ras);
        // The menu command asks the drawing for the rectangle, so it is scripted before the call.
        // The twin goes through CropRect with the same rectangle shifted by 500.
        fake.ScriptRect(X + 5, 15, X + 20, 35);
        ASSERT_EQ(w->Editor().Crop(ras, true), edit::Done);
        ASSERT_EQ(CropRect(twin, X + 505, 15, X + 520, 35), edit::Done);
        const Bitmap cut = Pixels(subjects[i]), expected = Pixels(twins[i]);
        ASSERT_EQ(cut.Width(), expected.Width());
        ASSERT_EQ(cut.Height(), expected.Height());
        for (int y = 0; y < cut.Height(); ++y)
            for (int x = 0; x < cut.Width(); ++x)
                ASSERT_EQ(cut.Pixel(x, y), expected.Pixel(x, y)) << x << "," << y;
        Placement place = PlacementOf(*twin);
        place.x -= 500;
        ExpectPlace(*ras, place);
        ASSERT_TRUE(ras->Image0);
        EXPECT_EQ(ras->Image0->Width(), cut.Width()) << "the cut is the raster's bitmap";
        EXPECT_EQ(ras->fileinfo.Compression, twin->fileinfo.Compression);
        EXPECT_EQ(ras->ufileinfo.Compression, twin->ufileinfo.Compression) << "the undo step keeps the file's options";
        // Reads the tag from the file itself, as the record's fileinfo alone would not show what
        // was written; a BMP has no such tag.
        if (QLatin1String(c.suffix) == QLatin1String("tif")) {
            EXPECT_EQ(ReadTiffCompressionTag(subjects[i]), ReadTiffCompressionTag(twins[i]));
        }
        w->Editor().EditUndo(ras);
        EXPECT_EQ(Bytes(subjects[i]), original);
        ExpectPlace(*ras, before);
    }
    CalState().UseDefaultImageSetup = true;
}

// What a resampling borrows, compared before and after.
struct PageState {
    QStringList cells;
    QString method, src, dst;
    bool hausbrandt;
    // Compared as pointers: the very same records must be back, not equal copies.
    PRas source, destination;
    QString batch, output, lastOutput;
    bool sendToCad, autoSaveReport, autoinvras;
    int autoReadCP;
    int row, col; // the table's current cell
    // Compares member by member, so a field added here joins the comparison by itself, but it
    // tells nothing until StateOf fills it.
    bool operator==(const PageState&) const = default;
};

PageState StateOf(TZevEdu& w)
{
    PageState s;
    // One text for each row from the heading down, its cells joined with "|" and a "*" added where
    // RowSelected is true. The test below splits row 1 again and relies on this form.
    for (int r = 0; r < w.CalPage().CpGrid().RowCount(); ++r)
        s.cells << w.CalPage().CpGrid().Rows(r).join(u'|') + (w.CalPage().CpGrid().RowSelected(r) ? "*" : "");
    s.method = w.CalPage().CalMethodCaption(w.CalPage().SelectedCalMethod());
    s.src = w.Find<QLabel>(QStringLiteral("LabelSrc"))->text();
    s.dst = w.Find<QLabel>(QStringLiteral("LabelDst"))->text() + w.Find<QLabel>(QStringLiteral("LabelDst"))->toolTip();
    s.hausbrandt = w.CalPage().HausbrandtChecked();
    const TCalibrationState& c = CalState();
    s.source = c.SourceRaster, s.destination = c.DestinationRaster;
    s.batch = c.BatchPath, s.output = c.OutputPath, s.lastOutput = c.LastOutputPath;
    s.sendToCad = c.SendToCad, s.autoSaveReport = c.AutoSaveReport, s.autoinvras = c.autoinvras, s.autoReadCP = c.AutoReadCP;
    s.row = w.CalPage().CpGrid().Row(), s.col = w.CalPage().CpGrid().Col();
    return s;
}

TEST_F(CropTest, ResampleRasterGivesEverythingBack)
{
    const QString srcPath = Raster(QStringLiteral("source.tif"), 8, 500);
    const QString path = Raster(QStringLiteral("turn.tif"), 8, 0, 10, 0.5);
    const QByteArray original = Bytes(path);
    Start();
    // A page in use: a source with points, the affine method with Hausbrandt, a destination.
    PRas src = Listed(srcPath), dst = Listed(path);
    // Source and destination are both source.tif, not the raster to be resampled, so that a run
    // that leaves its own records behind is noticed.
    w->SetSrcRas(src);
    w->SetDstRas(src);
    w->CalPage().PutCpRow(510, 20, 5510, 1020);
    w->CalPage().PutCpRow(520, 40, 5520, 1040);
    w->CalPage().InvertRowUsed(2);
    w->CalPage().SetSelectedCalMethod(cmGeneralAffine);
    w->CalPage().SetHausbrandt(true);
    CalState().AutoSaveReport = true;
    CalState().LastOutputPath = QStringLiteral("/somewhere/last.tif");
    // SelectCell takes the column first, so this is column 4 of row 2. The "cursor moved" case
    // goes to (1, 1), which makes a missing restore visible.
    w->CalPage().CpGrid().SelectCell(4, 2);
    const PageState before = StateOf(*w);
    ASSERT_EQ(before.col, 4);
    PRas ras = dst;
    ASSERT_TRUE(w->LoadRasterForEditing(ras));

    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool made;
    };
    const Case cases[] = {
        {"success", [] {}, true},
        {"no memory", [] { ImageAllocator() = [](int, int, int) { return Bitmap(); }; }, false},
        {"exception", [] { ImageAllocator() = [](int, int, int) -> Bitmap { throw std::runtime_error("broken"); }; }, false},
        // The run moves the table's current cell (its own rows are written there).
        {"cursor moved", [&] {
             // Wraps the real allocator to move the cursor in the middle of the run. The capture
             // copies it first, as a call to ImageAllocator() inside would reach this lambda
             // itself.
             ImageAllocator() = [&, allocator = ImageAllocator()](int width, int height, int bits) {
                 w->CalPage().CpGrid().SelectCell(1, 1);
                 return allocator(width, height, bits);
             };
         }, true},
    };
    const TImageAllocator allocator = ImageAllocator();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        QString message;
        // An empty path keeps the result in memory, in a record that the caller frees. A failure
        // gives null and a message, also when the allocator throws.
        PRas made = w->Editor().ResampleRaster(ras, QString(), 0, &message);
        ImageAllocator() = allocator;
        EXPECT_EQ(made != nullptr, c.made) << message.toStdString();
        if (made) {
            EXPECT_EQ(made->Rotation, 0);
            EXPECT_TRUE(made->FilePath.isEmpty());
            // Turned by 0.5, the 40 columns alone span 40 * cos 0.5, about 35 pixels; the part
            // that the raster's height adds takes the width over 40.
            EXPECT_GT(made->Width, 40);
            FreeRas(made);
        } else {
            EXPECT_FALSE(message.isEmpty());
        }
        EXPECT_TRUE(StateOf(*w) == before);
        // Row 1, cell 4 cut out of the snapshot's text: a failure here shows the cell's content,
        // where the comparison above says just true or false.
        EXPECT_EQ(w->CalPage().CpGrid().Cells(4, 1), before.cells.value(1).split(u'|').value(4));
        EXPECT_EQ(Bytes(path), original);
        EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files), (QStringList{QStringLiteral("source.tif"), QStringLiteral("turn.tif")}))
            << "\"#nul\" writes nothing";
    }
    // The kept settings window's "replace the source raster" never reaches a borrowed run.
    CalSetupWindow().CheckBoxOverwriteSrcRaster->setChecked(true);
    // With a path given, the result is written there; the ticked box must leave the source file as
    // it was.
    const QString other = tree.file(QStringLiteral("turn$$$new.tif"));
    PRas made = w->Editor().ResampleRaster(ras, other, 0);
    ASSERT_TRUE(made);
    EXPECT_EQ(Bytes(path), original);
    EXPECT_TRUE(QFileInfo::exists(other));
    FreeRas(made);
    EXPECT_TRUE(StateOf(*w) == before);
    // The settings window is kept between runs, so it is freed here and the ticked box does not
    // reach a later test.
    FreeCalSetupWindow();
}

class Straighten : public CropTest {
protected:
    QString path;
    QByteArray original;
    PRas ras = nullptr;
    // Puts two rasters in the drawing, plan.tif turned by 0.5 and flat.tif not turned, and selects
    // both. The original bytes are taken before Start, ahead of the edits.
    void Prepare(int bits)
    {
        path = Raster(QStringLiteral("plan.tif"), bits, 0, 10, 0.5);
        original = Bytes(path);
        Raster(QStringLiteral("flat.tif"), 8, 1000);
        Start();
        ras = Listed(path);
        auto* list = w->Find<QTreeWidget>(QStringLiteral("ListViewRas"));
        list->selectAll();
    }
    // QDir sorts by name, so flat.tif comes before plan.tif in the expected lists; subdirectories
    // are left out.
    QStringList Files() const { return QDir(tree.path()).entryList(QDir::Files); }
};

TEST_F(Straighten, TurnsRotatedRastersNorthUpAndUndoes)
{
    // Both bit depths run in one fixture, so a round first empties the drawing, the tree and the
    // calibration state. It frees the window at its end, so that no window refers to the rasters
    // cleared next.
    for (int bits : {1, 24}) {
        SCOPED_TRACE(bits);
        fake.Rasters.clear();
        for (const QString& f : QDir(tree.path()).entryList(QDir::Files))
            QFile::remove(tree.file(f));
        CalState() = TCalibrationState{};
        Prepare(bits);
        const QByteArray flat = Bytes(tree.file(QStringLiteral("flat.tif")));
        dialogs = ui::ScriptedPolicy{};
        dialogs.Queue(ui::mrYes);
        w->Editor().MenuItemResampleRotatedClick();
        ASSERT_EQ(dialogs.ShownDialogs().size(), 1) << "only the summary question for two rasters";
        EXPECT_TRUE(dialogs.ShownDialogs()[0].text.contains(QStringLiteral("edycji zaznaczonych")));
        EXPECT_EQ(ras->Rotation, 0);
        EXPECT_EQ(ras->FilePath, path);
        EXPECT_EQ(Files(), (QStringList{QStringLiteral("flat.tif"), QStringLiteral("plan.tif")}));
        const Bitmap after = Pixels(path);
        EXPECT_EQ(after.Bits(), bits);
        EXPECT_EQ(after.Width(), ras->Width);
        EXPECT_GT(after.Width(), 45);
        EXPECT_EQ(after.PixelColor(0, 0), qRgb(255, 255, 255)) << "outside the turned raster";
        // Looks at the drawing's own raster behind the record, as the record could be right while
        // the drawing was not updated.
        const FakeCad::Raster* d = fake.RasterOfRecord(ras);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->Rotation, 0);
        EXPECT_EQ(Bytes(tree.file(QStringLiteral("flat.tif"))), flat) << "an unrotated raster is left alone";
        w->Editor().EditUndo(ras);
        EXPECT_EQ(Bytes(path), original);
        EXPECT_NEAR(ras->Rotation, 0.5, 1e-12);
        w.reset();
    }
}

// The new file that cannot take the raster's place: the original stays, attached, and it is said.
TEST_F(Straighten, FailedMoveKeepsTheOriginal)
{
    Prepare(8);
    // With replacement off the command asks for a name after the summary question, so two answers
    // are queued in that order.
    w->options.EditReplaceOriginalFile = false;
    dialogs.Queue(ui::mrYes);
    dialogs.Queue(ui::mrOk, QStringLiteral("renamed"));
    // While the new name is asked for, the new file goes.
    hooked.hook = [this](const ui::DialogRequest& r) {
        // The phrase is accepted in the text or the caption. The hook runs before the answer is
        // given, so the resampled file is gone by the time it should be moved into place.
        if (r.text.contains(QStringLiteral("nową nazwę")) || r.caption.contains(QStringLiteral("nową nazwę")))
            QFile::remove(tree.file(QStringLiteral("plan$$$new.tif")));
    };
    w->Editor().MenuItemResampleRotatedClick();
    EXPECT_EQ(Bytes(path), original);
    EXPECT_EQ(ras->FilePath, path);
    EXPECT_NEAR(ras->Rotation, 0.5, 1e-12);
    EXPECT_TRUE(ras->uFile.isEmpty());
    ASSERT_TRUE(fake.RasterOfRecord(ras));
    EXPECT_NEAR(fake.RasterOfRecord(ras)->Rotation, 0.5, 1e-12);
    bool told = false;
    for (const auto& s : dialogs.ShownDialogs())
        told = told || s.text.contains(QStringLiteral("nieznanego błędu"));
    EXPECT_TRUE(told);
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("flat.tif"), QStringLiteral("plan.tif")}));
}

// A read-only raster is refused with msg38 before anything is resampled, as the crop refuses it.
TEST_F(Straighten, AReadOnlyRasterIsRefusedFirst)
{
    Prepare(8);
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    dialogs.Queue(ui::mrYes);
    w->Editor().MenuItemResampleRotatedClick();
    // Writable again before the checks, so that a failed check does not leave a read-only file for
    // the clean-up.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QStringList texts;
    for (const auto& d : dialogs.ShownDialogs())
        texts << d.text;
    EXPECT_EQ(texts.filter(QStringLiteral("tylko do odczytu")).size(), 1) << texts.join(u'|').toStdString();
    EXPECT_EQ(Bytes(path), original);
    EXPECT_NEAR(ras->Rotation, 0.5, 1e-12);
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("flat.tif"), QStringLiteral("plan.tif")})) << "nothing was resampled";
    ASSERT_TRUE(fake.RasterOfRecord(ras));
    EXPECT_NEAR(fake.RasterOfRecord(ras)->Rotation, 0.5, 1e-12);
}

TEST_F(Straighten, NothingSelectedIsSaid)
{
    Prepare(8);
    w->Find<QTreeWidget>(QStringLiteral("ListViewRas"))->clearSelection();
    w->Editor().MenuItemResampleRotatedClick();
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1);
    EXPECT_TRUE(dialogs.ShownDialogs()[0].text.contains(QStringLiteral("Nie zaznaczono")));
    EXPECT_EQ(Bytes(path), original);
}

TEST_F(CropTest, StraighteningAgreesWithGdalwarp)
{
    SKIP_WITHOUT_TOOL("gdalwarp");
    SKIP_WITHOUT_TOOL("gdalinfo");
    // 8 bits: a 24-bit raster's rows would be widened to a multiple of 4 pixels.
    const QString path = Raster(QStringLiteral("plan.tif"), 8, 5000, 7000, 0.5, kBlock);
    // The copy keeps the turned pixels for gdalwarp, since the straightening writes its result
    // under the raster's own name.
    const QString source = tree.file(QStringLiteral("gdal/source.tif"));
    QDir().mkpath(QFileInfo(source).absolutePath());
    ASSERT_TRUE(QFile::copy(path, source));
    Start();
    PRas ras = Listed(path);
    // The old placement with the copy's path: SaveWorldFile uses it to place the copy for
    // gdalwarp, and the loop below uses it to map drawing points back to source pixels.
    TRas original;
    CopyGeoref(*ras, original);
    original.FilePath = source;
    ASSERT_EQ(SaveWorldFile(original), 1);
    w->Find<QTreeWidget>(QStringLiteral("ListViewRas"))->selectAll();
    w->Editor().MenuItemResampleRotatedClick();
    ASSERT_EQ(ras->Rotation, 0);
    ASSERT_EQ(SaveWorldFile(*ras), 1);

    // GDAL's own extent of the straightened raster: the same corners but for a pixel.
    const QString free = tree.file(QStringLiteral("gdal/free.tif"));
    // No extent or size is given, so gdalwarp picks both itself and the corners can be compared
    // within a tolerance only.
    RunGdal(QStringLiteral("gdalwarp"), {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("near"), source, free});
    ExpectCornersOf(*ras, free, 1.5);

    // On our grid the nearest pixels agree but for pixels at the edges of the blocks.
    const QString aligned = tree.file(QStringLiteral("gdal/aligned.tif"));
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    RasterBounds(*ras, minX, minY, maxX, maxY);
    // 17 significant digits carry a double through text without loss, so the extent given to
    // gdalwarp is exactly ours.
    const auto number = [](double v) { return QString::number(v, 'g', 17); };
    // The -te option takes x before y, and GDAL's x is the easting, our Y, so minY goes before
    // minX. With -ts the pixel counts are fixed too, and both images share one grid.
    RunGdal(QStringLiteral("gdalwarp"), {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("near"), QStringLiteral("-te"), number(minY),
                                         number(minX), number(maxY), number(maxX), QStringLiteral("-ts"),
                                         QString::number(ras->Width), QString::number(ras->Height), source, aligned});
    const Bitmap ours = Pixels(path), theirs = Pixels(aligned);
    ASSERT_EQ(ours.Width(), theirs.Width());
    ASSERT_EQ(ours.Height(), theirs.Height());
    int inside = 0, differ = 0;
    for (int y = 0; y < ours.Height(); ++y)
        for (int x = 0; x < ours.Width(); ++x) {
            double X = 0, Y = 0, c = 0, r = 0;
            PixelToWorld(*ras, x + 0.5, y + 0.5, X, Y);
            WorldToPixel(original, X, Y, c, r);
            if (NearBlockEdge(c, 40) || NearBlockEdge(r, 30))
                continue;
            ++inside;
            differ += ours.PixelColor(x, y) != theirs.PixelColor(x, y);
        }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(differ, 0) << differ << " of " << inside;
}

} // namespace
