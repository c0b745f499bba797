// The edits that resample or cut a raster, file to file as the program runs them, alternating with the
// GDAL tool that does the same, on a 20000 x 14000 1-bit scan with dark margins and an 8000 x 6000 RGB
// scan: the window's menu crop against the simulated AutoCAD, whose user picks the rectangle (the raster,
// not loaded before, cut from its file, the undo copy of the file, the cut saved over it and the raster
// attached again; saved as the file was, and with the default setup) beside gdal_translate -srcwin with
// the same compression and predictor, both outputs compared pixel for pixel first; the part of the scan
// loaded and saved alone (LoadImageFilePart and SaveImageFile); and the straightening of a raster turned
// by 0.5 rad beside gdalwarp -r near (one thread). Each start in turn (plain, after idle, touched;
// BenchMemory.h), medians of the runs, the ratio to the tool, peak resident memory (ours above the start
// of the phase, also as a multiple of the bitmaps the edit keeps; the tool's whole process) and the load.
// The peer codes on as many threads as ours (NUM_THREADS, the CPUs this process may use), and its start-up
// (the same command on a 64 x 64 image) is measured and named beside it, since ours runs inside the window;
// the crops give rows of bench/README.md's table (BenchTable.h). BENCH_EDITS picks the edits ("crop",
// "part", "straighten"; all when unset).
//   bench_ResampledEditBench [folder] [runs]   (default: a temporary folder, 3 runs)
#include "bench/BenchCadsim.h"
#include "bench/BenchMemory.h"
#include "bench/BenchPixels.h"
#include "bench/BenchScans.h"
#include "bench/BenchTable.h"
#include "cadexchange/CadRasters.h"
#include "calibration/CalibrationState.h"
#include "calibration/WorldFile.h"
#include "core/Bitmap.h"
#include "core/MyUtls.h"
#include "core/VTimgcvt.h"
#include "mainwindow/ZevEdu.h"
#include "mainwindow/raster/RegionEffect.h"
#include "platform/os/ProcessRunner.h"
#include "platform/os/UsableCpus.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr int kG4 = 5, kLzw = 9;

// How the window saves an edited raster: as its file was (the options' "original setup") or with the
// default setup (G4 for 1 bit, colour uncompressed); gdal's creation options for the same file.
struct Setup {
    const char* name;
    bool useDefault;
    QStringList gdalOptions;
};

struct Scan {
    const char* name;
    int width, height, bits, compression;
    QStringList gdalOptions; // gdal's creation options for the file the scan's own setup writes
    std::vector<Setup> cropSetups;
};
const QStringList kG4Options{"-co", "COMPRESS=CCITTFAX4", "-co", "NBITS=1"};
// Our LZW writes with the horizontal predictor: without it gdal writes a file 16 times larger, slower.
const QStringList kLzwOptions{"-co", "COMPRESS=LZW", "-co", "PREDICTOR=2"};
const Scan kScans[] = {
    {"1-bit", 20000, 14000, 1, kG4, kG4Options, {{"own setup", false, kG4Options}}},
    {"RGB", 8000, 6000, 24, kLzw, kLzwOptions,
     {{"own setup", false, kLzwOptions}, {"default setup", true, {"-co", "COMPRESS=NONE"}}}},
};

