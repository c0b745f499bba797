// The edits that resample or cut a raster, file to file as the program runs them, alternating with the
// GDAL tool that does the same: a rectangle crop (the part loaded, and the whole image loaded and cut)
// beside gdal_translate -srcwin, the straightening of a
// raster turned by 0.5 rad beside gdalwarp -r near (one thread), on a 20000 x 14000 1-bit scan with
// dark margins and an 8000 x 6000 RGB scan. Medians of the runs, the ratio to the tool, peak resident
// memory (ours above the start of the phase, also as a multiple of the bitmaps the edit holds; the tool's
// whole process).
//   bench_ResampledEditBench [folder] [runs]   (default: a temporary folder, 3 runs)
#include "bench/BenchMemory.h"
#include "bench/BenchScans.h"
#include "calibration/WorldFile.h"
#include "core/Bitmap.h"
#include "core/MyUtls.h"
#include "core/VTimgcvt.h"
#include "mainwindow/ZevEdu.h"
#include "platform/os/ProcessRunner.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr int kG4 = 5, kLzw = 9;

struct Scan {
    const char* name;
    int width, height, bits, compression;
    const char* gdalCompression;
};
const Scan kScans[] = {{"1-bit", 20000, 14000, 1, kG4, "CCITTFAX4"}, {"RGB", 8000, 6000, 24, kLzw, "LZW"}};

