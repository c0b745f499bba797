// Cropping on the window's stand-in, the fake CAD and scripted dialogs: the raster's file, its record
// and its place in the drawing after every answer, and the undo step.
#include "mainwindow/edit/tests/CropTestSupport.h"
#include "mainwindow/edit/tests/DrawingEditorTest.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

using croptest::ExpectCornersOf;
using croptest::Pixels;
using croptest::Placement;
using croptest::PlacementOf;
using croptest::RunGdal;

class CropTest : public DrawingEditorTest {
protected:
    void SetUp() override { options.ShowRasterEditingWarnings = false; }

    QString Raster(const QString& name, int bits, double x, double y = 10, double rotation = 0, int block = 1)
    {
        return croptest::PatternRaster(*fake, tree.file(name), bits, x, y, rotation, block);
    }
    PRas Listed(const QString& path) const { return host.GetRasterFromRasLstByFilePath(path); }
    void Select(const QString& path)
    {
        host.listView->clearSelection();
        for (int i = 0; i < host.listView->topLevelItemCount(); ++i)
            if (host.listView->topLevelItem(i)->text(1) == path)
                host.listView->topLevelItem(i)->setSelected(true);
    }
    int CropRect(PRas& ras, double x0, double y0, double x1, double y1)
    {
        return croptest::CropRect(host, *editor, ras, x0, y0, x1, y1);
    }
    void ExpectPlace(const TRas& r, const Placement& p) { croptest::ExpectPlace(*fake, r, p); }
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

} // namespace
