// Cropping, straightening and resampling on the window's stand-in, the fake CAD and scripted dialogs:
// the raster's file, its record and its place in the drawing after every answer, the undo step, and
// the calibration's inputs that the resampling borrows.
#include "calibration/CalNewRaster.h"
#include "calibration/WorldFile.h"
#include "calibration/run/CalSetup.h"
#include "core/LibTiff.h"
#include "mainwindow/edit/tests/DrawingEditorTest.h"
#include "mainwindow/edit/tests/RasterEditTestSupport.h"
#include "mainwindow/raster/RegionEffect.h"
#include "testdata/support/WriteFailure.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace {

using edittest::Pixels;

// A raster's placement and size.
struct Placement {
    double x, y, dimx, dimy, rotation;
    int width, height;
};

Placement PlacementOf(const TRas& r) { return {r.x, r.y, r.dimx, r.dimy, r.Rotation, r.Width, r.Height}; }

constexpr int kBlock = 5;

// Within a pixel of an edge of a block of kBlock pixels, or of the raster (of `size` pixels).
bool NearBlockEdge(double position, int size)
{
    if (position < 1 || position > size - 1)
        return true;
    const double inBlock = std::fmod(position, kBlock);
    return inBlock < 1 || inBlock > kBlock - 1;
}

// For each pixel of the raster now, of that size, whose centre lies on the raster as it was (of 40 x
// 30 pixels) away from the edges of its blocks: the pixel, and the column and row under its centre
// before. Stops at a fatal failure.
template <class Visit>
void ForPixelsInsideBlocks(const TRas& now, const TRas& before, const Bitmap& size, Visit visit)
{
    for (int y = 0; y < size.Height(); ++y)
        for (int x = 0; x < size.Width(); ++x) {
            double X = 0, Y = 0, c = 0, r = 0;
            PixelToWorld(now, x + 0.5, y + 0.5, X, Y);
            WorldToPixel(before, X, Y, c, r);
            if (NearBlockEdge(c, 40) || NearBlockEdge(r, 30))
                continue;
            visit(x, y, c, r);
            if (::testing::Test::HasFatalFailure())
                return;
        }
}

