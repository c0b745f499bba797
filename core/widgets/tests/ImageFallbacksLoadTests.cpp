// The load routes of the fallbacks on real files: the automation's route, the picture classes (TGA and
// PCX through the whole cascade), the CIT converter library and the ImageMagick runner.
#include "core/widgets/tests/FallbackSupport.h"

#include "core/FreeImageRegisterFormat.h"
#include "core/ImageMagick.h"

#include <FreeImage.h>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

// An 8-bit, one-plane, run-length encoded PCX of the pattern (FreeImage reads PCX but does not write it).
QByteArray PcxOf(const Bitmap& b)
{
    // Rows are stored with an even number of bytes: a width of 7 gives 8, and a width of 8 stays
    // 8.
    const int w = b.Width(), h = b.Height(), line = (w + 1) / 2 * 2;
    QByteArray out(128, '\0');
    // Header numbers are 16 bits wide with the low byte first, so 300 goes out as 0x2C, 0x01.
    const auto put16 = [&](int at, int v) {
        out[at] = char(v & 0xFF);
        out[at + 1] = char(v >> 8);
    };
    out[0] = 0x0A;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    // The window's corners are inclusive, so the last column and row are stored, not the size. The
    // top-left corner keeps the zeros of the fill.
    put16(8, w - 1);
    put16(10, h - 1);
    put16(12, 72);
    put16(14, 72);
    out[65] = 1;
    // A reader steps from row to row by this padded length, so it must equal the number of bytes
    // the loop below encodes for a row.
    put16(66, line);
    put16(68, 1);
    // Runs start anew in each row. The inner loop has no step of its own because x moves on by the
    // length of the run just written.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < line;) {
            const uint8_t v = x < w ? uint8_t(b.Pixel(x, y)) : 0;
            int run = 1;
            // The count has six bits, hence the limit of 63: 70 equal pixels go out as runs of 63
            // and 7. Zero pixels at the right edge may merge with the padding byte.
            while (x + run < line && run < 63 && (x + run < w ? uint8_t(b.Pixel(x + run, y)) : 0) == v)
                ++run;
            // Three pixels of 7 become C3 07, and a lone 7 is just 07. A lone value with both top
            // bits set would be read as a count, so it gets a count of one: C5 becomes C1 C5.
            if (run > 1 || (v & 0xC0) == 0xC0)
                out += char(0xC0 | run);
            out += char(v);
            x += run;
        }
    // The 256-colour palette stands at the end of the file, after this marker byte.
    out += char(0x0C);
    // The table has a fixed length of 768 bytes, so entries the bitmap lacks are filled with
    // black.
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < b.PaletteSize() ? b.PaletteColor(i) : 0;
        out += char(qRed(c));
        out += char(qGreen(c));
        out += char(qBlue(c));
    }
    return out;
}

// Real stages except a FreeImage reader that fails, so that the cascade reaches the picture fallback.
struct NoFreeImageReader : ImageStages {
    int ReadFreeImage(Bitmap&, const QString&, TIMG_FILE_INFO&) override { return imgcvt::FreeImageFailed; }
};

using LoadRoutes = FallbackTest;

} // namespace

