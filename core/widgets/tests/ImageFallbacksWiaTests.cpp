// The conversion through the image-acquisition automation: code tables, target formats and filter
// properties, the options it reads, its failures, the missing-library message and the mode's settings key.
#include "core/widgets/tests/FallbackSupport.h"
#include "core/tests/TiffReadBack.h"

#include "platform/ui/DialogService.h"

#include <QFile>
#include <QGuiApplication>

#include <thread>

using Wia = ScriptedWia;

TEST(WiaCodeTables, CompressionNamesAndPropertyTexts)
{
    // Several codes share a name: 5, 6 and 8 all give CCITT4. The name therefore cannot be turned
    // back into the code it came from.
    const std::pair<int, const char*> names[] = {
        {-1, "Uncompressed"}, {0, "Uncompressed"}, {1, "Uncompressed"}, {2, "CCITT3"}, {3, "RLE"},  {4, "RLE"},
        {5, "CCITT4"},        {6, "CCITT4"},       {7, "Uncompressed"}, {8, "CCITT4"}, {9, "LZW"}, {10, "Uncompressed"},
    };
    for (const auto& [code, name] : names)
        EXPECT_EQ(WiaCompressionName(code), QString(name)) << code;

    // The property's numbers are not the program's codes: "2" gives 4 and "5" gives 9. TIFF's
    // PackBits tag 32773 is -32763 as a signed 16-bit number (32773 - 65536), and that form is the
    // one recognised. Numbers outside the table give -1, and blanks around the number are ignored.
    const std::pair<const char*, int> texts[] = {
        {"1", 1}, {"2", 4}, {"3", 2}, {"4", 5}, {"5", 9}, {"-32763", 4}, {"32773", -1}, {"7", -1}, {"0", -1}, {" 5 ", 9},
    };
    for (const auto& [text, code] : texts)
        EXPECT_EQ(CompressionFromWia(text), code) << text;
    // Text that is no whole number throws, unlike an unknown number, which gives -1.
    for (const char* bad : {"", "LZW", "5x", "1.0"})
        EXPECT_THROW(CompressionFromWia(bad), std::invalid_argument) << bad;
}

namespace {

// Converts small patterns through the scripted automation, which records each property it is
// given.
class WiaConvert : public FallbackTest {
protected:
    // A BMP at 300 x 150 dpi, or a TIFF with the compression code.
    QString Source(const QString& name, int bits, int compression = -1)
    {
        // The two resolutions differ, so an exchange of X and Y would show up in the tests that
        // read them back.
        const QString path = tree.file(name);
        EXPECT_EQ(SaveImageFile(Pattern(bits), path, {300, 150, compression, -1}), 0);
        return path;
    }
    // Both infos are taken by value, so what the conversion fills in is lost here; tests that look
    // at it call ConvertImageWia directly. The recorded properties are cleared first, so that they
    // belong to this call alone.
    int Convert(const QString& source, const QString& target, TIMG_FILE_INFO si = {0, 0, -1, -1},
                TIMG_FILE_INFO ti = {0, 0, -1, -1})
    {
        wia.properties.clear();
        return fallbacks.ConvertImageWia(source, target, si, ti);
    }
};

} // namespace