QByteArray RunGdal(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(testsupport::FindTool(program), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// GDAL's corners of a world-filed raster, as (northing, easting): lower left, upper left, upper right,
// lower right.
std::array<std::pair<double, double>, 4> GdalCorners(const QString& path)
{
    const QJsonObject info = QJsonDocument::fromJson(RunGdal(QStringLiteral("gdalinfo"), {QStringLiteral("-json"), path})).object();
    const QJsonArray gt = info[QStringLiteral("geoTransform")].toArray();
    const QJsonArray size = info[QStringLiteral("size")].toArray();
    const double w = size[0].toDouble(), h = size[1].toDouble();
    std::array<std::pair<double, double>, 4> out{};
    const double grid[4][2] = {{0, h}, {0, 0}, {w, 0}, {w, h}};
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = {gt[3].toDouble() + grid[i][0] * gt[4].toDouble() + grid[i][1] * gt[5].toDouble(),
                          gt[0].toDouble() + grid[i][0] * gt[1].toDouble() + grid[i][1] * gt[2].toDouble()};
    return out;
}

void ExpectCornersOf(const TRas& ras, const QString& gdalFile, double tolerance)
{
    std::array<double, 4> xs{}, ys{};
    RasterCorners(ras, xs, ys);
    const auto gdal = GdalCorners(gdalFile);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(gdal[i].first, xs[i], tolerance) << "corner " << i;
        EXPECT_NEAR(gdal[i].second, ys[i], tolerance) << "corner " << i;
    }
}

// What a resampling borrows, compared before and after.
struct PageState {
    QStringList cells;
    QString method, src, dst;
    bool hausbrandt;
    PRas source, destination;
    QString batch, output, lastOutput;
    bool sendToCad, autoSaveReport, autoinvras;
    int autoReadCP;
    int row, col; // the table's current cell
    bool operator==(const PageState&) const = default;
};

class CropTest : public DrawingEditorTest {
protected:
    void SetUp() override { options.ShowRasterEditingWarnings = false; }

    // A raster file of 40 x 30 pixels, each pixel its own value, one unit a pixel, its lower-left corner
    // at northing x, easting y.
    // With a block size, blocks of that many pixels share their value.
    QString Raster(const QString& name, int bits, double x, double y = 10, double rotation = 0, int block = 1)
    {
        Bitmap b(40, 30, bits);
        for (int r = 0; r < 30; ++r)
            for (int c = 0; c < 40; ++c) {
                const int bc = c / block * block, br = r / block * block;
                b.SetPixel(c, r, bits == 1 ? uint32_t((bc / 2 + br / 3) % 2) : bits == 8 ? uint32_t((bc * 6 + br) % 250) : uint32_t(bc * 0x050301 + br * 0x20));
            }
        return edittest::DrawnRaster(*fake, tree.file(name), b, x, y, rotation);
    }
    PRas Listed(const QString& path) const { return host.GetRasterFromRasLstByFilePath(path); }
    void Select(const QString& path)
    {
        host.listView->clearSelection();
        for (int i = 0; i < host.listView->topLevelItemCount(); ++i)
            if (host.listView->topLevelItem(i)->text(1) == path)
                host.listView->topLevelItem(i)->setSelected(true);
    }
    // The crop of the source menu's command flow for one record: load, undo copy, Crop2, keep or drop.
    int CropRect(PRas& ras, double x0, double y0, double x1, double y1)
    {
        EXPECT_TRUE(host.LoadRasterForEditing(ras));
        TRasterEditor::TUndoCopy copy = editor->EditUndoSave(*ras);
        const int result = editor->Crop2(ras, true, x0, y0, x1, y1, {}, {});
        if (result == edit::Done)
            TRasterEditor::TakeUndoCopy(*ras, copy);
        else
            TRasterEditor::DropUndoCopy(copy);
        return result;
    }
    void ExpectPlace(const TRas& r, const Placement& p)
    {
        EXPECT_NEAR(r.x, p.x, 1e-9);
        EXPECT_NEAR(r.y, p.y, 1e-9);
        EXPECT_NEAR(r.dimx, p.dimx, 1e-9);
        EXPECT_NEAR(r.dimy, p.dimy, 1e-9);
        EXPECT_NEAR(r.Rotation, p.rotation, 1e-12);
        EXPECT_EQ(r.Width, p.width);
        EXPECT_EQ(r.Height, p.height);
        const FakeCad::Raster* d = fake->RasterOfRecord(const_cast<PRas>(&r));
        ASSERT_TRUE(d) << "attached in the drawing";
        EXPECT_NEAR(d->x, p.x, 1e-9);
        EXPECT_NEAR(d->y, p.y, 1e-9);
        EXPECT_NEAR(d->dimx, p.dimx, 1e-9);
        EXPECT_NEAR(d->Rotation, p.rotation, 1e-12);
    }
    // What a resampling borrows, as it is now.
    PageState StateOf() const
    {
        PageState s;
        const TVtGridModel& grid = calibration.grid;
        for (int r = 0; r < grid.RowCount(); ++r)
            s.cells << grid.Rows(r).join(u'|') + (grid.RowSelected(r) ? "*" : "");
        s.method = QString::number(int(calibration.method));
        s.src = host.labelSrc->text();
        s.dst = host.labelDst->text() + host.labelDst->toolTip();
        s.hausbrandt = calibration.hausbrandt;
        const TCalibrationState& c = CalState();
        s.source = c.SourceRaster, s.destination = c.DestinationRaster;
        s.batch = c.BatchPath, s.output = c.OutputPath, s.lastOutput = c.LastOutputPath;
        s.sendToCad = c.SendToCad, s.autoSaveReport = c.AutoSaveReport, s.autoinvras = c.autoinvras, s.autoReadCP = c.AutoReadCP;
        s.row = grid.Row(), s.col = grid.Col();
        return s;
    }
};

TEST_F(CropTest, RectanglesAgainstTheRaster)
{
    struct Case {
        const char* name;
        double x0, y0, x1, y1; // relative to the raster's corner (0, 10)
        int result;
        QRect kept; // source pixels kept
    };
    const Case cases[] = {
        {"inside", 5, 15, 20, 35, edit::Done, QRect(5, 10, 20, 15)},
        {"partly outside", -10, 0, 10, 20, edit::Done, QRect(0, 20, 10, 10)},
        {"exactly the raster", 0, 10, 30, 50, edit::Done, QRect(0, 0, 40, 30)},
        {"a pixel larger", -1, 9, 31, 51, edit::NotDone, {}},
        {"disjoint", 100, 100, 110, 110, edit::NotDone, {}},
        {"between pixel corners", 5.3, 15.4, 19.6, 34.7, edit::Done, QRect(5, 10, 20, 15)},
    };
    QStringList paths;
    for (int i = 0; i < int(std::size(cases)); ++i)
        paths << Raster(QStringLiteral("r%1.tif").arg(i), 8, 1000.0 * i);
    Start();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QByteArray original = Bytes(paths[i]);
        const Bitmap source = Pixels(paths[i]);
        PRas ras = Listed(paths[i]);
        ASSERT_TRUE(ras);
        const Placement before = PlacementOf(*ras);
        const double X = 1000.0 * i;
        EXPECT_EQ(CropRect(ras, X + c.x0, c.y0, X + c.x1, c.y1), c.result);
        if (c.result != edit::Done) {
            EXPECT_EQ(Bytes(paths[i]), original);
            ExpectPlace(*ras, before);
            EXPECT_TRUE(ras->uFile.isEmpty());
            continue;
        }
        const QRect k = c.kept;
        // The whole pixels kept stay where they were.
        ExpectPlace(*ras, {X + (30 - k.bottom() - 1), 10.0 + k.left(), double(k.height()), double(k.width()), 0, k.width(), k.height()});
        const Bitmap after = Pixels(paths[i]);
        ASSERT_EQ(after.Width(), k.width());
        ASSERT_EQ(after.Height(), k.height());
        for (int y = 0; y < k.height(); ++y)
            for (int x = 0; x < k.width(); ++x)
                ASSERT_EQ(after.Pixel(x, y), source.Pixel(k.left() + x, k.top() + y)) << x << "," << y;
        editor->EditUndo(ras);
        EXPECT_EQ(Bytes(paths[i]), original);
        ExpectPlace(*ras, before);
    }
}