TEST_F(LoadRoutes, AutomationRouteReadsTiffStraightIntoTheBitmapAndOthersThroughATemporaryBmp)
{
    const Bitmap mono = Pattern(1, 33, 9);
    const QString tiff = tree.file("scan.tif");
    ASSERT_EQ(SaveImageFile(mono, tiff, {300, 300, 9, -1}), 0);

    Bitmap bmp;
    TIMG_FILE_INFO info;
    EXPECT_EQ(LoadImageFile(bmp, tiff, info), 0);
    EXPECT_EQ(wia.creations, 1) << "the automation read the options";
    // A conversion would have recorded at least its FormatID, so an empty list shows that the TIFF
    // was read directly.
    EXPECT_TRUE(wia.properties.isEmpty()) << "no conversion: " << wia.properties.join(", ").toStdString();
    EXPECT_TRUE(SamePixels(bmp, mono));
    EXPECT_EQ(bmp.PaletteColor(0), qRgb(0, 0, 0));
    EXPECT_EQ(info.Compression, 9);
    EXPECT_NEAR(info.Xdpi, 300, 0.01);
    EXPECT_TRUE(TempLeftovers().isEmpty()) << TempLeftovers().join(", ").toStdString();

    const Bitmap colour = Pattern(24, 17, 5);
    const QString rgbTiff = tree.file("photo.tiff");
    ASSERT_EQ(SaveImageFile(colour, rgbTiff, {150, 150, 5, -1}), 0);
    // Called directly, the route shows its own return code, and no other stage of the cascade can
    // stand in for it.
    EXPECT_EQ(fallbacks.LoadViaWia(bmp, rgbTiff, info), 0);
    EXPECT_TRUE(SamePixels(bmp, colour));
    EXPECT_TRUE(wia.properties.isEmpty());

    const QString png = tree.file("scan.png");
    ASSERT_EQ(SaveImageFile(mono, png, {}), 0);
    EXPECT_EQ(fallbacks.LoadViaWia(bmp, png, info), 0);
    // The whole list is compared: the temporary BMP gets its format and no filter property.
    EXPECT_EQ(wia.properties, QStringList{"FormatID=" + QString(os::WiaFormatBmp)});
    EXPECT_TRUE(SamePixels(bmp, mono));
    EXPECT_TRUE(TempLeftovers().isEmpty()) << TempLeftovers().join(", ").toStdString();

    // The route applies only with the mode on and to the automation's formats.
    wia.properties.clear();
    // This TIFF loaded above, so the mode alone accounts for the 46.
    ImageConverterSettings.WinXPmode = false;
    EXPECT_EQ(fallbacks.LoadViaWia(bmp, tiff, info), 46);
    // The mode must be on again before the TGA is tried; otherwise its 46 would come from the mode
    // and not from the format.
    ImageConverterSettings.WinXPmode = true;
    const QString tga = tree.file("a.tga");
    ASSERT_EQ(SaveImageFile(Pattern(24), tga, {}), 0);
    EXPECT_EQ(fallbacks.LoadViaWia(bmp, tga, info), 46);
    EXPECT_TRUE(wia.properties.isEmpty());

    // An automation that cannot load the file answers its code.
    wia.fail = ScriptedWia::FailLoad;
    // 46 says that the route does not apply, 44 that it applied and the load failed.
    EXPECT_EQ(fallbacks.LoadViaWia(bmp, tiff, info), 44);
}

TEST_F(LoadRoutes, TgaAndPcxLoadThroughTheWholeCascade)
{
    RegisterFreeImageFormats();
    const Bitmap colour = Pattern(24), palette = Pattern(8);
    const QString tga = tree.file("colour.tga");
    ASSERT_EQ(SaveImageFile(colour, tga, {}), 0);
    const QString pcx = tree.write("palette.pcx", PcxOf(palette));
    const struct {
        QString file;
        // A reference, so the bitmaps must outlive the array; both are locals declared before it.
        const Bitmap& expected;
    } files[] = {{tga, colour}, {pcx, palette}};

    NoFreeImageReader noFreeImage;
    // Null stands for the usual stages. The casts give both elements one type, without which the
    // list's type could not be deduced.
    for (ImageStages* stages : {static_cast<ImageStages*>(nullptr), static_cast<ImageStages*>(&noFreeImage)})
        for (const auto& f : files) {
            SCOPED_TRACE(QFileInfo(f.file).fileName().toStdString() + (stages ? " (picture class)" : ""));
            SetImageStages(stages);
            Bitmap bmp;
            TIMG_FILE_INFO info;
            EXPECT_EQ(LoadImageFile(bmp, f.file, info), 0);
            EXPECT_TRUE(SamePixels(bmp, f.expected));
        }

    // The automation cannot read these: its result does not decide the picture fallback's.
    TIMG_FILE_INFO info;
    for (const auto& f : files) {
        Bitmap bmp;
        // The empty target asks for the source's options without a conversion, so one info can
        // serve as both source and target.
        EXPECT_EQ(fallbacks.ConvertImageWia(f.file, QString(), info, info), 44);
        EXPECT_EQ(fallbacks.LoadViaPicture(bmp, f.file, info), 0);
        EXPECT_TRUE(SamePixels(bmp, f.expected));
    }
    Bitmap bmp;
    EXPECT_EQ(fallbacks.LoadViaPicture(bmp, tree.write("broken.tga", "not an image"), info), 46);
    EXPECT_TRUE(bmp.IsNull());
}