// The extension picks the format in either case of letters, but .jpeg and .TIFF are refused with
// 45, as .pcx is, before a property is set.
TEST_F(WiaConvert, TargetFormatsAndFilterProperties)
{
    const QString colour = Source("colour.bmp", 24);
    const QString mono = Source("mono.bmp", 1);
    const QString tiff = "FormatID=" + QString(os::WiaFormatTiff);
    const QString jpeg = "FormatID=" + QString(os::WiaFormatJpeg);
    const struct {
        const char* target;
        QString source;
        // The rows show how the options are settled. A JPEG quality of 0 becomes 40, and PNG
        // ignores a quality. LZW sets no Compression property, while an unset compression writes
        // Uncompressed. Compression 0 gives CCITT4 for the bilevel source, although the name table
        // has Uncompressed for 0.
        TIMG_FILE_INFO targetInfo;
        int code;
        QStringList properties;
        uint16_t tiffTag; // 0: not a TIFF
    } rows[] = {
        {"a.jpeg", colour, {0, 0, -1, -1}, 45, {}, 0},
        {"a.TIFF", colour, {0, 0, -1, -1}, 45, {}, 0},
        {"a.pcx", colour, {0, 0, -1, -1}, 45, {}, 0},
        {"a.JPG", colour, {0, 0, -1, 77}, 0, {jpeg, "Quality=77"}, 0},
        {"b.jpg", colour, {0, 0, -1, 0}, 0, {jpeg, "Quality=40"}, 0},
        {"a.TIF", colour, {0, 0, 9, -1}, 0, {tiff}, COMPRESSION_LZW},
        {"b.tif", colour, {0, 0, -1, -1}, 0, {tiff, "Compression=Uncompressed"}, COMPRESSION_NONE},
        {"c.tif", mono, {0, 0, 0, -1}, 0, {tiff, "Compression=CCITT4"}, COMPRESSION_CCITTFAX4},
        {"d.tif", mono, {0, 0, 2, -1}, 0, {tiff, "Compression=CCITT3"}, COMPRESSION_CCITTFAX3},
        {"e.tif", colour, {0, 0, 4, -1}, 0, {tiff, "Compression=RLE"}, COMPRESSION_PACKBITS},
        {"a.png", mono, {0, 0, -1, 90}, 0, {"FormatID=" + QString(os::WiaFormatPng)}, 0},
        {"a.gif", colour, {0, 0, -1, -1}, 0, {"FormatID=" + QString(os::WiaFormatGif)}, 0},
        {"a.bmp", mono, {0, 0, -1, -1}, 0, {"FormatID=" + QString(os::WiaFormatBmp)}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.target);
        const QString target = tree.file(r.target);
        EXPECT_EQ(Convert(r.source, target, {0, 0, -1, -1}, r.targetInfo), r.code);
        EXPECT_EQ(wia.properties, r.properties);
        EXPECT_EQ(QFile::exists(target), r.code == 0);
        if (r.tiffTag) {
            // The tag is read from the file with libtiff, which proves the compression really used
            // and not just the property asked for.
            EXPECT_EQ(ReadWithLibTiff(target, false).compression, r.tiffTag);
        }
        if (r.code == 0) {
            Bitmap back;
            EXPECT_EQ(LoadBitmapFile(back, target), 0);
            // 7 is the width of the default pattern.
            EXPECT_EQ(back.Width(), 7);
        }
    }
}

TEST_F(WiaConvert, SourceOptionsAndTheirCompletionOfTheTarget)
{
    const QString lzw = Source("lzw.tif", 24, 9);
    const QString bmp = Source("plain.bmp", 8);

    // -1 for both resolutions asks for the file's own values; 0 would be left as it is.
    TIMG_FILE_INFO si{-1, -1, -1, -1}, ti{0, 0, -1, -1};
    EXPECT_EQ(fallbacks.ConvertImageWia(lzw, QString(), si, ti), 0);
    EXPECT_NEAR(si.Xdpi, 300, 0.01);
    EXPECT_NEAR(si.Ydpi, 150, 0.02);
    EXPECT_EQ(si.Compression, 9);
    EXPECT_EQ(ti, (TIMG_FILE_INFO{0, 0, -1, -1})) << "without a target nothing else is touched";

    // Only an exact -1/-1 takes the file's resolution; a non-TIFF source has no compression.
    for (const TIMG_FILE_INFO start : {TIMG_FILE_INFO{0, 0, 5, 60}, TIMG_FILE_INFO{-1, 0, 5, 60}}) {
        // The second start has -1 for X alone and keeps it. In both cases the preset compression 5
        // gives way to -1, and the quality of 60 stays.
        si = start;
        EXPECT_EQ(fallbacks.ConvertImageWia(bmp, QString(), si, ti), 0);
        EXPECT_EQ(si, (TIMG_FILE_INFO{start.Xdpi, start.Ydpi, -1, 60}));
    }

    // Unset target options take the source's; set ones stay.
    si = {-1, -1, -1, 65};
    // For a resolution 0 means unset, for compression and quality -1 does. So X becomes 300 from
    // the file, Y stays 200, the compression becomes 9 from the file and the quality 65 from si.
    ti = {0, 200, -1, -1};
    wia.properties.clear();
    EXPECT_EQ(fallbacks.ConvertImageWia(lzw, tree.file("out.tif"), si, ti), 0);
    EXPECT_NEAR(ti.Xdpi, 300, 0.01);
    EXPECT_EQ(ti.Ydpi, 200);
    EXPECT_EQ(ti.Compression, 9);
    EXPECT_EQ(ti.JPEGQuality, 65);
    EXPECT_FALSE(wia.properties.join(" ").contains("Compression=")) << "LZW from the source sets no property";
}

