// Merging the two halves of a 20000 x 14000 1-bit scan and of an 8000 x 6000 RGB scan, file to file as
// the merge command runs (load both, MergeRasterRecords, save), side by side with gdal_merge.py -n <white>
// -ps <finest> on one thread. Each side runs as a process of its own (ours: this program again with
// --merge), timed from outside with its peak resident size (wait4); alternating runs, medians, ratios,
// and the peak as a multiple of the bitmaps the merge holds (both halves and the new raster): ours above
// the process's own base, gdal_merge.py's whole. The halves are cut from the benchmarks' scans; the two
// results are compared pixel for pixel.
//   bench_MergeBench [runs] [folder]   (default 3 runs; a temporary folder; the halves are made once)
#include "bench/BenchScans.h"
#include "core/Bitmap.h"
#include "core/VTimgcvt.h"
#include "mainwindow/raster/RasterMerge.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

struct Scan {
    const char* name;
    int width, height, bits;
    int compression; // the system's codes: 5 CCITT group 4, 9 LZW
};
// The benchmarks' scans: 1-bit with black margins, and RGB.
const Scan kScans[] = {{"mono", 20000, 14000, 1, 5}, {"rgb", 8000, 6000, 24, 9}};

// The left and right halves of the scan, each with its world file (pixel 0.1, the right half east of
// the left one).
bool MakeHalves(const Scan& s, const QString& folder, QString& left, QString& right)
{
    left = QDir(folder).filePath(QStringLiteral("%1-scan-left.tif").arg(s.name));
    right = QDir(folder).filePath(QStringLiteral("%1-scan-right.tif").arg(s.name));
    const int half = s.width / 2;
    std::vector<uint8_t> line;
    for (int part = 0; part < 2; ++part) {
        const QString path = part ? right : left;
        if (QFileInfo::exists(path))
            continue;
        Bitmap b(half, s.height, s.bits);
        for (int y = 0; y < b.Height(); ++y)
            bench::ScanBitmapRow(s.width, s.height, s.bits, y, part * half, half, b.Row(y), line);
        TIMG_FILE_INFO info;
        info.Compression = s.compression;
        if (SaveImageFile(b, path, info) != 0)
            return false;
        QFile world(path.chopped(4) + QStringLiteral(".tfw"));
        if (!world.open(QIODevice::WriteOnly))
            return false;
        world.write(QStringLiteral("0.1\r\n0\r\n0\r\n-0.1\r\n%1\r\n%2\r\n")
                        .arg(part * half * 0.1 + 0.05, 0, 'f', 3)
                        .arg(s.height * 0.1 - 0.05, 0, 'f', 3)
                        .toLatin1());
    }
    return true;
}

// Whether two files read as the same pixels (by colour).
bool SamePixels(const QString& a, const QString& b)
{
    Bitmap x, y;
    TIMG_FILE_INFO ix, iy;
    if (LoadImageFile(x, a, ix) != 0 || LoadImageFile(y, b, iy) != 0 || x.Width() != y.Width() || x.Height() != y.Height())
        return false;
    bool raw = x.Bits() == y.Bits() && x.Width() * x.Bits() % 8 == 0 && x.PaletteSize() == y.PaletteSize();
    for (int i = 0; raw && i < x.PaletteSize(); ++i)
        raw = (x.PaletteColor(i) & 0xFFFFFFu) == (y.PaletteColor(i) & 0xFFFFFFu);
    const size_t bytes = size_t(x.Width()) * size_t(x.Bits()) / 8;
    for (int r = 0; r < x.Height(); ++r) {
        if (raw) {
            if (std::memcmp(x.Row(r), y.Row(r), bytes) != 0)
                return false;
            continue;
        }
        for (int c = 0; c < x.Width(); ++c)
            if ((x.PixelColor(c, r) & 0xFFFFFFu) != (y.PixelColor(c, r) & 0xFFFFFFu))
                return false;
    }
    return true;
}

// Our side, in this process: load, merge, save; exit status 0 when all went well.
int MergeFiles(const QString& left, const QString& right, const QString& out)
{
    std::vector<TRas> rasters(2);
    for (int k = 0; k < 2; ++k) {
        TRas& r = rasters[size_t(k)];
        r.Image0 = std::make_unique<Bitmap>();
        if (LoadImageFile(*r.Image0, k ? right : left, r.fileinfo) != 0)
            return 2;
        r.Width = r.Image0->Width();
        r.Height = r.Image0->Height();
        r.dimx = r.Height * 0.1;
        r.dimy = r.Width * 0.1;
        r.y = k * r.dimy;
    }
    TRas merged;
    if (MergeRasterRecords({&rasters[0], &rasters[1]}, merged) != TMergeResult::Done)
        return 3;
    return SaveImageFile(*merged.Image0, out, merged.fileinfo) == 0 ? 0 : 4;
}

