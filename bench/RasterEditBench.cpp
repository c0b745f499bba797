// The raster edits on a 20000 x 14000 1-bit scan and an 8000 x 6000 RGB scan, file to file as an edit
// runs (load, edit, save; the undo copy apart), beside convert-im6.q16 and gdal_translate doing the same:
// time and peak resident memory, the peak also as a multiple of the bitmaps the edit needs.
//   bench_RasterEditBench [folder]   (default: a temporary folder; the scans are made there once)
#include "bench/BenchMemory.h"
#include "core/Bitmap.h"
#include "core/ImageMagick.h"
#include "core/MyUtls.h"
#include "core/VTimgcvt.h"
#include "mainwindow/raster/RegionEffect.h"
#include "platform/os/ProcessRunner.h"

#include <FreeImage.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

constexpr int kG4 = 5, kLzw = 9;

QString MakeScan(const QString& folder, bool mono)
{
    const QString path = QDir(folder).filePath(mono ? QStringLiteral("mono.tif") : QStringLiteral("rgb.tif"));
    if (QFileInfo::exists(path))
        return path;
    Bitmap b = mono ? Bitmap(20000, 14000, 1) : Bitmap(8000, 6000, 24);
    for (int y = 0; y < b.Height(); ++y) {
        uint8_t* row = b.Row(y);
        for (int i = 0; i < b.Pitch(); ++i)
            row[i] = mono ? uint8_t(((i / 40 + y / 300) % 2 ? 0xFF : 0x00) ^ ((i * 7 + y) % 97 == 0 ? 0x10 : 0))
                          : uint8_t((i * 3 + y / 7) & 0xFF);
    }
    TIMG_FILE_INFO info;
    info.Compression = mono ? kG4 : kLzw;
    if (SaveImageFile(b, path, info) != 0)
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return path;
}

void Line(const char* scan, const char* what, const bench::Phase& p, double needMb)
{
    std::printf("%-5s %-34s %7.2f s %8.0f MB  %5.2f x\n", scan, what, p.seconds, p.peakMb, needMb > 0 ? p.peakMb / needMb : 0.0);
    std::fflush(stdout);
}