TEST_F(WiaConvert, FailuresOfTheAutomation)
{
    const QString tiff = Source("src.tif", 24, 9);
    const struct {
        Wia::Fail fail;
        bool installed;
        // 44 stands for a failed load, 42 for a failed property, process or creation, 41 for a
        // failed apply and 40 for a library that is not installed.
        int code;
        // A failed creation registers the library once and tries again. With FailCreateOnce the
        // second try succeeds, with FailCreate it fails as well. Nothing is registered when the
        // library is not installed.
        int registrations;
    } rows[] = {
        {Wia::FailLoad, true, 44, 0},        {Wia::FailProperty, true, 42, 0}, {Wia::FailProcess, true, 42, 0},
        {Wia::FailApply, true, 41, 0},       {Wia::FailCreateOnce, true, 0, 1}, {Wia::FailCreate, true, 42, 1},
        {Wia::FailCreate, false, 40, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.fail));
        // The scripted automation is shared by the rows, so its settings, counter and
        // registrations are set afresh for each.
        wia.fail = r.fail;
        wia.installed = r.installed;
        wia.creations = 0;
        wia.registered.clear();
        // Written anew for each row, because the successful one replaces it.
        const QString target = tree.write("out.png", "old");
        EXPECT_EQ(Convert(tiff, target), r.code);
        EXPECT_EQ(wia.registered.size(), r.registrations);
        if (r.registrations) {
            EXPECT_EQ(wia.registered.first(), "wiaaut.dll");
        }
        EXPECT_EQ(tree.read("out.png") == "old", r.code != 0) << "a failure leaves the target as it was";
    }
}

TEST_F(WiaConvert, FailedSaveKeepsTheOldTarget)
{
    // CCITT compression of a colour image: the conversion fails after the target existed.
    const QString target = tree.write("keep.tif", "the only copy");
    // No failure is scripted here: applying CCITT4 to a 24-bit image is refused by itself and
    // gives the same 41.
    EXPECT_EQ(Convert(Source("colour.bmp", 24), target, {0, 0, -1, -1}, {0, 0, 5, -1}), 41);
    EXPECT_EQ(tree.read("keep.tif"), "the only copy");
    // Hidden files are listed too, so a half-written temporary file beside the target would be
    // noticed.
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"colour.bmp", "keep.tif"}));
}

TEST_F(WiaConvert, MissingLibraryMessageAtMostSixTimesAndNeverOffTheMainThread)
{
    wia.fail = Wia::FailCreate;
    wia.installed = false;
    const QString source = Source("src.bmp", 8);

    int code = -1;
    std::thread worker([&] { code = Convert(source, tree.file("out.bmp")); });
    // The thread must have ended before code and the dialogs are read.
    worker.join();
    EXPECT_EQ(code, 40);
    EXPECT_TRUE(dialogs.ShownDialogs().isEmpty()) << "the worker only logs";
    // The silent failure does not use up one of the six messages: the count has not even been
    // written.
    EXPECT_EQ(Setting("wiaerrmsgcount"), "<none>");

    // Eight failures for six messages; the last two still answer 40.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Convert(source, tree.file("out.bmp")), 40);
    const QList<ui::ScriptedPolicy::Shown> shown = dialogs.ShownDialogs();
    ASSERT_EQ(shown.size(), 6);
    EXPECT_EQ(Setting("wiaerrmsgcount"), "6");
    EXPECT_EQ(shown.first().type, ui::MsgDlgType::Error);
    EXPECT_EQ(shown.first().buttons, ui::mbOK);
    EXPECT_TRUE(shown.first().text.startsWith("Nie znaleziono pliku Wiaaut.dll"));
    const QString title = "programu " + QGuiApplication::applicationDisplayName() + " może";
    EXPECT_TRUE(shown.first().text.contains(title)) << shown.first().text.toStdString();
}

TEST_F(WiaConvert, ModeKeyLifecycle)
{
    // First start: registration once, 3 during the run, the mode's Boolean after it.
    InitImageFallbacks();
    EXPECT_TRUE(ImageConverterSettings.WinXPmode);
    EXPECT_EQ(wia.registered, QStringList{"wiaaut.dll"});
    EXPECT_EQ(Setting("WinXPmode"), "3");
    // Finding 3 in the settings, a second start within the run does not register again.
    InitImageFallbacks();
    EXPECT_EQ(wia.registered.size(), 1);
    FinishImageFallbacks();
    EXPECT_EQ(Setting("WinXPmode"), "1");

    // Later runs keep it.
    InitImageFallbacks();
    FinishImageFallbacks();
    EXPECT_EQ(wia.registered.size(), 1);
    EXPECT_EQ(Setting("WinXPmode"), "1");

    // An earlier run's 0 stays; 2 registers again.
    AppIniWriteInteger("image_converter", "WinXPmode", 0);
    // The 0 must survive both the start and the finish.
    InitImageFallbacks();
    FinishImageFallbacks();
    EXPECT_EQ(Setting("WinXPmode"), "0");
    AppIniWriteInteger("image_converter", "WinXPmode", 2);
    InitImageFallbacks();
    // One more than before, which also shows that the run with 0 registered nothing.
    EXPECT_EQ(wia.registered.size(), 2);
    EXPECT_EQ(Setting("WinXPmode"), "3");
}