TEST_F(LoadRoutes, PictureFallbackThroughQtKeepsBlackZero)
{
    // A bilevel PNG whose palette has white at 0 comes back with black at 0 and the same picture.
    FIBITMAP* dib = FreeImage_Allocate(10, 4, 1);
    RGBQUAD* pal = FreeImage_GetPalette(dib);
    pal[0] = {255, 255, 255, 0};
    pal[1] = {0, 0, 0, 0};
    FreeImage_GetScanLine(dib, 0)[0] = 0xA0; // bottom row: black, white, black, white...
    const QString png = tree.file("inverted.png");
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, dib, QFile::encodeName(png).constData(), 0));
    FreeImage_Unload(dib);

    Bitmap bmp;
    TIMG_FILE_INFO info;
    EXPECT_EQ(fallbacks.LoadViaPicture(bmp, png, info), 0);
    ASSERT_EQ(bmp.Bits(), 1);
    // Swapping the palette alone would give the negative. The pixel bits have to be inverted with
    // it, which the colour checks below prove.
    EXPECT_EQ(bmp.PaletteColor(0), qRgb(0, 0, 0));
    EXPECT_EQ(bmp.PixelColor(0, 3), qRgb(0, 0, 0));
    EXPECT_EQ(bmp.PixelColor(1, 3), qRgb(255, 255, 255));
    EXPECT_EQ(bmp.PixelColor(4, 3), qRgb(255, 255, 255));
    EXPECT_EQ(bmp.PixelColor(0, 0), qRgb(255, 255, 255));
}

namespace {

class CitRoute : public FallbackTest {
protected:
    const QString library = QStringLiteral(SHEETSMITH_TEST_CIT);
    // Gives a file called name that holds the bytes of b saved as BMP, so the expected result of a
    // conversion is b itself. Each call overwrites fixture.bmp.
    QString BmpBytesFile(const QString& name, const Bitmap& b)
    {
        const QString bmp = tree.file("fixture.bmp");
        EXPECT_EQ(SaveImageFile(b, bmp, {}), 0);
        return tree.write(name, tree.read("fixture.bmp"));
    }
};

} // namespace

TEST_F(CitRoute, ConverterLibraryResults)
{
    Bitmap bmp;
    EXPECT_EQ(FindCitLibrary(), QString());
    // With no library found the content does not matter: the same text gives 81 below, once the
    // library can be loaded.
    EXPECT_EQ(fallbacks.ConvertCitToBmp(bmp, tree.write("x.cit", "NOFILE")), 80);

    os::SetToolFolder(QFileInfo(library).absolutePath());
    EXPECT_EQ(FindCitLibrary(), QFileInfo(library).absoluteFilePath());
    const Bitmap colour = Pattern(24);
    // The name has a space and a letter outside ASCII, so the path must survive both on its way
    // into the library.
    EXPECT_EQ(fallbacks.ConvertCitToBmp(bmp, BmpBytesFile("map sheet ż.cit", colour)), 0);
    EXPECT_TRUE(SamePixels(bmp, colour));
    EXPECT_EQ(fallbacks.ConvertCitToBmp(bmp, tree.write("nofile.cit", "NOFILE")), 81);
    EXPECT_EQ(fallbacks.ConvertCitToBmp(bmp, tree.write("bad.cit", "garbage")), 82);
    EXPECT_TRUE(TempLeftovers().isEmpty()) << TempLeftovers().join(", ").toStdString();

    // Through the converter: the resolution is the screen's.
    TIMG_FILE_INFO info;
    // Needs the file written above and the tool folder still set.
    EXPECT_EQ(LoadImageFile(bmp, tree.file("map sheet ż.cit"), info), 0);
    EXPECT_EQ(info.Xdpi, ScreenLogicalDpi());
}

