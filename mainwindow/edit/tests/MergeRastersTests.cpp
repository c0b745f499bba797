// Merging the selected rasters on the window's stand-in and the fake CAD with scripted dialogs: depths
// and palettes, pixel sizes, rotated rasters, the sources left as they were, cancel and failed saves, the
// messages, and the result against gdal_merge.py.
#include "mainwindow/edit/tests/EditorTest.h"

#include "calibration/tests/GeorefTestSupport.h"
#include "calibration/tests/ToolRun.h"

#include <cmath>

namespace {

class MergeRastersTest : public EditorTest {
protected:
    struct Placed {
        QString path;
        double x, y, pixel;
        double rotation = 0;
    };

    // A raster file of the bitmap, placed in the drawing with square pixels of that size and listed; with
    // world, its world file as well (for the GDAL tools).
    QString Put(const QString& name, const Bitmap& b, double x, double y, double pixel, double rotation = 0,
                bool world = false, double dpi = 0)
    {
        const QString path = tree.file(name);
        TIMG_FILE_INFO info;
        info.Xdpi = info.Ydpi = dpi;
        EXPECT_EQ(SaveImageFile(b, path, info), 0);
        FakeCad::Raster r;
        r.FilePath = path;
        r.x = x;
        r.y = y;
        r.dimx = b.Height() * pixel;
        r.dimy = b.Width() * pixel;
        r.Width = b.Width();
        r.Height = b.Height();
        r.Rotation = rotation;
        fake->AddRaster(r);
        auto* listed = new TRas;
        listed->FilePath = listed->SavedFilePath = path;
        listed->x = x, listed->y = y, listed->dimx = r.dimx, listed->dimy = r.dimy, listed->Rotation = rotation;
        listed->Width = r.Width, listed->Height = r.Height;
        host.List(listed);
        if (world) {
            QFile file(WorldFileName(path));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("%1\r\n0\r\n0\r\n%2\r\n%3\r\n%4\r\n")
                           .arg(pixel)
                           .arg(-pixel)
                           .arg(y + pixel / 2, 0, 'f', 6)
                           .arg(x + r.dimx - pixel / 2, 0, 'f', 6)
                           .toLatin1());
        }
        return path;
    }
    static Bitmap White(int width, int height, int bits)
    {
        Bitmap b(width, height, bits);
        b.FillRect(QRect(0, 0, width, height), b.ValueForColor(qRgb(255, 255, 255)));
        return b;
    }
    static Bitmap Load(const QString& path)
    {
        Bitmap b;
        EXPECT_EQ(LoadBitmapFile(b, path), 0) << path.toStdString();
        return b;
    }
    // Selects every listed raster and merges into `target`.
    void MergeAll(const QString& target)
    {
        host.listView->selectAll();
        dialogs.Queue(ui::mrOk, target);
        editor->MergeRasters();
        EXPECT_EQ(dialogs.Unanswered(), 0) << Texts().join(u'|').toStdString();
        EXPECT_EQ(dialogs.Pending(), 0);
    }
    const FakeCad::Raster* Attached(const QString& path) const
    {
        for (const FakeCad::Raster& r : fake->Rasters)
            if (r.FilePath == path)
                return &r;
        return nullptr;
    }
};

