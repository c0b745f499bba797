/*
 * Tests the graphic class that holds pictures read through FreeImage, and the registration that
 * lets the general picture type choose it by file extension. The loading test runs between
 * registering and unregistering the formats. The others use the graphic directly and mostly fill
 * it with packed DIB data, as a clipboard paste would, so they need neither files nor
 * registration. The painting tests draw on small canvases and compare single pixels with the
 * source.
 */
#include "core/FreeImageRegisterFormat.h"

#include "testdata/support/TestSupport.h"

#include <FreeImage.h>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Registration outlives a single test, so it is undone afterwards. A test may unregister by
// itself, and TearDown then runs on an empty registry.
struct Registered : ::testing::Test {
    void SetUp() override { RegisterFreeImageFormats(); }
    void TearDown() override { UnregisterFreeImageFormats(); }
};

// A 2 x 2 colour PCX: 128-byte header, then per row the red, green and blue planes (values below 0xC0
// are stored as they are).
QByteArray TinyPcx()
{
    // Fields not set below stay zero, among them the minima and the high bytes. The maxima are
    // inclusive, so xmax 1 means a width of 2.
    QByteArray h(128, '\0');
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = 8;
    h[8] = 1;  // xmax
    h[10] = 1; // ymax
    h[65] = 3; // planes
    h[66] = 2; // bytes per line
    h[68] = 1;
    // The first row is red 10 20, green 30 40, blue 50 60, which makes its second pixel (20, 40,
    // 60).
    const char rows[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    return h + QByteArray(rows, sizeof rows);
}

TEST_F(Registered, PictureLoadsFreeImageFormats)
{
    testsupport::TempTree tree;
    TPicture pcx;
    ASSERT_TRUE(pcx.LoadFromFile(tree.write("tiny.pcx", TinyPcx())));
    // Ends the test if the class is another one; the static_cast below relies on that.
    ASSERT_NE(dynamic_cast<TFreeImageGraphic*>(pcx.Graphic()), nullptr);
    EXPECT_EQ(pcx.Graphic()->Width(), 2);
    const auto* g = static_cast<TFreeImageGraphic*>(pcx.Graphic());
    // Row 0 is the top row here, although FreeImage keeps its rows bottom-up.
    EXPECT_EQ(g->FreeBitmap().PixelColor(1, 0), qRgb(20, 40, 60));

    Bitmap b(3, 2, 24);
    const QString tga = tree.file("a.tga");
    ASSERT_TRUE(FreeImage_Save(FIF_TARGA, b.Dib(), QFile::encodeName(tga).constData(), 0));
    TPicture picture;
    EXPECT_TRUE(picture.LoadFromFile(tga));
    EXPECT_EQ(picture.Graphic()->Height(), 2);

    // These extensions get no class from the registration. Those in the next list do, and "PCX"
    // shows that the lookup ignores case.
    for (const char* own : {"bmp", "ico", "jpg", "jng"})
        EXPECT_TRUE(PictureClassFor(own).isEmpty()) << own;
    for (const char* ext : {"PCX", "tga", "targa", "png", "tif", "tiff", "gif"})
        EXPECT_EQ(PictureClassFor(ext), TFreeImageGraphic::ClassId) << ext;
    EXPECT_FALSE(PictureFormatDescription("pcx").isEmpty());

    // The same file loaded a moment ago, so the refusal below can only come from the emptied
    // registry.
    UnregisterFreeImageFormats();
    EXPECT_TRUE(RegisteredPictureExtensions().isEmpty());
    TPicture none;
    EXPECT_FALSE(none.LoadFromFile(tga));
}

TEST(TFreeImageGraphic, StreamsClipboardAndSize)
{
    TFreeImageGraphic g;
    EXPECT_TRUE(g.Empty());

    Bitmap source(5, 4, 8);
    // In a picture four rows high, row 1 mirrors to row 2, so one turned upside down on its way
    // would lose this mark.
    source.SetPixel(2, 1, 77);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    TFreeImageGraphic from;
    from.LoadFromClipboardFormat(CF_DIB, source.ToPackedDib());
    ASSERT_FALSE(from.Empty());
    ASSERT_TRUE(from.SaveToStream(buffer));
    // Saving leaves the position at the end, and loading starts from the current position.
    buffer.seek(0);
    ASSERT_TRUE(g.LoadFromStream(buffer));
    EXPECT_FALSE(g.Empty());
    EXPECT_EQ(g.Width(), 5);
    EXPECT_EQ(g.FreeBitmap().Pixel(2, 1), 77u);

    // The data is a valid 9 x 9 DIB, so only the format number can be the reason for ignoring it.
    g.LoadFromClipboardFormat(2 /* CF_BITMAP */, Bitmap(9, 9, 24).ToPackedDib());
    EXPECT_EQ(g.Width(), 5) << "other clipboard formats are ignored";
    int format = 0;
    QByteArray data;
    g.SaveToClipboardFormat(format, data);
    EXPECT_EQ(format, CF_DIB);
    EXPECT_EQ(Bitmap::FromPackedDib(data).Pixel(2, 1), 77u);

    TFreeImageGraphic copy;
    copy.Assign(&g);
    // Assigning null keeps the old content.
    copy.Assign(nullptr);
    EXPECT_EQ(copy.FreeBitmap().Pixel(2, 1), 77u);
    // Changing the width alone leaves the height and the 8-bit depth as they were.
    copy.SetWidth(11);
    EXPECT_EQ(copy.Width(), 11);
    EXPECT_EQ(copy.Height(), 4);
    EXPECT_EQ(copy.FreeBitmap().Bits(), 8);

    QImage canvas(10, 8, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        // The painter's block ends before the canvas is read, which finishes the painting.
        QPainter painter(&canvas);
        TFreeImageGraphic white;
        Bitmap w(1, 1, 24);
        w.SetPixel(0, 0, 0xFFFFFF);
        white.LoadFromClipboardFormat(CF_DIB, w.ToPackedDib());
        // One white pixel is stretched over the canvas and has to reach its last corner, (9, 7).
        white.Draw(painter, QRect(0, 0, 10, 8));
    }
    EXPECT_EQ(canvas.pixel(9, 7), qRgb(255, 255, 255));

    QBuffer junk;
    junk.setData("not a picture");
    junk.open(QIODevice::ReadOnly);
    // A failed load must leave the old picture in place.
    EXPECT_FALSE(g.LoadFromStream(junk));
    EXPECT_EQ(g.Width(), 5);
}

} // namespace