struct Measured {
    double wall = 0, peakMb = 0;
};

Measured Spawn(const std::vector<std::string>& arguments, bool oneThread)
{
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    if (oneThread)
        env.emplace_back("GDAL_NUM_THREADS=1");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    Measured m;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "cannot start %s\n", args[0].c_str());
        return m;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.wall = timer.nsecsElapsed() / 1e9;
    m.peakMb = usage.ru_maxrss / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "%s failed (%d)\n", args[0].c_str(), status);
    return m;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() == 5 && a[1] == u"--merge")
        return MergeFiles(a[2], a[3], a[4]);
    if (a.size() == 2 && a[1] == u"--base")
        return 0;

    const int runs = a.size() > 1 ? std::max(1, a[1].toInt()) : 3;
    const QString folder = a.size() > 2 ? a[2] : QDir::tempPath() + QStringLiteral("/sheetsmith-merge-bench");
    QDir().mkpath(folder);
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const bool haveGdal = QFileInfo::exists(QStringLiteral("/usr/bin/gdal_merge.py"));
    // The process alone, loading nothing: its libraries count towards every peak.
    const double baseMb = Spawn({self, "--base"}, false).peakMb;
    std::printf("this program without a raster: peak %.0f MB; x need is (peak - that) / bitmaps for ours\n", baseMb);
    std::printf("%-5s %-24s %9s %9s %7s\n", "scan", "program", "median s", "peak MB", "x need");
    for (const Scan& s : kScans) {
        QString left, right;
        if (!MakeHalves(s, folder, left, right)) {
            std::fprintf(stderr, "cannot write the halves of %s\n", s.name);
            return 1;
        }
        const double needMb = 2.0 * s.bits * double(s.width) * s.height / 8 / 1048576;
        const std::string ours = QDir(folder).filePath(QStringLiteral("%1-ours.tif").arg(s.name)).toStdString();
        const std::string theirs = QDir(folder).filePath(QStringLiteral("%1-gdal.tif").arg(s.name)).toStdString();
        const std::string white = s.bits == 1 ? "1" : "255";
        std::vector<double> ourWall, ourPeak, gdalWall, gdalPeak;
        for (int k = 0; k < runs; ++k) {
            const Measured o = Spawn({self, "--merge", left.toStdString(), right.toStdString(), ours}, false);
            ourWall.push_back(o.wall);
            ourPeak.push_back(o.peakMb);
            if (haveGdal) {
                QFile::remove(QString::fromStdString(theirs));
                const Measured g = Spawn({"/usr/bin/python3", "/usr/bin/gdal_merge.py", "-q", "-o", theirs, "-n", white,
                                          "-init", white, "-ps", "0.1", "0.1", "-co",
                                          s.bits == 1 ? "COMPRESS=CCITTFAX4" : "COMPRESS=LZW", "-co",
                                          s.bits == 1 ? "NBITS=1" : "INTERLEAVE=PIXEL", left.toStdString(),
                                          right.toStdString()},
                                         true);
                gdalWall.push_back(g.wall);
                gdalPeak.push_back(g.peakMb);
            }
        }
        const double ow = Median(ourWall), op = Median(ourPeak);
        std::printf("%-5s %-24s %9.2f %9.0f %7.2f\n", s.name, "Sheetsmith merge", ow, op, (op - baseMb) / needMb);
        if (haveGdal) {
            const double gw = Median(gdalWall), gp = Median(gdalPeak);
            std::printf("%-5s %-24s %9.2f %9.0f %7.2f\n", s.name, "gdal_merge.py (1 thread)", gw, gp, gp / needMb);
            std::printf("%-5s %-24s %9.2f %9.2f\n", s.name, "ratio ours / gdal", ow / gw, op / gp);
            std::printf("%-5s %-24s %s\n", s.name, "same pixels as gdal",
                        SamePixels(QString::fromStdString(ours), QString::fromStdString(theirs)) ? "yes" : "NO");
        } else {
            std::printf("%-5s gdal_merge.py not installed\n", s.name);
        }
        std::fflush(stdout);
    }
    return 0;
}