TEST_F(MergeRastersTest, TwoAdjacentBlackAndWhiteRastersBecomeOneWithTheBlackOfBoth)
{
    Start();
    Bitmap a = White(40, 30, 1), b = White(40, 30, 1);
    a.FillRect(QRect(3, 5, 10, 4), 0);
    b.FillRect(QRect(0, 0, 7, 30), 0);
    const QString pa = Put(QStringLiteral("a.tif"), a, 100, 200, 1);
    const QString pb = Put(QStringLiteral("b.tif"), b, 100, 240, 1);
    const QByteArray bytesA = Bytes(pa), bytesB = Bytes(pb);
    const QString target = tree.file(QStringLiteral("m.tif"));
    MergeAll(target);

    const Bitmap m = Load(target);
    ASSERT_EQ(m.Bits(), 1);
    ASSERT_EQ(m.Width(), 80);
    ASSERT_EQ(m.Height(), 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) {
            const bool black = (x >= 3 && x < 13 && y >= 5 && y < 9) || (x >= 40 && x < 47);
            ASSERT_EQ(m.Pixel(x, y), black ? 0u : 1u) << x << "," << y;
        }
    const FakeCad::Raster* attached = Attached(target);
    ASSERT_NE(attached, nullptr);
    EXPECT_DOUBLE_EQ(attached->x, 100);
    EXPECT_DOUBLE_EQ(attached->y, 200);
    EXPECT_DOUBLE_EQ(attached->dimx, 30);
    EXPECT_DOUBLE_EQ(attached->dimy, 80);
    EXPECT_EQ(host.listUpdates, 1) << "the list read again with the merged raster";
    // The sources: files and loaded bitmaps as they were.
    EXPECT_EQ(Bytes(pa), bytesA);
    EXPECT_EQ(Bytes(pb), bytesB);
    for (PRas r : host.rasters) {
        if (r->FilePath == pa) {
            EXPECT_EQ(r->Image0->Pixel(0, 0), 1u);
        }
    }
    EXPECT_EQ(dialogs.Unanswered(), 0);
}

TEST_F(MergeRastersTest, OneBitAndTrueColourGiveTrueColourWithTheLaterOnTopExceptItsWhite)
{
    Start();
    Bitmap mono = White(20, 10, 1), colour = White(20, 10, 24);
    mono.FillRect(QRect(0, 0, 20, 10), 0); // all black
    colour.FillRect(QRect(0, 0, 5, 10), 0x0000FFu); // blue on the left, white elsewhere
    Put(QStringLiteral("mono.tif"), mono, 0, 0, 1);
    Put(QStringLiteral("colour.tif"), colour, 0, 10, 1); // overlaps the mono raster's right half
    const QString target = tree.file(QStringLiteral("m.tif"));
    MergeAll(target);

    const Bitmap m = Load(target);
    ASSERT_EQ(m.Bits(), 24);
    ASSERT_EQ(m.Width(), 30);
    EXPECT_EQ(m.PixelColor(2, 3) & 0xFFFFFFu, 0x000000u);  // mono alone
    EXPECT_EQ(m.PixelColor(12, 3) & 0xFFFFFFu, 0x0000FFu); // the colour raster over it
    EXPECT_EQ(m.PixelColor(17, 3) & 0xFFFFFFu, 0x000000u); // its white lets the black through
    EXPECT_EQ(m.PixelColor(25, 3) & 0xFFFFFFu, 0xFFFFFFu); // nothing below: white
}

TEST_F(MergeRastersTest, PalettesAreMatchedByColourAndThePixelIsTheFinest)
{
    Start();
    // A: 8 bits, pixel 0.1, its own palette (index 1 red). B: 8 bits, pixel 0.2, grey ramp. B is the
    // later item of equal depth, so its palette is the model's; A's red becomes the nearest grey.
    Bitmap a(10, 10, 8), b(10, 10, 8);
    a.SetPaletteColor(0, qRgb(255, 255, 255));
    a.SetPaletteColor(1, qRgb(90, 90, 90));
    a.FillRect(QRect(0, 0, 10, 10), 0);
    a.FillRect(QRect(0, 0, 5, 10), 1);
    b.FillRect(QRect(0, 0, 10, 10), 255);
    b.FillRect(QRect(0, 0, 10, 1), 20);
    Put(QStringLiteral("a.tif"), a, 0, 0, 0.1, 0, false, 600);
    Put(QStringLiteral("b.tif"), b, 0, 1, 0.2, 0, false, 150);
    const QString target = tree.file(QStringLiteral("m.bmp"));
    MergeAll(target);
    // The model's 150 dpi at its pixel of 0.2 become 300 dpi at the merged pixel of 0.1.
    double xdpi = 0, ydpi = 0;
    ASSERT_TRUE(ReadBmpResolution(target, xdpi, ydpi));
    EXPECT_NEAR(xdpi, 300, 0.1);
    EXPECT_NEAR(ydpi, 300, 0.1);

    const Bitmap m = Load(target);
    ASSERT_EQ(m.Bits(), 8);
    ASSERT_EQ(m.Width(), 30) << "x from 0 to 3 at 0.1";
    ASSERT_EQ(m.Height(), 20) << "y from 0 to 2 at 0.1";
    EXPECT_EQ(m.PaletteColor(90) & 0xFFFFFFu, 0x5A5A5Au) << "the model's grey ramp";
    EXPECT_EQ(m.Pixel(2, 15), 90u) << "A's grey by its colour";
    EXPECT_EQ(m.Pixel(7, 15), 255u) << "A's white is transparent";
    // B's top row of pixels is 0.2 high: two rows of the merged raster.
    EXPECT_EQ(m.Pixel(10, 0), 20u);
    EXPECT_EQ(m.Pixel(29, 1), 20u);
    EXPECT_EQ(m.Pixel(10, 2), 255u);
    const FakeCad::Raster* attached = Attached(target);
    ASSERT_NE(attached, nullptr);
    EXPECT_NEAR(attached->dimx / 20, 0.1, 1e-12);
    EXPECT_NEAR(attached->dimy / 30, 0.1, 1e-12);
}

