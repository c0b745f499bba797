// Filter texts, compression names and the options form's rules.
#include "core/VTimgcvt.h"
#include "core/VTimgcvtHooks.h"
#include "core/VTimgcvtOption.h"

#include <gtest/gtest.h>

namespace {

struct WinXPGuard {
    bool old = ImageConverterSettings.WinXPmode;
    explicit WinXPGuard(bool on) { ImageConverterSettings.WinXPmode = on; }
    ~WinXPGuard() { ImageConverterSettings.WinXPmode = old; }
};

const QString kOpenTail =
    "|Grafika C64 Koala (*.koa)|*.koa|Mapa bitowa IFF (*.iff;*.lbm)|*.iff;*.lbm"
    "|Obraz wieloklatkowy MNG (*.mng)|*.mng|Obraz Kodak PhotoCD (*.pcd)|*.pcd|Mapa bitowa PBM (*.pbm)|*.pbm"
    "|Obraz w odcieniach szarości PGM (*.pgm)|*.pgm|Mapa pikseli PPM (*.ppm)|*.ppm|Obraz Sun Raster (*.ras)|*.ras"
    "|Obraz Truevision Targa (*.tga;*.targa)|*.tga;*.targa|Mapa bitowa WBMP (*.wap;*.wbmp;*.wbm)|*.wap;*.wbmp;*.wbm"
    "|Obraz Dr. Halo (*.cut)|*.cut|Mapa bitowa X11 (*.xbm)|*.xbm|Mapa pikseli X11 (*.xpm)|*.xpm"
    "|Ikona Windows (*.ico)|*.ico";
const QString kTailPatterns = "*.koa;*.iff;*.lbm;*.mng;*.pcd;*.pbm;*.pgm;*.ppm;*.ras;*.tga;*.targa;*.wap;*.wbmp;"
                              "*.wbm;*.cut;*.xbm;*.xpm;*.ico";

TEST(ImageFilters, OpenFilterTexts)
{
    {
        WinXPGuard guard(false);
        EXPECT_EQ(ImageOpenFilter(),
                  QString::fromUtf8("Obsługiwane formaty|*.bmp;*.tif;*.tiff;*.jpg;*.jif;*.jpeg;*.jpe;*.jng;*.pcx;*.dcx;"
                                    "*.xif;*.png;") +
                      kTailPatterns +
                      "|Mapa bitowa Windows (*.bmp)|*.bmp|Obraz TIFF (*.tif;*.tiff)|*.tif;*.tiff"
                      "|Obraz JPEG (*.jpg;*.jif;*.jpeg;*.jpe;*.jng)|*.jpg;*.jif;*.jpeg;*.jpe;*.jng"
                      "|Obraz PCX/DCX (*.pcx,*.dcx)|*.pcx;*.dcx|Obraz XIF (*.xif)|*.xif|Obraz PNG (*.png)|*.png" +
                      kOpenTail);
    }
    WinXPGuard guard(true);
    EXPECT_EQ(ImageOpenFilter(),
              QString::fromUtf8("Obsługiwane formaty|*.bmp;*.tif;*.tiff;*.jpg;*.jif;*.jpeg;*.jpe;*.jng;*.pcx;*.png;"
                                "*.gif;") +
                  kTailPatterns +
                  "|Mapa bitowa Windows (*.bmp)|*.bmp|Obraz TIFF (*.tif;*.tiff)|*.tif;*.tiff"
                  "|Obraz JPEG (*.jpg;*.jif;*.jpeg;*.jpe;*.jng)|*.jpg;*.jif;*.jpeg;*.jpe;*.jng"
                  "|Obraz Zsoft Paintbrush (*.pcx)|*.pcx|Obraz PNG (*.png)|*.png|Obraz GIF (*.gif)|*.gif" +
                  kOpenTail);
}

TEST(ImageFilters, SaveFilterByDepth)
{
    const QString bmp = "Mapa bitowa Windows (*.bmp)|*.bmp", tif = "Obraz TIFF (*.tif;*.tiff)|*.tif",
                  jpg = "Obraz JPEG (*.jpg;*.jpeg)|*.jpg", gif = "Obraz GIF (*.gif)|*.gif",
                  png = "Obraz PNG (*.png)|*.png", tga = "Obraz Truevision Targa (*.tga)|*.tga";
    const Bitmap b1(1, 1, 1), b8(1, 1, 8), b16(1, 1, 16, true), b24(1, 1, 24);
    EXPECT_EQ(ImageSaveFilter(&b1), QStringList({bmp, tif, png}).join('|'));
    EXPECT_EQ(ImageSaveFilter(&b8), QStringList({bmp, tif, jpg, gif, png, tga}).join('|'));
    EXPECT_EQ(ImageSaveFilter(nullptr), ImageSaveFilter(&b8));
    EXPECT_EQ(ImageSaveFilter(&b16), QStringList({bmp, tif, tga}).join('|'));
    EXPECT_EQ(ImageSaveFilter(&b24), QStringList({bmp, tif, jpg, png, tga}).join('|'));

    // A format's name is a translated text whose key is its English name.
    SetImgCvtUiHandlers({}, [](const QString& key, const QString& polish) { return key == "Tagged Image File Format" ? key : polish; });
    EXPECT_EQ(ImageSaveFilter(&b1), QStringList({bmp, "Tagged Image File Format (*.tif;*.tiff)|*.tif", png}).join('|'));
    SetImgCvtUiHandlers({}, {});
}

TEST(ImageFilters, CanLoadAndSave)
{
    WinXPGuard guard(false);
    const Bitmap b1(1, 1, 1), b24(1, 1, 24);
    EXPECT_TRUE(CanSaveImageFile(&b24, "/x/a.jpeg"));
    EXPECT_TRUE(CanSaveImageFile(&b24, "/x/a.JPG"));
    EXPECT_FALSE(CanSaveImageFile(&b1, "/x/a.jpg"));
    EXPECT_TRUE(CanSaveImageFile(&b1, "/x/a.tiff"));
    EXPECT_FALSE(CanSaveImageFile(&b24, "/x/a"));
    EXPECT_TRUE(CanLoadImageFile("a.TIF"));
    EXPECT_TRUE(CanLoadImageFile("a.ico"));
    EXPECT_TRUE(CanLoadImageFile("a.dcx"));
    EXPECT_FALSE(CanLoadImageFile("a.cit"));
    EXPECT_FALSE(CanLoadImageFile("a.gif")) << "GIF is offered only with the system converter";
    EXPECT_FALSE(CanLoadImageFile("noextension"));
}

TEST(ImageFilters, CompressionNamesFlagsAndTags)
{
    struct Row {
        int code;
        const char* name;
        int flag;
    } rows[] = {{0, "Domyślna", 0}, {1, "Brak", 0x0800}, {2, "CCITT FAX 3", 0x1000},
                {3, "CCITT FAX 3 (Modified Huffman)", 0}, {4, "PackBits", 0x0100}, {5, "CCITT FAX 4", 0x2000},
                {6, "JPEG", 0x8000}, {7, "Unknown", 0}, {8, "CCITT FAX 3 (2D)", 0}, {9, "LZW", 0x4000},
                {-1, "Unknown", 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(TiffCompressionName(r.code), QString::fromUtf8(r.name)) << r.code;
        EXPECT_EQ(FreeImageTiffFlag(r.code), r.flag) << r.code;
    }
    const std::pair<int, int> tags[] = {{1, 1}, {2, 4}, {3, 2}, {4, 5}, {5, 9}, {6, 6}, {7, 6}, {32773, 4},
                                        {32809, 4}, {32766, 4}, {32771, 4}, {8, -1}, {-1, -1}};
    for (const auto& [tag, code] : tags)
        EXPECT_EQ(CompressionFromTiffTag(tag), code) << tag;
}

TEST(ImageOptions, CompressionButtons)
{
    EXPECT_TRUE(TiffCompressionEnabled(5, pf1bit, false));
    EXPECT_FALSE(TiffCompressionEnabled(5, pf24bit, false));
    EXPECT_FALSE(TiffCompressionEnabled(3, pf1bit, true));
    EXPECT_TRUE(TiffCompressionEnabled(6, pf8bit, false));
    EXPECT_FALSE(TiffCompressionEnabled(6, pf32bit, false));
    EXPECT_FALSE(TiffCompressionEnabled(9, pf1bit, false));
    EXPECT_TRUE(TiffCompressionEnabled(1, pf1bit, false));

    EXPECT_EQ(PreselectedTiffCompression(-1, true, true, pf1bit, false), 0);
    EXPECT_EQ(PreselectedTiffCompression(0, false, true, pf1bit, false), 1);
    EXPECT_EQ(PreselectedTiffCompression(5, true, true, pf1bit, false), 5);
    EXPECT_EQ(PreselectedTiffCompression(5, false, true, pf24bit, false), -1) << "a disabled button is not checked";
    EXPECT_EQ(PreselectedTiffCompression(8, true, true, pf1bit, false), 0);
    EXPECT_EQ(PreselectedTiffCompression(9, true, false, pf1bit, false), 9);
}

} // namespace