// The benchmarks' scan of that size and depth (`name` for another size).
QString MakeScan(const QString& folder, const Scan& s, const QString& name = {})
{
    const QString path = QDir(folder).filePath(name.isEmpty() ? QStringLiteral("%1-scan.tif").arg(s.bits) : name);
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
bench::Phase Tool(bench::Start start, const QString& program, const QStringList& args)
{
    const QString found = os::FindTool(program);
    if (found.isEmpty() || !QFileInfo::exists(QStringLiteral("/usr/bin/time")))
        return {-1, 0};
    bench::Begin(start);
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

// One run of ours, begun as the start asks.
template <typename F>
bench::Phase Ours(bench::Start start, F&& work)
{
    bench::Begin(start);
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
using ByStart = std::map<bench::Start, Series>;

// The contenders `runs` times, each start in turn: our work (given its series), then the tool, both begun
// as the start asks.
template <typename F>
void Alternate(int runs, const std::vector<bench::Start>& starts, ByStart& ours, ByStart& tool, const QString& program,
               const QStringList& args, F&& work)
{
    for (int run = 0; run < runs; ++run)
        for (bench::Start start : starts) {
            Series& series = ours[start];
            series.Add(Ours(start, [&] { work(series); }));
            tool[start].Add(Tool(start, program, args));
        }
}

// The crop's row: ours in the window beside the tool's whole process, and beside it less its start-up.
void CropRow(const char* scan, const char* what, const ByStart& ours, const ByStart& tool, const ByStart& startup,
             const QString& toolCommand)
{
    std::vector<double> a, b, up, ratio, bare;
    double peak = 0, toolPeak = 0;
    for (const auto& [start, o] : ours) {
        const auto t = tool.find(start), u = startup.find(start);
        if (t == tool.end() || u == startup.end())
            return;
        a.push_back(Median(o.seconds));
        b.push_back(Median(t->second.seconds));
        up.push_back(Median(u->second.seconds));
        ratio.push_back(b.back() > 0 ? a.back() / b.back() : 0);
        bare.push_back(b.back() > up.back() ? a.back() / (b.back() - up.back()) : 0);
        for (double p : o.peaks)
            peak = std::max(peak, p);
        for (double p : t->second.peaks)
            toolPeak = std::max(toolPeak, p);
    }
    char peaks[64];
    std::snprintf(peaks, sizeof peaks, "%.0f / %.0f MB", peak, toolPeak);
    bench::TableRow({std::string(scan) + " crop in the window, " + what + ", beside `" + toolCommand.toStdString() + "`",
                     bench::Joined(a) + " s (in the window: no start-up)",
                     bench::Joined(b) + " s, its start-up " + bench::Joined(up) + " s", bench::Joined(ratio) + "; less its start-up " + bench::Joined(bare),
                     peaks, "ours above the phase's start, the tool's whole process"});
}

void Report(const char* scan, const char* what, const ByStart& ours, const ByStart& tool, const char* toolName)
{
    for (const auto& [start, o] : ours) {
        const auto t = tool.find(start);
        const Series none;
        const Series& g = t == tool.end() ? none : t->second;
        const double a = Median(o.seconds), b = Median(g.seconds);
        const double peak = o.peaks.empty() ? 0.0 : *std::max_element(o.peaks.begin(), o.peaks.end());
        std::printf("%-5s %-25s %-7s ours %6.2f s %6.0f MB (%.2f x bitmaps) | %-22s %6.2f s %6.0f MB | ratio %.2f | load %s\n",
                    scan, what, bench::StartName(start), a, peak, o.bitmapsMb > 0 ? peak / o.bitmapsMb : 0.0,
                    g.seconds.empty() ? "" : toolName, b, g.peaks.empty() ? 0.0 : *std::max_element(g.peaks.begin(), g.peaks.end()),
                    b > 0 ? a / b : 0.0, bench::LoadAverage().c_str());
    }
    std::fflush(stdout);
}

// The simulated AutoCAD with the work copy of the scan attached at the origin, one drawing unit a pixel, the
// user's picks of the rectangle (easting, northing of two corners) queued for `crops` crops; the record of
// the scan, or null when the program did not start or did not list it.
PRas AttachedRaster(QProcess& cad, const QTemporaryDir& dir, const Scan& s, const QString& file, const QRectF& picked, int crops)
{
    const QString script = dir.filePath(QStringLiteral("crop-drawing.txt"));
    QFile f(script);
    QString text = QStringLiteral("document C:\\dwg\\plan.dwg\nraster %1 0 0 %2 %3 handle=2A\n").arg(file).arg(s.width).arg(s.height);
    for (int i = 0; i < crops; ++i)
        text += QStringLiteral("point %1 %2 0\ncorner %3 %4 0\n").arg(picked.left()).arg(picked.top()).arg(picked.right()).arg(picked.bottom());
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0)
        return nullptr;
    f.close();
    if (!bench::ConnectCadsim(cad, "ACAD", cadAcad, script))
        return nullptr;
    QList<PRas> list;
    if (CadReadRasterList(list) != crDone || list.size() != 1) {
        for (PRas p : list)
            FreeRas(p);
        return nullptr;
    }
    return list[0];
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
    bench::LinkFoldersIn(temp);
    qputenv("SHEETSMITH_LOCAL_APPDATA_DIR", QFile::encodeName(QDir(folder).filePath(QStringLiteral("settings"))));
    InitImageConverter();
    // The program's main window: its resampling goes through the calibration run.
    TZevEdu window(QStringList{});
    window.options.ShowRasterEditingWarnings = false;
    window.options.EditReplaceOriginalFile = true;
    window.options.ResizeAfterCrop = false;
    const QString out = QDir(folder).filePath(QStringLiteral("out.tif"));
    const QString work = QDir(folder).filePath(QStringLiteral("crop.tif"));
    const std::vector<bench::Start> starts = bench::Starts();
    const QString edits = qEnvironmentVariable("BENCH_EDITS");
    const auto wants = [&](const char* edit) { return edits.isEmpty() || edits.contains(QLatin1String(edit)); };
    // The peer codes on as many threads as ours.
    const int threads = os::UsableCpus();
    const auto threaded = [&](QStringList options) {
        if (threads > 1 && options.contains(QStringLiteral("-co")) && !options.contains(QStringLiteral("COMPRESS=NONE")))
            options << QStringLiteral("-co") << QStringLiteral("NUM_THREADS=%1").arg(threads);
        return options;
    };
    std::printf("%d runs of each start, alternating; ours on one resampling thread; load %s\n", runs, bench::LoadAverage().c_str());
    int failures = 0;
    for (const Scan& s : kScans) {
        const QString scan = MakeScan(folder, s);
        const int cx = s.width / 10, cy = s.height / 10, cw = s.width * 7 / 10, ch = s.height * 7 / 10;
        const QStringList srcwin{QStringLiteral("-q"), QStringLiteral("-srcwin"), QString::number(cx), QString::number(cy),
                                 QString::number(cw), QString::number(ch)};
        // The rectangle the user picks (easting, northing): pixel column c at easting c, row r at northing
        // height - r.
        const QRectF picked(QPointF(cx, s.height - (cy + ch)), QPointF(cx + cw, s.height - cy));

        // The window's crop: each run on a fresh copy of the scan, put back by the window's undo.
        for (const Setup& setup : s.cropSetups) {
            if (!wants("crop"))
                break;
            const QStringList gdalOptions = threaded(setup.gdalOptions);
            // The tool's start-up: the same command on a small image of the scan's depth.
            Scan small = s;
            small.width = small.height = 64;
            const QString tiny = MakeScan(folder, small, QStringLiteral("%1-small.tif").arg(s.bits));
            ByStart startup;
            for (int run = 0; run < std::max(3, runs); ++run)
                for (bench::Start start : starts)
                    startup[start].Add(Tool(bench::Start::Plain, QStringLiteral("gdal_translate"),
                                            QStringList{QStringLiteral("-q")} + gdalOptions + QStringList{tiny, out}));
            CalState().UseDefaultImageSetup = setup.useDefault;
            QFile::remove(work);
            QFile::copy(scan, work);
            QProcess cad;
            PRas ras = AttachedRaster(cad, temp, s, work, picked, runs * int(starts.size()));
            if (!ras) {
                std::printf("%-5s the simulated AutoCAD did not show the scan\n", s.name);
                ++failures;
                continue;
            }
            ByStart crop, translate;
            bool checked = false;
            for (int run = 0; run < runs; ++run)
                for (bench::Start start : starts) {
                    ras->Image0.reset(); // the raster shown but not loaded, as before the first edit
                    int result = edit::Error;
                    Series& ours = crop[start];
                    ours.Add(Ours(start, [&] { result = window.Editor().Crop(ras, true); }));
                    if (result != edit::Done) {
                        std::printf("%-5s the window's crop gave %d\n", s.name, result);
                        ++failures;
                        break;
                    }
                    ours.bitmapsMb = Mb(*ras->Image0); // the cut: the raster is not loaded before
                    translate[start].Add(Tool(start, QStringLiteral("gdal_translate"), srcwin + gdalOptions + QStringList{scan, out}));
                    if (!checked) {
                        checked = true;
                        if (!bench::ComparePixels(work, out).Same()) {
                            std::printf("%-5s the window's crop and gdal_translate's differ\n", s.name);
                            ++failures;
                        }
                        std::printf("%-5s crop, %s: files of %lld bytes (ours) and %lld (gdal_translate)\n", s.name, setup.name,
                                    QFileInfo(work).size(), QFileInfo(out).size());
                    }
                    window.Editor().EditUndo(ras);
                    if (ras->Width != s.width) {
                        std::printf("%-5s the undo did not bring the scan back\n", s.name);
                        ++failures;
                        break;
                    }
                }
            FreeRas(ras);
            bench::DisconnectCadsim(cad);
            QFile::remove(work);
            Report(s.name, qPrintable(QStringLiteral("window crop, %1").arg(QLatin1String(setup.name))), crop, translate,
                   "gdal_translate -srcwin");
            CropRow(s.name, setup.name, crop, translate, startup,
                    QStringList(QStringList{QStringLiteral("gdal_translate -srcwin")} + gdalOptions).join(u' '));
        }
        CalState().UseDefaultImageSetup = true;

        // The part loaded (only the strips that hold it decoded, straight into the cut) and saved.
        ByStart part, partTool;
        if (wants("part"))
            Alternate(runs, starts, part, partTool, QStringLiteral("gdal_translate"), srcwin + s.gdalOptions + QStringList{scan, out},
                  [&](Series& ours) {
                      Bitmap cut;
                      TIMG_FILE_INFO info;
                      if (LoadImageFilePart(cut, scan, QRect(cx, cy, cw, ch), info) != 0)
                          std::fprintf(stderr, "cannot load a part of %s\n", qPrintable(scan));
                      ours.bitmapsMb = Mb(cut);
                      if (SaveImageFile(cut, out, info) != 0)
                          std::fprintf(stderr, "cannot save %s\n", qPrintable(out));
                  });
        Report(s.name, "part loaded, kernel", part, partTool, "gdal_translate -srcwin");
        if (!wants("straighten"))
            continue;

        // The straightening of the scan turned by 0.5 rad: the world file places it for gdalwarp.
        TRas placed;
        placed.FilePath = scan;
        placed.Width = s.width, placed.Height = s.height;
        placed.dimx = s.height, placed.dimy = s.width;
        placed.x = 5000000, placed.y = 6000000, placed.Rotation = 0.5;
        SaveWorldFile(placed);
        qputenv("SHEETSMITH_RESAMPLE_THREADS", "1");
        ByStart straighten, warp;
        Alternate(runs, starts, straighten, warp, QStringLiteral("gdalwarp"),
                  QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite"), QStringLiteral("-r"), QStringLiteral("near")} + s.gdalOptions +
                      QStringList{scan, out},
                  [&](Series& ours) {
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
                          ours.bitmapsMb = sourceMb + Mb(*made->Image0);
                      FreeRas(made);
                  });
        qunsetenv("SHEETSMITH_RESAMPLE_THREADS");
        Report(s.name, "straighten", straighten, warp, "gdalwarp -r near");
        QFile::remove(WorldFileName(scan));
    }
    QFile::remove(out);
    return failures == 0 ? 0 : 1;
}