TEST_F(CropTest, ResizeAfterCropFitsThePickedFrame)
{
    const QString path = Raster(QStringLiteral("fit.tif"), 8, 0);
    Start();
    options.ResizeAfterCrop = true;
    PRas ras = Listed(path);
    EXPECT_EQ(CropRect(ras, 5.3, 15.4, 19.6, 60), edit::Done);
    ExpectPlace(*ras, {5.3, 15.4, 19.6 - 5.3, 50 - 15.4, 0, 35, 15});
}

// A polygon crop keeps only the pixels inside the picked points; an L shape has the rectangle of its
// hull, east-west, so nothing is turned.
TEST_F(CropTest, PolygonWhitensOutsideThePickedPoints)
{
    const QString path = Raster(QStringLiteral("shape.tif"), 24, 0);
    Start();
    PRas ras = Listed(path);
    const Bitmap source = Pixels(path);
    ASSERT_TRUE(host.LoadRasterForEditing(ras));
    const std::vector<double> xs = {5, 5, 15, 15, 25, 25, 5}, ys = {15, 45, 45, 30, 30, 15, 15};
    EXPECT_EQ(editor->Crop2(ras, false, 0, 0, 0, 0, xs, ys), edit::Done);
    ExpectPlace(*ras, {5, 15, 20, 30, 0, 30, 20});
    const Bitmap after = Pixels(path);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            // Northing 25 - y - 0.5, easting 15 + x + 0.5: the notch is north of 15 and east of 30.
            const bool notch = y < 10 && x >= 15;
            ASSERT_EQ(after.PixelColor(x, y), notch ? qRgb(255, 255, 255) : source.PixelColor(x + 5, y + 5)) << x << "," << y;
        }
    // No hull, no rectangle: nothing happens.
    const QByteArray cropped = Bytes(path);
    const std::vector<double> line = {5, 6, 7}, liney = {15, 16, 17};
    EXPECT_EQ(editor->Crop2(ras, false, 0, 0, 0, 0, line, liney), edit::NoArea);
    EXPECT_EQ(Bytes(path), cropped);
}