// An outside tool's time and peak memory through /usr/bin/time.
void Tool(const char* scan, const char* what, const QString& program, const QStringList& args, double needMb)
{
    const QString found = os::FindTool(program);
    if (found.isEmpty() || !QFileInfo::exists(QStringLiteral("/usr/bin/time"))) {
        std::printf("%-5s %-34s (not installed)\n", scan, what);
        return;
    }
    QProcess p;
    p.start(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-f"), QStringLiteral("@@ %e %M")} << found << args);
    p.waitForFinished(-1);
    const QStringList err = QString::fromLocal8Bit(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    double seconds = 0, kb = 0;
    for (const QString& l : err)
        if (l.startsWith(QStringLiteral("@@ "))) {
            seconds = l.section(u' ', 1, 1).toDouble();
            kb = l.section(u' ', 2, 2).toDouble();
        }
    if (p.exitCode() != 0)
        std::printf("%-5s %-34s failed: %s\n", scan, what, qPrintable(err.join(u' ').left(200)));
    else
        Line(scan, what, {seconds, kb / 1024}, needMb);
}

// Load, change the bitmap, save: the edit's own course.
bench::Phase Edit(const QString& in, const QString& out, int compression, const std::function<void(Bitmap&)>& change)
{
    return bench::Measure([&] {
        Bitmap b;
        TIMG_FILE_INFO info;
        if (LoadImageFile(b, in, info) != 0)
            std::fprintf(stderr, "cannot load %s\n", qPrintable(in));
        change(b);
        info.Compression = compression;
        if (SaveImageFile(b, out, info) != 0)
            std::fprintf(stderr, "cannot save %s\n", qPrintable(out));
    });
}

// A whole-file conversion by FreeImage, as the conversion menu runs it.
bench::Phase Convert(const QString& in, const QString& out, const std::function<FIBITMAP*(FIBITMAP*)>& convert)
{
    return bench::Measure([&] {
        FIBITMAP* dib = FreeImage_Load(FIF_TIFF, QFile::encodeName(in).constData(), 0);
        FIBITMAP* result = dib ? convert(dib) : nullptr;
        if (!result || !FreeImage_Save(FIF_TIFF, result, QFile::encodeName(out).constData(), 0))
            std::fprintf(stderr, "conversion of %s failed\n", qPrintable(in));
        if (result)
            FreeImage_Unload(result);
        if (dib)
            FreeImage_Unload(dib);
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    QDir().mkpath(folder);
    InitImageConverter();
    RunImageMagickTool(QStringLiteral("convert"), {QStringLiteral("-version")}); // the policy for large scans
    const QString mono = MakeScan(folder, true), rgb = MakeScan(folder, false);
    const QString out = QDir(folder).filePath(QStringLiteral("out.tif"));
    const QString convert = QStringLiteral("convert-im6.q16");
    const double monoMb = 20000.0 / 8 * 14000 / 1048576, rgbMb = 8000.0 * 3 * 6000 / 1048576;
    std::printf("needed bitmaps: 1-bit %.0f MB, RGB %.0f MB; peak above the start of each phase\n", monoMb, rgbMb);

    Line("1-bit", "undo copy", bench::Measure([&] { CopyFileTo(mono, QDir(folder).filePath(QStringLiteral("undo.tif"))); }), 0);
    Line("1-bit", "inversion (load, edit, save)", Edit(mono, out, kG4, [](Bitmap& b) { InvertBitmap(b); }), monoMb);
    Tool("1-bit", "convert -negate", convert, {mono, QStringLiteral("-negate"), QStringLiteral("-compress"), QStringLiteral("Group4"), out}, monoMb);
    Line("1-bit", "despeckle 3", Edit(mono, out, kG4, [](Bitmap& b) {
             TRegionEffect e;
             e.effect = effect::Despeckle;
             e.speck = 3;
             ApplyRegionEffect(b, e);
         }), monoMb);
    Line("1-bit", "Group4 (load, save)", Edit(mono, out, kG4, [](Bitmap&) {}), monoMb);
    Tool("1-bit", "convert -compress Group4", convert, {mono, QStringLiteral("-compress"), QStringLiteral("Group4"), out}, monoMb);
    Tool("1-bit", "gdal_translate CCITTFAX4", QStringLiteral("gdal_translate"),
         {QStringLiteral("-q"), QStringLiteral("-co"), QStringLiteral("COMPRESS=CCITTFAX4"), QStringLiteral("-co"),
          QStringLiteral("NBITS=1"), mono, out}, monoMb);

    Line("RGB", "undo copy", bench::Measure([&] { CopyFileTo(rgb, QDir(folder).filePath(QStringLiteral("undo.tif"))); }), 0);
    Line("RGB", "inversion (load, edit, save)", Edit(rgb, out, kLzw, [](Bitmap& b) { InvertBitmap(b); }), rgbMb);
    Tool("RGB", "convert -negate", convert, {rgb, QStringLiteral("-negate"), QStringLiteral("-compress"), QStringLiteral("LZW"), out}, rgbMb);
    Line("RGB", "threshold 50", Convert(rgb, out, [](FIBITMAP* d) { return FreeImage_Threshold(d, 127); }), rgbMb);
    Tool("RGB", "convert -threshold 50% bilevel", convert,
         {rgb, QStringLiteral("-threshold"), QStringLiteral("50%"), QStringLiteral("-type"), QStringLiteral("bilevel"), out}, rgbMb);
    Line("RGB", "greyscale", Convert(rgb, out, [](FIBITMAP* d) { return FreeImage_ConvertToGreyscale(d); }), rgbMb);
    Tool("RGB", "convert -colorspace Gray", convert, {rgb, QStringLiteral("-colorspace"), QStringLiteral("Gray"), out}, rgbMb);
    QFile::remove(out);
    return 0;
}
