/*
 * Tests the raster information text and the ImageMagick command that supplies part of it. The text
 * tests build records by hand, pass them with ready identify lines and a label lookup to
 * RasterInfoText, and search the result for fragments. The command tests split the line from
 * IdentifyCommandLine back into arguments, then run it on real TIFF files and compare the answer
 * with identify started directly and with gdalinfo. Both sides rely on the same order of eight
 * output lines: width, height, two resolutions, colour space, depth, compression and size on disk.
 */
#include "mainwindow/raster/RasterInfo.h"

#include "core/ImageMagick.h"
#include "core/VTimgcvt.h"
#include "platform/os/ProcessRunner.h"
#include "testdata/support/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <numbers>

namespace {

// Stands in for the translation: it ignores the key and hands back the built-in text, which is why
// the expected fragments below are Polish.
QString Default(const QString&, const QString& text)
{
    return text;
}

// The last two parameters are dimy, then dimx, and dimy goes with the pixel width: Record(2000,
// 1000, 1000, 500) is expected to report a width of 1000.0000 drawing units. Swapping them changes
// the pixel sizes and print resolutions.
TRas Record(int width, int height, double dimy, double dimx)
{
    TRas r;
    r.FilePath = QStringLiteral("/maps/sheet 12.tif");
    r.SavedFilePath = QStringLiteral("C:\\scans\\sheet 12.tif");
    r.Width = width;
    r.Height = height;
    r.dimy = dimy;
    r.dimx = dimx;
    return r;
}

// One entry per line of identify output, in the order of the format string. The resolution of 300
// and Group4 differ from the 200, 400 and LZW expected from the file record, so a case shows which
// source the text used.
const QStringList kIdentified = {QStringLiteral("2000"), QStringLiteral("1000"), QStringLiteral("300"),
                                 QStringLiteral("300"),  QStringLiteral("Gray"), QStringLiteral("1"),
                                 QStringLiteral("Group4"), QStringLiteral("12345B")};

TEST(RasterInfo, MessageLines)
{
    TRas fromFile = Record(2000, 1000, 1000, 500);
    fromFile.fileinfo.Xdpi = 200;
    fromFile.fileinfo.Ydpi = 400;
    fromFile.fileinfo.Compression = 9;
    TRas turned = Record(10, 10, 10, 10);
    turned.Rotation = std::numbers::pi / 6;
    TRas neverLoaded = Record(0, 0, 0, 0);
    TRas noDpi = Record(2000, 1000, 1000, 500);
    noDpi.fileinfo.Ydpi = 0;

    struct Case {
        const char* name;
        const TRas* ras;
        QStringList lines;
        // Fragments are matched as substrings. Most end in \r, the line end of the text, so a
        // value with further digits or characters behind it doesn't pass.
        QStringList present;
        QStringList absent;
    };
    // The print resolution follows from the pixel size: 1000 units over 2000 pixels give 0.5 a
    // pixel, which with metres as units is 1 mm on paper at 1:500, so 25.4 pixels an inch. At
    // 1:25000 the paper image is 50 times smaller, hence 1270. Zero sizes must print a lone dot in
    // place of the number.
    const Case cases[] = {
        {"print resolution of 2000 pixels over 1000 units at 1:500", &fromFile, kIdentified,
         {QStringLiteral("rozdzielczość w poziomie (wydruk 1:500): 25.4000 DPI\r"),
          QStringLiteral("rozdzielczość w pionie (wydruk 1:500): 25.4000 DPI\r"),
          QStringLiteral("rozdzielczość w poziomie (wydruk 1:25000): 1270.0000 DPI\r"),
          QStringLiteral("rozmiar piksela w poziomie: 0.5000\r"), QStringLiteral("rozmiar na dysku: 12345B\r"),
          QStringLiteral("przestrzeń barw: Gray\r"), QStringLiteral("kompresja: Group4\r"),
          QStringLiteral("rozdzielczość w poziomie (nominalna): 300 DPI\r"),
          QStringLiteral("nazwa rastra: sheet 12.tif\r"), QStringLiteral("zapisana ścieżka: C:\\scans\\sheet 12.tif\r"),
          QStringLiteral("szerokość w jednostkach rysunku: 1000.0000\r")},
         {}},
        {"without identify the file's own record", &fromFile, {},
         {QStringLiteral("rozdzielczość w poziomie (nominalna): 200.0000 DPI\r"),
          QStringLiteral("rozdzielczość w pionie (nominalna): 400.0000 DPI\r"), QStringLiteral("kompresja: LZW\r"),
          QStringLiteral("(wydruk 1:500): 25.4000 DPI\r")},
         {QStringLiteral("rozmiar na dysku"), QStringLiteral("przestrzeń barw")}},
        {"fewer than eight lines count as none", &fromFile, kIdentified.mid(0, 7),
         {QStringLiteral("(nominalna): 200.0000 DPI\r")}, {QStringLiteral("rozmiar na dysku")}},
        {"no resolution in the record", &noDpi, {}, {QStringLiteral("(wydruk 1:500)")}, {QStringLiteral("nominalna")}},
        {"rotation in degrees", &turned, kIdentified, {QStringLiteral("kąt obrotu w stopniach: 30.000000\r")}, {}},
        {"a raster never loaded has no sizes to divide by", &neverLoaded, {},
         {QStringLiteral("rozmiar piksela w poziomie: .\r"), QStringLiteral("rozmiar piksela w pionie: .\r"),
          QStringLiteral("rozdzielczość w poziomie (wydruk 1:500): . DPI\r"), QStringLiteral("szerokość w pikselach: 0\r")},
         {QStringLiteral("inf"), QStringLiteral("nan")}},
    };
    for (const Case& c : cases) {
        const QString text = RasterInfoText(*c.ras, c.lines, Default);
        for (const QString& p : c.present)
            EXPECT_TRUE(text.contains(p)) << c.name << ": no " << p.toStdString() << " in\n" << text.toStdString();
        // Case is ignored here so that INF or NaN in any spelling also counts as found.
        for (const QString& a : c.absent)
            EXPECT_FALSE(text.contains(a, Qt::CaseInsensitive)) << c.name << ": " << a.toStdString();
    }
}

TEST(RasterInfo, LabelsComeFromTheTranslation)
{
    const TRas r = Record(100, 100, 10, 10);
    // Only two keys are translated and the others keep their default. The upper-case answer shows
    // that labels are lower-cased after translation, and the %s shows where the scale goes, as in
    // "print 1:10000".
    const QString text = RasterInfoText(r, kIdentified, [](const QString& key, const QString& def) {
        return key == u"Compression" ? QStringLiteral("COMPRESSION") : key == u"printtoscale" ? QStringLiteral("print %s") : def;
    });
    EXPECT_TRUE(text.contains(QStringLiteral("\rcompression: Group4\r"))) << "lower-cased";
    EXPECT_TRUE(text.contains(QStringLiteral("(print 1:10000)")));
}

TEST(RasterInfo, PathsSurviveTheCommandLine)
{
    // Each path holds something that quoting could spoil: spaces, both kinds of quotes, percent
    // signs, a backslash before a quote, and a final backslash that could swallow the closing
    // quote.
    const char* paths[] = {"/a b/c.tif", "/x/it's \"quoted\".tif", "/x/100%% done %.tif", "/x/back\\slash\\",
                           "/x/a\\\"b.tif", "/plain.tif"};
    for (const char* p : paths) {
        const QString path = QString::fromUtf8(p);
        const os::CommandLine command = os::SplitCommandLine(IdentifyCommandLine(path), true);
        // Stops this test before the indexing below if a path was split in two or merged with its
        // neighbour.
        ASSERT_EQ(command.args.size(), 5) << p;
        EXPECT_EQ(command.args[0], QStringLiteral("identify"));
        EXPECT_EQ(command.args[1], QStringLiteral("-ping"));
        // The \\n is a backslash and a letter n in the argument, not a line break; identify itself
        // turns it into one.
        EXPECT_EQ(command.args[3], QStringLiteral("%w\\n%h\\n%x\\n%y\\n%r\\n%z\\n%C\\n%b"));
        EXPECT_EQ(command.args[4], path);
    }
}

// What the tool prints when run directly, without the runner.
QStringList IdentifyDirectly(const QString& tool, const QString& path)
{
    // The arguments go to QProcess as a list, so no quoting takes part and the result can serve as
    // a reference for the quoted command line. If the tool prints nothing, the split gives a
    // single empty string, which the caller's check for eight lines rejects.
    QProcess p;
    p.start(tool, {QStringLiteral("-ping"), QStringLiteral("-format"), QStringLiteral("%w\\n%h\\n%x\\n%y\\n%r\\n%z\\n%C\\n%b"), path});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
}

struct GdalFacts {
    int width = 0, height = 0;
    QString xres, compression;
};

// Picks the facts out of gdalinfo's report by pattern. A pattern that isn't found captures an
// empty string, so a failed run gives a size of 0 x 0 and empty texts, which then differ from what
// identify reported.
GdalFacts GdalInfo(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("gdalinfo"), {path});
    p.waitForFinished(60000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    GdalFacts f;
    const auto size = QRegularExpression(QStringLiteral("Size is (\\d+), (\\d+)")).match(out);
    f.width = size.captured(1).toInt();
    f.height = size.captured(2).toInt();
    f.xres = QRegularExpression(QStringLiteral("TIFFTAG_XRESOLUTION=([0-9.]+)")).match(out).captured(1);
    f.compression = QRegularExpression(QStringLiteral("COMPRESSION=(\\w+)")).match(out).captured(1);
    return f;
}

TEST(RasterInfo, IdentifyLinesEqualTheToolRunDirectlyAndGdalinfo)
{
    const QString tool = testsupport::FindTool(QStringLiteral("identify-im6.q16"));
    if (tool.isEmpty())
        GTEST_SKIP() << "cross-check tool 'identify-im6.q16' is not installed";
    SKIP_WITHOUT_TOOL("gdal_translate");
    SKIP_WITHOUT_TOOL("gdalinfo");
    testsupport::TempTree tree;

    // A small grey image with its left half at 200, saved first and then rewritten by
    // gdal_translate as LZW. The resolution tags are set there, with unit 2 meaning inches in
    // TIFF, so that both tools should read 300.
    Bitmap grey(64, 48, 8);
    grey.FillRect(QRect(0, 0, 32, 48), 200);
    TIMG_FILE_INFO plain;
    plain.Compression = 1;
    ASSERT_EQ(SaveImageFile(grey, tree.file(QStringLiteral("grey.tif")), plain), 0);
    const QString lzw = tree.file(QStringLiteral("lzw 300.tif"));
    QProcess translate;
    translate.start(QStringLiteral("gdal_translate"),
                    {QStringLiteral("-q"), QStringLiteral("-co"), QStringLiteral("COMPRESS=LZW"), QStringLiteral("-mo"),
                     QStringLiteral("TIFFTAG_XRESOLUTION=300"), QStringLiteral("-mo"), QStringLiteral("TIFFTAG_YRESOLUTION=300"),
                     QStringLiteral("-mo"), QStringLiteral("TIFFTAG_RESOLUTIONUNIT=2"), tree.file(QStringLiteral("grey.tif")), lzw});
    ASSERT_TRUE(translate.waitForFinished(60000));
    ASSERT_EQ(translate.exitCode(), 0) << translate.readAllStandardError().toStdString();

    // Wider than ImageMagick's policy lets it read whole: only the header is read.
    Bitmap wide(20000, 16, 1);
    wide.FillRect(QRect(0, 0, 20000, 16), 1);
    // 400 dots per inch are 400 / 0.0254 = 15748 dots per metre when rounded, so the bitmap and
    // the file info below state the same resolution.
    wide.SetDotsPerMeter(15748, 15748);
    TIMG_FILE_INFO g4;
    g4.Compression = 5;
    g4.Xdpi = g4.Ydpi = 400;
    const QString fax = tree.file(QStringLiteral("wide g4.tif"));
    ASSERT_EQ(SaveImageFile(wide, fax, g4), 0);
    // The same LZW image under a name with quotes, a space and percent signs, to take the quoting
    // through a real run and not just through the splitter.
    const QString odd = tree.file(QStringLiteral("it's \"q\" 100%% done.tif"));
    ASSERT_TRUE(QFile::copy(lzw, odd));

    for (const QString& path : {lzw, fax, odd}) {
        SCOPED_TRACE(path.toStdString());
        QStringList lines;
        ASSERT_TRUE(RunImageMagick(IdentifyCommandLine(path), &lines));
        QStringList direct = IdentifyDirectly(tool, path);
        ASSERT_GE(lines.size(), 8);
        ASSERT_GE(direct.size(), 8);
        // Either list may be longer, so only the eight fields of the format are compared.
        EXPECT_EQ(lines.mid(0, 8), direct.mid(0, 8));
        const GdalFacts gdal = GdalInfo(path);
        EXPECT_EQ(lines[0].toInt(), gdal.width);
        EXPECT_EQ(lines[1].toInt(), gdal.height);
        // The tolerance absorbs differences in rounding and in the number of printed digits, such
        // as 399.9992 against 400.
        EXPECT_NEAR(lines[2].toDouble(), gdal.xres.toDouble(), 0.01) << lines[2].toStdString();
        // The tools name the fax compression differently, Group4 against CCITTFAX4; other names,
        // such as LZW, are compared as they are.
        const QString expected = gdal.compression == u"CCITTFAX4" ? QStringLiteral("Group4") : gdal.compression;
        EXPECT_EQ(lines[6], expected);
    }
}

} // namespace