// A triangle is cropped alike whichever way its points were picked: its rectangle lies along its
// longest side (east-west here, so nothing is turned).
TEST_F(CropTest, TrianglePickedEitherWay)
{
    const QString paths[] = {Raster(QStringLiteral("ccw.tif"), 24, 0), Raster(QStringLiteral("cw.tif"), 24, 100)};
    Start();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "counter-clockwise" : "clockwise");
        PRas ras = Listed(paths[i]);
        ASSERT_TRUE(ras);
        ASSERT_TRUE(host.LoadRasterForEditing(ras));
        const double X = 100.0 * i;
        std::vector<double> xs = {X + 5, X + 15, X + 5}, ys = {15, 20, 45};
        if (i == 1) {
            std::reverse(xs.begin(), xs.end());
            std::reverse(ys.begin(), ys.end());
        }
        EXPECT_EQ(editor->Crop2(ras, false, 0, 0, 0, 0, xs, ys), edit::Done);
        ExpectPlace(*ras, {X + 5, 15, 10, 30, 0, 30, 10});
        EXPECT_EQ(Pixels(paths[i]).Width(), 30);
    }
}

// The crop of the edit run: a picked polygon, one raster, the run ends after it although repeat is on.
TEST_F(CropTest, EditRunCropsOnceWithThePickedShape)
{
    const QString path = Raster(QStringLiteral("run.bmp"), 8, 0);
    const QByteArray original = Bytes(path);
    Start();
    Select(path);
    fake->ScriptShape({{5, 15}, {5, 45}, {25, 45}, {25, 15}});
    fake->ScriptShape({{5, 15}, {5, 45}, {25, 45}, {25, 15}});
    editor->EditParams.effect = effect::Crop;
    editor->EditParams.repeat = true;
    editor->imgefMode = 3;
    editor->RunEffectEdit();
    EXPECT_EQ(fake->Calls.filter(QStringLiteral("GetCadShape")).size(), 1);
    PRas ras = Listed(path);
    ASSERT_TRUE(ras);
    EXPECT_EQ(Pixels(path).Width(), 30);
    EXPECT_FALSE(ras->uFile.isEmpty());
    editor->EditUndo(ras);
    EXPECT_EQ(Bytes(path), original);
}