TEST_F(CitRoute, LibraryOnlyFromTheConfiguredFolderOrBesideTheProgram)
{
    // The tree's bin folder plays the program's folder here.
    const QString beside = tree.file("bin/cit2bmp.so");
    ASSERT_TRUE(QFile::copy(library, beside));
    EXPECT_EQ(FindCitLibrary(), beside);
    os::SetToolFolder(QFileInfo(library).absolutePath());
    EXPECT_EQ(FindCitLibrary(), QFileInfo(library).absoluteFilePath()) << "the configured folder wins";

    // A relative folder would depend on the current folder: skipped.
    os::SetToolFolder("testcit");
    EXPECT_EQ(FindCitLibrary(), beside);

    // A file of that name that is no library.
    QFile::remove(beside);
    tree.write("bin/cit2bmp.so", "not a library");
    os::SetToolFolder(QString());
    Bitmap bmp;
    // The input is a good fixture, so the 80 comes from the library: a file that exists but cannot
    // be loaded counts like a missing one.
    EXPECT_EQ(fallbacks.ConvertCitToBmp(bmp, BmpBytesFile("a.cit", Pattern(8))), 80);
}

namespace {

using ImageMagickRun = FallbackTest;

// A command-line argument in the Windows quoting of the callers' command texts, "%" doubled.
QString Quoted(QString text)
{
    // For example, out 100%.png becomes "out 100%%.png", and a quote inside the text becomes \".
    text.replace("%", "%%").replace("\"", "\\\"");
    return "\"" + text + "\"";
}

} // namespace

TEST_F(ImageMagickRun, IdentifyOutputForAnAwkwardFileName)
{
    SKIP_WITHOUT_TOOL("identify-im6.q16");
    // The name holds quotes, spaces and a command substitution. If the command text went through a
    // shell, touch would run and leave a file called pwned.
    const QString name = tree.file(R"(a b "q" $(touch pwned) 'x'.png)");
    ASSERT_EQ(SaveImageFile(Pattern(24, 5, 3), name, {}), 0);
    QStringList lines{"stale"};
    // The doubled percent signs reach the tool as single ones, and the \n stays two characters
    // that identify itself turns into line breaks. That makes three lines: width, height and file
    // name.
    EXPECT_TRUE(RunImageMagick("identify -format \"%%w\\n%%h\\n%%f\\n\" " + Quoted(name), &lines));
    EXPECT_EQ(lines, QStringList({"5", "3", QFileInfo(name).fileName()}));
    // A stray touch would write to the current folder, which need not be the tree, so both places
    // are checked.
    EXPECT_FALSE(QFile::exists("pwned"));
    EXPECT_FALSE(QFile::exists(tree.file("pwned")));
    EXPECT_TRUE(TempLeftovers().isEmpty()) << TempLeftovers().join(", ").toStdString();

    // A command that prints nothing leaves an empty list.
    const QString out = tree.file("out 100%.png");
    lines = QStringList{"stale"};
    EXPECT_TRUE(RunImageMagick("convert.exe " + Quoted(name) + " -negate " + Quoted(out), &lines));
    EXPECT_TRUE(lines.isEmpty());
    // The file exists under its exact name, so the doubled percent sign was undone once.
    EXPECT_TRUE(QFile::exists(out));
}

TEST_F(ImageMagickRun, BundledToolsRunInTheirFolderAndMissingOnesFailAtOnce)
{
    const QString tool = tree.write("bin/ImageMagick/identify", "#!/bin/sh\npwd -P\nprintf '[%s]\\n' \"$@\"\n");
    ::chmod(QFile::encodeName(tool).constData(), 0755);
    QStringList lines;
    EXPECT_TRUE(RunImageMagick(R"(identify -format "%%w %%h" "C:\maps\a b.tif" 50%%)", &lines));
    // The script prints the physical path, so the expected folder is made canonical too; a
    // temporary folder behind a symbolic link would differ otherwise. The backslashes of the
    // Windows path come through unchanged.
    EXPECT_EQ(lines, QStringList({QFileInfo(tree.file("bin/ImageMagick")).canonicalFilePath(), "[-format]",
                                  "[%w %h]", R"([C:\maps\a b.tif])", "[50%]"}));

    lines = QStringList{"stale"};
    // A tool that cannot be found gives false and still empties the list, so a caller does not
    // read the lines of an earlier run.
    EXPECT_FALSE(RunImageMagick("nosuchtool \"a.tif\"", &lines));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_FALSE(RunImageMagick("", nullptr));
}