namespace {

// Takes the way of a clipboard paste through packed DIB bytes.
TFreeImageGraphic GraphicOf(const Bitmap& bitmap)
{
    TFreeImageGraphic g;
    g.LoadFromClipboardFormat(CF_DIB, bitmap.ToPackedDib());
    return g;
}

TEST(TFreeImageGraphic, PaintShowsTheNearestPixelOfTheShownPartOnly)
{
    // One step right adds 97 and one step down 131, so a sample taken from a neighbouring pixel is
    // noticed.
    Bitmap source(400, 300, 24);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            source.SetPixel(x, y, static_cast<uint32_t>(x * 97 + y * 131) & 0xFFFFFF);
    const TFreeImageGraphic g = GraphicOf(source);
    struct Case {
        const char* name;
        QRect rect;   // where the whole image is drawn
        QSize device; // of which only this much exists
        QRect clip;   // empty: none
    };
    // In the last case canvas point (0, 0) lies 300 to the right and 100 below the image's corner,
    // which gives source pixel 300.5 * 400 / 800 = 150 and 100.5 * 300 / 600 = 50.
    const Case cases[] = {
        {"a quarter, all shown", QRect(0, 0, 100, 75), QSize(100, 75), QRect()},
        {"a quarter, partly off the device", QRect(-20, -10, 100, 75), QSize(60, 40), QRect()},
        {"a quarter, clipped", QRect(0, 0, 100, 75), QSize(100, 75), QRect(30, 20, 25, 15)},
        {"twice the size, shifted", QRect(-300, -100, 800, 600), QSize(64, 48), QRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int paint = 0; paint < 2; ++paint) { // the second paint shows the kept image
            QImage canvas(c.device, QImage::Format_RGB32);
            canvas.fill(qRgb(1, 2, 3));
            {
                QPainter painter(&canvas);
                if (!c.clip.isEmpty())
                    painter.setClipRect(c.clip);
                g.Draw(painter, c.rect);
            }
            for (int y = 0; y < c.device.height(); ++y)
                for (int x = 0; x < c.device.width(); ++x) {
                    // Outside the clip the fill colour has to survive.
                    QRgb expected = qRgb(1, 2, 3);
                    if (c.clip.isEmpty() || c.clip.contains(x, y)) {
                        // Samples at the middle of the canvas pixel: at a quarter of the size, x =
                        // 0 gives 0.5 * 400 / 100 = 2, not column 0.
                        const int sx = static_cast<int>((x - c.rect.left() + 0.5) * 400 / c.rect.width());
                        const int sy = static_cast<int>((y - c.rect.top() + 0.5) * 300 / c.rect.height());
                        expected = source.PixelColor(sx, sy);
                    }
                    ASSERT_EQ(canvas.pixel(x, y), expected) << x << "," << y;
                }
        }
    }
}

TEST(TFreeImageGraphic, ABitmapTooLargeForADisplayImageStillPaintsWhatIsShown)
{
    // 16-bit pixels become 32-bit ones on display: a QImage this wide cannot exist.
    Bitmap wide(67200000, 1, 16);
    ASSERT_FALSE(wide.IsNull());
    // Only the first 50 pixels become white, so the border between 49 and 50 checks the position
    // at full scale.
    wide.FillRect(QRect(0, 0, 50, 1), wide.ValueForColor(qRgb(255, 255, 255)));
    // At 32 bits per pixel the row takes 2,150,400,000 bits, just more than the largest int,
    // 2,147,483,647; at 16 bits it takes half of that.
    EXPECT_TRUE(wide.ToQImage().isNull());
    TFreeImageGraphic g;
    g.LoadFromClipboardFormat(CF_DIB, wide.ToPackedDib());
    // Drops the source, so the painting can use only what the graphic holds.
    wide = Bitmap();
    QImage canvas(100, 1, QImage::Format_RGB32);
    canvas.fill(qRgb(9, 9, 9));
    {
        QPainter painter(&canvas);
        g.Draw(painter, QRect(0, 0, 67200000, 1));
    }
    EXPECT_EQ(canvas.pixel(49, 0), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(50, 0), qRgb(0, 0, 0));
}

} // namespace