// The source menu's crop: the confirmation names the prompt and the file, a cancelled pick stops it.
TEST_F(CropTest, MenuCropAsksPicksAndKeepsAnUndoStep)
{
    const QString path = Raster(QStringLiteral("menu.tif"), 8, 0);
    const QByteArray original = Bytes(path);
    Start();
    PRas ras = Listed(path);
    host.SetSrcRas(ras);
    options.ShowRasterEditingWarnings = true;
    dialogs.Queue(ui::mrCancel);
    EXPECT_EQ(editor->Crop(ras, true), edit::Error);
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1);
    EXPECT_TRUE(dialogs.ShownDialogs()[0].text.contains(QStringLiteral("przycięty raster:")));
    EXPECT_TRUE(dialogs.ShownDialogs()[0].text.contains(QStringLiteral("menu.tif")));
    options.ShowRasterEditingWarnings = false;
    EXPECT_EQ(editor->Crop(ras, true), edit::Error) << "nothing picked";
    fake->ScriptRect(5, 15, 20, 35);
    EXPECT_EQ(editor->Crop(ras, true), edit::Done);
    EXPECT_EQ(Pixels(path).Width(), 20);
    ASSERT_FALSE(ras->uFile.isEmpty());
    EXPECT_EQ(Bytes(ras->uFile), original);
    // A format the converter cannot write is refused before anything is picked.
    const int picks = int(fake->Calls.filter(QStringLiteral("GetCadRect")).size());
    const QString former = ras->FilePath;
    ras->FilePath = tree.file(QStringLiteral("menu.xyz"));
    EXPECT_EQ(editor->Crop(ras, true), edit::Error);
    EXPECT_TRUE(dialogs.ShownDialogs().back().text.contains(QStringLiteral("Nie mogę przyciąć rastra")));
    EXPECT_EQ(fake->Calls.filter(QStringLiteral("GetCadRect")).size(), picks);
    ras->FilePath = former;
}

TEST_F(CropTest, RectangleCropAgreesWithGdalTranslate)
{
    SKIP_WITHOUT_TOOL("gdal_translate");
    SKIP_WITHOUT_TOOL("gdalinfo");
    const QString path = Raster(QStringLiteral("plan.tif"), 24, 5000, 7000);
    Start();
    PRas ras = Listed(path);
    ASSERT_EQ(SaveWorldFile(*ras), 1);
    const QString gdal = tree.file(QStringLiteral("gdal/cut.tif"));
    QDir().mkpath(QFileInfo(gdal).absolutePath());
    // -projwin: upper-left easting, northing, lower-right easting, northing.
    RunGdal(QStringLiteral("gdal_translate"), {QStringLiteral("-q"), QStringLiteral("-projwin"), QStringLiteral("7005"), QStringLiteral("5025"),
                                               QStringLiteral("7035"), QStringLiteral("5012"), path, gdal});
    EXPECT_EQ(CropRect(ras, 5012, 7005, 5025, 7035), edit::Done);
    ASSERT_EQ(SaveWorldFile(*ras), 1);
    ExpectCornersOf(*ras, path, 1e-6);
    ExpectCornersOf(*ras, gdal, 1e-6);
    const Bitmap ours = Pixels(path), theirs = Pixels(gdal);
    ASSERT_EQ(ours.Width(), theirs.Width());
    ASSERT_EQ(ours.Height(), theirs.Height());
    for (int y = 0; y < ours.Height(); ++y)
        for (int x = 0; x < ours.Width(); ++x)
            ASSERT_EQ(ours.PixelColor(x, y), theirs.PixelColor(x, y)) << x << "," << y;
}

// A rectangle on a raster turned by 30 degrees: resampled north up first, then cut; the page that the
// resampling borrowed is as it was.
TEST_F(CropTest, RectangleOnATurnedRasterGoesNorthUpFirst)
{
    const double turn = 30 * 3.141592653589793 / 180;
    const QString path = Raster(QStringLiteral("turned.bmp"), 8, 0, 10, turn, kBlock);
    const QByteArray original = Bytes(path);
    Start();
    PRas ras = Listed(path);
    const TRas turned = [&] {
        TRas t;
        CopyGeoref(*ras, t);
        return t;
    }();
    const Bitmap source = Pixels(path);
    calibration.grid.SetCells(4, 1, QStringLiteral("123.456"));
    const QString table = calibration.grid.Cells(4, 1);
    EXPECT_EQ(CropRect(ras, 12, 16, 20, 24), edit::Done);
    EXPECT_EQ(ras->Rotation, 0);
    EXPECT_NEAR(ras->x, 12, 1.0);
    EXPECT_NEAR(ras->y, 16, 1.0);
    EXPECT_NEAR(ras->dimx, 8, 1.5);
    EXPECT_NEAR(ras->dimy, 8, 1.5);
    // Each kept pixel shows the source block under its centre, but for a pixel at block edges.
    const Bitmap after = Pixels(path);
    int checked = 0;
    ForPixelsInsideBlocks(*ras, turned, after, [&](int x, int y, double c, double r) {
        ++checked;
        ASSERT_EQ(after.Pixel(x, y), source.Pixel(int(c), int(r))) << x << "," << y;
    });
    if (HasFatalFailure())
        return;
    EXPECT_GT(checked, 10);
    EXPECT_EQ(calibration.grid.Cells(4, 1), table);
    EXPECT_EQ(host.SourceRaster(), nullptr);
    editor->EditUndo(ras);
    EXPECT_EQ(Bytes(path), original);
    EXPECT_NEAR(ras->Rotation, turn, 1e-12);
}