TEST_F(MergeRastersTest, RotatedRasterTakesPartNorthUp)
{
    Start();
    // A quarter turn counter-clockwise about the lower-left corner: the raster's top edge faces west.
    Bitmap r = White(8, 4, 1), other = White(4, 4, 1);
    r.FillRect(QRect(0, 0, 1, 1), 0); // top-left pixel
    Put(QStringLiteral("r.tif"), r, 0, 0, 1, M_PI / 2);
    Put(QStringLiteral("o.tif"), other, 0, 0, 1);
    const QString target = tree.file(QStringLiteral("m.tif"));
    MergeAll(target);

    // r covers northing 0..8, easting -4..0: its rows run west to east, its columns south to north, so
    // its top-left pixel lies at the south-west corner.
    const Bitmap m = Load(target);
    ASSERT_EQ(m.Width(), 8);
    ASSERT_EQ(m.Height(), 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(m.Pixel(x, y), x == 0 && y == 7 ? 0u : 1u) << x << "," << y;
}

TEST_F(MergeRastersTest, MessagesCancelAndFailedSave)
{
    Start();
    Bitmap a = White(10, 10, 1);
    a.FillRect(QRect(0, 0, 3, 3), 0);
    Put(QStringLiteral("a.tif"), a, 0, 0, 1);
    Put(QStringLiteral("b.tif"), a, 0, 10, 1);
    TRasterEditor& z = *editor;
    const size_t rasters = fake->Rasters.size();

    host.Select({0});
    dialogs.Queue(ui::mrOk);
    z.MergeRasters();
    EXPECT_EQ(Texts().last(), u"Zaznacz na liście 2 lub więcej rastrów i spróbuj ponownie.");

    // Cancelled: nothing written, nothing attached.
    host.listView->selectAll();
    const QStringList before = QDir(tree.path()).entryList(QDir::Files);
    dialogs.Queue(ui::mrCancel);
    z.MergeRasters();
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files), before);
    EXPECT_EQ(fake->Rasters.size(), rasters);

    // A file that cannot be written is said so and the dialog comes again.
    const QString target = tree.file(QStringLiteral("m.tif"));
    dialogs.Queue(ui::mrOk, tree.file(QStringLiteral("missing/m.tif")));
    dialogs.Queue(ui::mrOk); // the message
    dialogs.Queue(ui::mrOk, target);
    z.MergeRasters();
    EXPECT_TRUE(Texts().contains(QStringLiteral("Nie mogę nadpisać rastra, spróbuj podać inną nazwę pliku.")));
    EXPECT_TRUE(QFileInfo(target).isFile());
    EXPECT_NE(Attached(target), nullptr);
    EXPECT_EQ(dialogs.Unanswered(), 0);
}