// The benchmarks' scan of that size and depth.
QString MakeScan(const QString& folder, const Scan& s)
{
    const QString path = QDir(folder).filePath(QStringLiteral("%1-scan.tif").arg(s.bits));
    if (QFileInfo::exists(path))
        return path;
    Bitmap b(s.width, s.height, s.bits);
    std::vector<uint8_t> line;
    for (int y = 0; y < s.height; ++y)
        bench::ScanBitmapRow(s.width, s.height, s.bits, y, 0, s.width, b.Row(y), line);
    TIMG_FILE_INFO info;
    info.Compression = s.compression;
    if (SaveImageFile(b, path, info) != 0)
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return path;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One run of an outside tool under /usr/bin/time: seconds and peak MB; seconds < 0 when it failed.
bench::Phase Tool(const QString& program, const QStringList& args)
{
    const QString found = os::FindTool(program);
    if (found.isEmpty() || !QFileInfo::exists(QStringLiteral("/usr/bin/time")))
        return {-1, 0};
    bench::TouchFreeMemory();
    QProcess p;
    p.start(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-f"), QStringLiteral("@@ %e %M")} << found << args);
    p.waitForFinished(-1);
    double seconds = -1, kb = 0;
    for (const QString& l : QString::fromLocal8Bit(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts))
        if (l.startsWith(QStringLiteral("@@ "))) {
            seconds = l.section(u' ', 1, 1).toDouble();
            kb = l.section(u' ', 2, 2).toDouble();
        }
    return {p.exitCode() == 0 ? seconds : -1, kb / 1024};
}

double Mb(const Bitmap& b) { return double(b.Pitch()) * b.Height() / 1048576; }

// One run of ours, from memory in the state the outside tool's runs start from.
template <typename F>
bench::Phase Ours(F&& work)
{
    bench::TouchFreeMemory();
    return bench::Measure(std::forward<F>(work));
}

struct Series {
    std::vector<double> seconds, peaks;
    double bitmapsMb = 0; // the bitmaps the edit holds at once
    void Add(const bench::Phase& p)
    {
        if (p.seconds >= 0)
            seconds.push_back(p.seconds), peaks.push_back(p.peakMb);
    }
};

void Report(const char* scan, const char* what, const Series& ours, const Series& tool, const char* toolName)
{
    const double a = Median(ours.seconds), b = Median(tool.seconds);
    const double peak = ours.peaks.empty() ? 0.0 : *std::max_element(ours.peaks.begin(), ours.peaks.end());
    std::printf("%-5s %-14s ours %7.2f s %7.0f MB (%.2f x bitmaps) | %-22s %7.2f s %7.0f MB | ratio %.2f\n", scan, what, a,
                peak, ours.bitmapsMb > 0 ? peak / ours.bitmapsMb : 0.0, toolName, b,
                tool.peaks.empty() ? 0.0 : *std::max_element(tool.peaks.begin(), tool.peaks.end()), b > 0 ? a / b : 0.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir temp;
    const QString folder = argc > 1 && *argv[1] ? QString::fromLocal8Bit(argv[1]) : temp.path();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QDir().mkpath(folder);
    qputenv("SHEETSMITH_LOCAL_APPDATA_DIR", QFile::encodeName(QDir(folder).filePath(QStringLiteral("settings"))));
    InitImageConverter();
    // The program's main window without a CAD: its resampling goes through the calibration run.
    TZevEdu window(QStringList{});
    const QString out = QDir(folder).filePath(QStringLiteral("out.tif"));
    std::printf("%d runs each, alternating; ours on one resampling thread\n", runs);
    for (const Scan& s : kScans) {
        const QString scan = MakeScan(folder, s);
        const QStringList nbits = s.bits == 1 ? QStringList{QStringLiteral("-co"), QStringLiteral("NBITS=1")} : QStringList{};
        const int cx = s.width / 10, cy = s.height / 10, cw = s.width * 7 / 10, ch = s.height * 7 / 10;

        // The crop: the part loaded (only the strips that hold it decoded, straight into the cut) and saved;
        // beside it the whole image loaded, the part cut out and saved.
        Series crop, cropWhole, translate;
        for (int run = 0; run < runs; ++run) {
            crop.Add(Ours([&] {
                Bitmap cut;
                TIMG_FILE_INFO info;
                if (LoadImageFilePart(cut, scan, QRect(cx, cy, cw, ch), info) != 0)
                    std::fprintf(stderr, "cannot load a part of %s\n", qPrintable(scan));
                crop.bitmapsMb = Mb(cut);
                if (SaveImageFile(cut, out, info) != 0)
                    std::fprintf(stderr, "cannot save %s\n", qPrintable(out));
            }));
            cropWhole.Add(Ours([&] {
                Bitmap b;
                TIMG_FILE_INFO info;
                if (LoadImageFile(b, scan, info) != 0)
                    std::fprintf(stderr, "cannot load %s\n", qPrintable(scan));
                Bitmap cut = b.BlankLike(cw, ch);
                cut.CopyFrom(b, QPoint(cx, cy));
                cropWhole.bitmapsMb = Mb(b) + Mb(cut);
                b = Bitmap();
                if (SaveImageFile(cut, out, info) != 0)
                    std::fprintf(stderr, "cannot save %s\n", qPrintable(out));
            }));
            translate.Add(Tool(QStringLiteral("gdal_translate"),
                               QStringList{QStringLiteral("-q"), QStringLiteral("-srcwin"), QString::number(cx), QString::number(cy), QString::number(cw),
                                QString::number(ch), QStringLiteral("-co"), QStringLiteral("COMPRESS=%1").arg(s.gdalCompression)}
                                   + nbits + QStringList{scan, out}));
        }
        Report(s.name, "crop, whole load", cropWhole, translate, "gdal_translate -srcwin");
        Report(s.name, "crop", crop, translate, "gdal_translate -srcwin");

        // The straightening of the scan turned by 0.5 rad: the world file places it for gdalwarp.
        TRas placed;
        placed.FilePath = scan;
        placed.Width = s.width, placed.Height = s.height;
        placed.dimx = s.height, placed.dimy = s.width;
        placed.x = 5000000, placed.y = 6000000, placed.Rotation = 0.5;
        SaveWorldFile(placed);
        qputenv("SHEETSMITH_RESAMPLE_THREADS", "1");
        Series straighten, warp;
        for (int run = 0; run < runs; ++run) {
            straighten.Add(Ours([&] {
                TRas ras;
                CopyGeoref(placed, ras);
                ras.FilePath = scan;
                auto bitmap = std::make_unique<Bitmap>();
                if (LoadImageFile(*bitmap, scan, ras.fileinfo) != 0)
                    std::fprintf(stderr, "cannot load %s\n", qPrintable(scan));
                const double sourceMb = Mb(*bitmap);
                ras.Image0 = std::move(bitmap);
                PRas made = window.Editor().ResampleRaster(&ras, out, 0);
                if (!made)
                    std::fprintf(stderr, "the straightening of %s delivered nothing\n", qPrintable(scan));
                else // the new raster covers the turned scan's whole extent: larger than the source
                    straighten.bitmapsMb = sourceMb + Mb(*made->Image0);
                FreeRas(made);
            }));
            warp.Add(Tool(QStringLiteral("gdalwarp"), QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite"), QStringLiteral("-r"), QStringLiteral("near"),
                                                       QStringLiteral("-co"), QStringLiteral("COMPRESS=%1").arg(s.gdalCompression)}
                                  + nbits + QStringList{scan, out}));
        }
        qunsetenv("SHEETSMITH_RESAMPLE_THREADS");
        Report(s.name, "straighten", straighten, warp, "gdalwarp -r near");
        QFile::remove(WorldFileName(scan));
    }
    QFile::remove(out);
    return 0;
}