// Refused replacement (r = 0) and a failed save: the file, the record (also after the resampling of
// a turned raster) and the drawing as before.
TEST_F(CropTest, RefusedOrFailedCropChangesNothing)
{
    const QString path = Raster(QStringLiteral("keep.tif"), 24, 0, 10, 0.3);
    const QByteArray original = Bytes(path);
    Start();
    PRas ras = Listed(path);
    const Placement before = PlacementOf(*ras);
    const Bitmap pixels = Pixels(path);
    struct Case {
        const char* name;
        std::function<int()> run;
        int result;
    };
    const Case cases[] = {
        {"new name refused", [&] {
             options.EditReplaceOriginalFile = false;
             host.writable = 0; // the person gave no new name
             const int r = CropRect(ras, 5, 15, 20, 30);
             host.writable = 1;
             options.EditReplaceOriginalFile = true;
             return r;
         }, edit::NotDone},
        {"resampling delivers nothing", [&] {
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
             EXPECT_TRUE(host.LoadRasterForEditing(ras));
             TRasterEditor::TUndoCopy copy = editor->EditUndoSave(*ras);
             int r = 0;
             {
                 WriteFailureGuard failing(512);
                 r = editor->Crop2(ras, true, 5, 15, 20, 30, {}, {});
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
            ASSERT_TRUE(host.LoadRasterForEditing(ras));
        }
        EXPECT_EQ(ras->Image0->Width(), 40);
        EXPECT_EQ(ras->Image0->Pixel(17, 9), pixels.Pixel(17, 9));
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
            const QString path = Raster(QStringLiteral("%1%2.%3").arg(twin ? "twin" : "cut").arg(i).arg(QLatin1String(c.suffix)),
                                        c.bits, 1000.0 * i + (twin ? 500 : 0), 10, c.rotation);
            if (c.compression > 0) {
                TIMG_FILE_INFO info;
                info.Compression = c.compression;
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
        fake->ScriptRect(X + 5, 15, X + 20, 35);
        ASSERT_EQ(editor->Crop(ras, true), edit::Done);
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
        if (QLatin1String(c.suffix) == QLatin1String("tif")) {
            EXPECT_EQ(ReadTiffCompressionTag(subjects[i]), ReadTiffCompressionTag(twins[i]));
        }
        editor->EditUndo(ras);
        EXPECT_EQ(Bytes(subjects[i]), original);
        ExpectPlace(*ras, before);
    }
    CalState().UseDefaultImageSetup = true;
}

TEST_F(CropTest, ResampleRasterGivesEverythingBack)
{
    const QString srcPath = Raster(QStringLiteral("source.tif"), 8, 500);
    const QString path = Raster(QStringLiteral("turn.tif"), 8, 0, 10, 0.5);
    const QByteArray original = Bytes(path);
    Start();
    // A page in use: a source with points, the affine method with Hausbrandt, a destination.
    PRas src = Listed(srcPath), dst = Listed(path);
    host.SetSrcRas(src);
    host.SetDstRas(src);
    calibration.PutCpRow(510, 20, 5510, 1020);
    calibration.PutCpRow(520, 40, 5520, 1040);
    calibration.grid.InvertRowSelection(2);
    calibration.SetSelectedCalMethod(cmGeneralAffine);
    calibration.SetHausbrandt(true);
    CalState().AutoSaveReport = true;
    CalState().LastOutputPath = QStringLiteral("/somewhere/last.tif");
    calibration.grid.SelectCell(4, 2);
    const PageState before = StateOf();
    ASSERT_EQ(before.col, 4);
    PRas ras = dst;
    ASSERT_TRUE(host.LoadRasterForEditing(ras));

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
             ImageAllocator() = [&, allocator = ImageAllocator()](int width, int height, int bits) {
                 calibration.grid.SelectCell(1, 1);
                 return allocator(width, height, bits);
             };
         }, true},
    };
    const TImageAllocator allocator = ImageAllocator();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        QString message;
        PRas made = editor->ResampleRaster(ras, QString(), 0, &message);
        ImageAllocator() = allocator;
        EXPECT_EQ(made != nullptr, c.made) << message.toStdString();
        if (made) {
            EXPECT_EQ(made->Rotation, 0);
            EXPECT_TRUE(made->FilePath.isEmpty());
            EXPECT_GT(made->Width, 40);
            FreeRas(made);
        } else {
            EXPECT_FALSE(message.isEmpty());
        }
        EXPECT_TRUE(StateOf() == before);
        EXPECT_EQ(calibration.grid.Cells(4, 1), before.cells.value(1).split(u'|').value(4));
        EXPECT_EQ(Bytes(path), original);
        EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files), (QStringList{QStringLiteral("source.tif"), QStringLiteral("turn.tif")}))
            << "\"#nul\" writes nothing";
    }
    // The kept settings window's "replace the source raster" never reaches a borrowed run.
    CalSetupWindow().CheckBoxOverwriteSrcRaster->setChecked(true);
    const QString other = tree.file(QStringLiteral("turn$$$new.tif"));
    PRas made = editor->ResampleRaster(ras, other, 0);
    ASSERT_TRUE(made);
    EXPECT_EQ(Bytes(path), original);
    EXPECT_TRUE(QFileInfo::exists(other));
    FreeRas(made);
    EXPECT_TRUE(StateOf() == before);
    FreeCalSetupWindow();
}