TEST_F(MergeRastersTest, TooLargeForMemoryOrThirtyTwoBitsIsMsg79)
{
    Start();
    const Bitmap a = White(10, 10, 24);
    Put(QStringLiteral("a.tif"), a, 0, 0, 0.001);
    Put(QStringLiteral("b.tif"), a, 0, 5e6, 0.001); // 5e9 columns
    Put(QStringLiteral("c.tif"), a, 3e4, 3e4, 0.001); // with a: 3e7 x 3e7 pixels
    TRasterEditor& z = *editor;
    for (const auto& rows : {std::initializer_list<int>{0, 1}, std::initializer_list<int>{0, 2}}) {
        host.Select(rows);
        const size_t shown = dialogs.ShownDialogs().size();
        z.MergeRasters();
        ASSERT_EQ(dialogs.ShownDialogs().size(), shown + 1);
        EXPECT_TRUE(Texts().last().startsWith(QStringLiteral("Wystąpił błąd podczas tworzenia nowego rastra.")));
        EXPECT_TRUE(Texts().last().contains(QStringLiteral("Prawdopodobnie zabrakło pamięci")));
    }
}

TEST_F(MergeRastersTest, SameAsGdalMergeForBlackAndWhiteAndGrey)
{
    SKIP_WITHOUT_TOOL("gdal_merge.py");
    if (!georeftest::HavePythonGdal())
        GTEST_SKIP() << "python3-gdal is not installed";
    struct Case {
        const char* name;
        int bits;
        uint32_t white;
    };
    for (const Case c : {Case{"1-bit", 1, 1}, Case{"grey", 8, 255}}) {
        SCOPED_TRACE(c.name);
        Start();
        // Pixel 1 and pixel 0.5, overlapping, with content in the overlap.
        Bitmap a = White(24, 16, c.bits), b = White(20, 30, c.bits);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x)
                if ((x * 3 + y * 5) % 7 < 3)
                    a.SetPixel(x, y, c.bits == 1 ? 0 : uint32_t((x * 11 + y) % 200));
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 20; ++x)
                if ((x + 2 * y) % 5 == 0)
                    b.SetPixel(x, y, c.bits == 1 ? 0 : uint32_t(40 + x));
        const QString pa = Put(QStringLiteral("%1-a.tif").arg(c.name), a, 1000, 5000, 1, 0, true);
        const QString pb = Put(QStringLiteral("%1-b.tif").arg(c.name), b, 1006, 5010, 0.5, 0, true);
        const QString target = tree.file(QStringLiteral("%1-m.tif").arg(c.name));
        MergeAll(target);
        editor.reset();
        host.Clear();

        const QString gdal = tree.file(QStringLiteral("%1-gdal.tif").arg(c.name));
        RunTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("/usr/bin/gdal_merge.py"), QStringLiteral("-q"),
                                                     QStringLiteral("-o"), gdal, QStringLiteral("-n"), QString::number(c.white),
                                                     QStringLiteral("-init"), QString::number(c.white),
                                                     QStringLiteral("-ps"), QStringLiteral("0.5"), QStringLiteral("0.5"), pa, pb});
        const QByteArray dump = georeftest::RunPython(
            QStringLiteral("from osgeo import gdal\nd = gdal.Open('%1')\na = d.GetRasterBand(1).ReadAsArray()\n"
                           "print(d.RasterXSize, d.RasterYSize)\nprint(' '.join(str(v) for v in a.flatten()))\n")
                .arg(gdal));
        const std::vector<double> values = Numbers(dump);
        const Bitmap m = Load(target);
        ASSERT_GE(values.size(), 2u);
        ASSERT_EQ(int(values[0]), m.Width());
        ASSERT_EQ(int(values[1]), m.Height());
        ASSERT_EQ(values.size(), size_t(2 + m.Width() * m.Height()));
        int differ = 0;
        for (int y = 0; y < m.Height(); ++y)
            for (int x = 0; x < m.Width(); ++x)
                differ += m.Pixel(x, y) != uint32_t(values[size_t(2 + y * m.Width() + x)]);
        EXPECT_EQ(differ, 0);
    }
}

} // namespace