class Straighten : public CropTest {
protected:
    QString path;
    QByteArray original;
    PRas ras = nullptr;
    void Prepare(int bits)
    {
        path = Raster(QStringLiteral("plan.tif"), bits, 0, 10, 0.5);
        original = Bytes(path);
        Raster(QStringLiteral("flat.tif"), 8, 1000);
        Start();
        ras = Listed(path);
        host.listView->selectAll();
    }
    QStringList Files() const { return QDir(tree.path()).entryList(QDir::Files); }
};

TEST_F(Straighten, TurnsRotatedRastersNorthUpAndUndoes)
{
    for (int bits : {1, 24}) {
        SCOPED_TRACE(bits);
        fake->Rasters.clear();
        for (const QString& f : QDir(tree.path()).entryList(QDir::Files))
            QFile::remove(tree.file(f));
        CalState() = TCalibrationState{};
        Prepare(bits);
        const QByteArray flat = Bytes(tree.file(QStringLiteral("flat.tif")));
        dialogs = ui::ScriptedPolicy{};
        dialogs.Queue(ui::mrYes);
        editor->MenuItemResampleRotatedClick();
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
        const FakeCad::Raster* d = fake->RasterOfRecord(ras);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->Rotation, 0);
        EXPECT_EQ(Bytes(tree.file(QStringLiteral("flat.tif"))), flat) << "an unrotated raster is left alone";
        editor->EditUndo(ras);
        EXPECT_EQ(Bytes(path), original);
        EXPECT_NEAR(ras->Rotation, 0.5, 1e-12);
        editor.reset();
        host.Clear();
    }
}

// The new file that cannot take the raster's place: the original stays, attached, and it is said.
TEST_F(Straighten, FailedMoveKeepsTheOriginal)
{
    Prepare(8);
    options.EditReplaceOriginalFile = false;
    dialogs.Queue(ui::mrYes);
    // While the new name is asked for, the new file goes.
    host.ensureWritable = [this](TRas& r) {
        const QDir folder(tree.path());
        for (const QString& made : folder.entryList({QStringLiteral(".plan.tif.~*.tmp.tif")}, QDir::Files | QDir::Hidden))
            QFile::remove(folder.filePath(made));
        r.FilePath = tree.file(QStringLiteral("renamed.tif"));
        return 2;
    };
    editor->MenuItemResampleRotatedClick();
    EXPECT_EQ(Bytes(path), original);
    EXPECT_EQ(ras->FilePath, path);
    EXPECT_NEAR(ras->Rotation, 0.5, 1e-12);
    EXPECT_TRUE(ras->uFile.isEmpty());
    ASSERT_TRUE(fake->RasterOfRecord(ras));
    EXPECT_NEAR(fake->RasterOfRecord(ras)->Rotation, 0.5, 1e-12);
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
    editor->MenuItemResampleRotatedClick();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QStringList texts;
    for (const auto& d : dialogs.ShownDialogs())
        texts << d.text;
    EXPECT_EQ(texts.filter(QStringLiteral("tylko do odczytu")).size(), 1) << texts.join(u'|').toStdString();
    EXPECT_EQ(Bytes(path), original);
    EXPECT_NEAR(ras->Rotation, 0.5, 1e-12);
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("flat.tif"), QStringLiteral("plan.tif")})) << "nothing was resampled";
    ASSERT_TRUE(fake->RasterOfRecord(ras));
    EXPECT_NEAR(fake->RasterOfRecord(ras)->Rotation, 0.5, 1e-12);
}

TEST_F(Straighten, NothingSelectedIsSaid)
{
    Prepare(8);
    host.listView->clearSelection();
    editor->MenuItemResampleRotatedClick();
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
    const QString source = tree.file(QStringLiteral("gdal/source.tif"));
    QDir().mkpath(QFileInfo(source).absolutePath());
    ASSERT_TRUE(QFile::copy(path, source));
    Start();
    PRas ras = Listed(path);
    TRas original;
    CopyGeoref(*ras, original);
    original.FilePath = source;
    ASSERT_EQ(SaveWorldFile(original), 1);
    host.listView->selectAll();
    editor->MenuItemResampleRotatedClick();
    ASSERT_EQ(ras->Rotation, 0);
    ASSERT_EQ(SaveWorldFile(*ras), 1);

    // GDAL's own extent of the straightened raster: the same corners but for a pixel.
    const QString free = tree.file(QStringLiteral("gdal/free.tif"));
    RunGdal(QStringLiteral("gdalwarp"), {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("near"), source, free});
    ExpectCornersOf(*ras, free, 1.5);

    // On our grid the nearest pixels agree but for pixels at the edges of the blocks.
    const QString aligned = tree.file(QStringLiteral("gdal/aligned.tif"));
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    RasterBounds(*ras, minX, minY, maxX, maxY);
    const auto number = [](double v) { return QString::number(v, 'g', 17); };
    RunGdal(QStringLiteral("gdalwarp"), {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("near"), QStringLiteral("-te"), number(minY),
                                         number(minX), number(maxY), number(maxX), QStringLiteral("-ts"),
                                         QString::number(ras->Width), QString::number(ras->Height), source, aligned});
    const Bitmap ours = Pixels(path), theirs = Pixels(aligned);
    ASSERT_EQ(ours.Width(), theirs.Width());
    ASSERT_EQ(ours.Height(), theirs.Height());
    int inside = 0, differ = 0;
    ForPixelsInsideBlocks(*ras, original, ours, [&](int x, int y, double, double) {
        ++inside;
        differ += ours.PixelColor(x, y) != theirs.PixelColor(x, y);
    });
    EXPECT_GT(inside, 200);
    EXPECT_EQ(differ, 0) << differ << " of " << inside;
}

} // namespace
