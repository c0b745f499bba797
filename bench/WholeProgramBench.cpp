// The program as a user runs it: the built Sheetsmith calibrates a scan from a batch file (offscreen, as
// a process of its own), side by side with gdalwarp -r near -order 1 on the same file and control points,
// each a whole process: ours on the CPUs this benchmark is given and pinned to the first of them alone,
// gdalwarp on one thread and with -multi on as many threads as CPUs given; alternating runs, each start in
// turn (plain, after idle, touched; BenchMemory.h), medians, ratios, peak resident sizes (/usr/bin/time -f
// %M) and the load average; the rows of bench/README.md's table (BenchTable.h). The scans are made once
// and kept in the build folder.
// Usage: bench_WholeProgramBench [runs]   (default 3; SHEETSMITH_BENCH_PROGRAM: another build of the program)
#include "bench/BenchMemory.h"
#include "bench/BenchPixels.h"
#include "bench/BenchScans.h"
#include "bench/BenchTable.h"
#include "platform/os/UsableCpus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Scan {
    const char* name;
    int width, height, bits;
};
const Scan kScans[] = {{"mono", 20000, 14000, 1}, {"rgb", 8000, 6000, 24}};

// The 1-bit scan as G4, the RGB scan uncompressed.
bool WriteScan(const Scan& s, const QString& file)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(file).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(s.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(s.height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(s.bits == 1 ? 1 : 3));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(s.bits == 1 ? 1 : 8));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 400.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 400.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
    if (s.bits == 1) {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE); // bit 1 is black
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(s.height));
    } else {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(64));
    }
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif)));
    bool ok = true;
    for (int y = 0; ok && y < s.height; ++y) {
        bench::ScanRow(s.width, s.height, s.bits, y, row.data());
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

// Twelve control points: a pixel (column, row) of the scan placed at one unit a pixel is the raster point
// (northing H - row, easting column); the project points turn it by 1.5 degrees about the sheet's corner.
struct Point {
    double column, row, northing, easting;
};
std::vector<Point> ControlPoints(const Scan& s)
{
    const double a = 1.5 * 3.141592653589793 / 180;
    std::vector<Point> points;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) {
            const double column = s.width * (0.1 + 0.27 * i) + 0.3 * k, row = s.height * (0.1 + 0.4 * k) + 0.2 * i;
            const double n = s.height - row, e = column;
            points.push_back({column, row, 5501000 + std::sin(a) * e + std::cos(a) * n,
                              6500000 + std::cos(a) * e - std::sin(a) * n});
        }
    return points;
}

QString Fixed(double v) { return QString::number(v, 'f', 3); }

void WriteBatch(const Scan& s, const QString& source, const QString& output, const QString& file)
{
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QTextStream out(&f);
    out << "wczytajraster " << source << " 0 0 " << s.height << ' ' << s.width << "\n";
    out << "ustawtransformacje afiniczna\n";
    for (const Point& p : ControlPoints(s))
        out << "dodajpunktdost " << Fixed(s.height - p.row) << ' ' << Fixed(p.column) << ' ' << Fixed(p.northing) << ' '
            << Fixed(p.easting) << "\n";
    out << "ustawsciezkerastraskalibrowanego " << output << "\n";
    out << "kalibruj\n";
    out << "zapiszgeoreferencje skalibrowany\n";
    out << "zamknij\n";
}

struct Measured {
    double seconds = 0;
    double peakMb = 0;
    bool ok = false;
};

// Runs the program under /usr/bin/time with the given extra environment; its output goes to a log.
Measured Run(const QStringList& command, const QStringList& environment, const QString& log)
{
    const QString timeFile = log + ".time";
    QStringList full{"/usr/bin/time", "-f", "%M", "-o", timeFile};
    full += command;
    std::vector<std::string> args;
    for (const QString& a : full)
        args.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const QString& e : environment)
        env.push_back(e.toStdString());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray logName = QFile::encodeName(log);
    posix_spawn_file_actions_addopen(&actions, 1, logName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Measured m;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        std::cerr << "cannot start " << args[0] << "\n";
        return m;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    m.seconds = timer.nsecsElapsed() / 1e9;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    QFile t(timeFile);
    if (t.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = t.readAll().trimmed().split('\n');
        m.peakMb = lines.isEmpty() ? 0 : lines.last().trimmed().toDouble() / 1024.0;
    }
    QFile::remove(timeFile);
    if (!m.ok)
        std::cerr << args[5] << " failed with status " << status << "; see " << log.toStdString() << "\n";
    return m;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The world file's six values: pixel size across, the two turns, pixel size down, the first pixel's centre.
bool ReadWorld(const QString& file, double (&world)[6])
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = f.readAll().split('\n');
    if (lines.size() < 6)
        return false;
    bool ok = true;
    for (int i = 0; ok && i < 6; ++i)
        world[i] = lines[i].trimmed().toDouble(&ok);
    return ok && std::fabs(world[0]) > 0;
}

// The share of pixels in which the two resamplings may differ. Both take the nearest source pixel, but each
// fits its own transformation to the points (ours from the scan to the map, gdalwarp's both ways), and on
// the RGB scan's texture, where neighbours differ, hundredths of a pixel between the two move some 3 % of
// the pixels to a neighbour.
constexpr double kDifferingShareBound = 0.05;

// Whether gdalwarp's output holds what ours does: the same size and world file, and pixels equal but for a
// share within kDifferingShareBound. Says what differs.
bool SameOutput(const char* scan, const QString& ours, const QString& theirs, double pixel)
{
    double a[6], b[6];
    const auto world = [](const QString& tif) { return tif.left(tif.size() - 3) + "tfw"; };
    if (!ReadWorld(world(ours), a) || !ReadWorld(world(theirs), b)) {
        std::printf("%-5s a world file is missing\n", scan);
        return false;
    }
    for (int i = 0; i < 6; ++i)
        if (std::fabs(a[i] - b[i]) > (i >= 4 ? 1e-3 : 1e-9) * pixel) {
            std::printf("%-5s the world files differ in value %d: %.9g (ours) and %.9g (gdalwarp)\n", scan, i + 1, a[i], b[i]);
            return false;
        }
    const bench::PixelComparison c = bench::ComparePixels(ours, theirs);
    if (!c.comparable) {
        std::printf("%-5s the outputs differ in size or depth, or one cannot be read\n", scan);
        return false;
    }
    std::printf("%-5s outputs %d x %d, world files equal; pixels differing %lld (%.4f %%, bound %.2f %%)\n", scan, c.width,
                c.height, c.differing, 100 * c.Share(), 100 * kDifferingShareBound);
    return c.Share() <= kDifferingShareBound;
}

bool ImageSize(const QString& file, int& width, int& height)
{
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!tif)
        return false;
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFClose(tif);
    width = int(w);
    height = int(h);
    return w > 0 && h > 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QString data = QStringLiteral(SHEETSMITH_BENCH_DATA);
    // SHEETSMITH_BENCH_PROGRAM runs another build of the program (say, that of the starting point).
    const QString program = qEnvironmentVariableIsEmpty("SHEETSMITH_BENCH_PROGRAM") ? QStringLiteral(SHEETSMITH_EXE)
                                                                                   : qEnvironmentVariable("SHEETSMITH_BENCH_PROGRAM");
    QDir().mkpath(data);
    const QString work = data + "/run";
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    qputenv("SHEETSMITH_LOCAL_APPDATA_DIR", QFile::encodeName(work + "/settings"));
    {
        // gdalwarp keeps a 1-bit scan's polarity; the program inverts one whose corners are dark unless the
        // option is off, so the two compare like for like only with it off.
        QDir().mkpath(work + "/settings/Tarnwell");
        QFile ini(work + "/settings/Tarnwell/Sheetsmith.ini");
        if (!ini.open(QIODevice::WriteOnly) || ini.write("[options]\r\nautoinvras=0\r\n") < 0) {
            std::cerr << "cannot write " << ini.fileName().toStdString() << "\n";
            return 1;
        }
    }
    InitImageConverter(); // the outputs are compared as the program loads them
    const QStringList offscreen{"QT_QPA_PLATFORM=offscreen", "TMPDIR=" + work, "XDG_CONFIG_HOME=" + work + "/config"};

    // The program's own resident size: a batch file that only closes it.
    const QString empty = work + "/empty.txt";
    {
        QFile f(empty);
        f.open(QIODevice::WriteOnly);
        f.write("zamknij\n");
    }
    const double baseMb = Run({program, empty}, offscreen, work + "/sheetsmith.log").peakMb;
    const std::vector<bench::Start> starts = bench::Starts();
    std::printf("Sheetsmith without a raster: peak %.1f MB; %d runs of each start, alternating; load %s\n", baseMb, runs,
                bench::LoadAverage().c_str());
    std::printf("%-5s %-7s %-26s %9s %9s\n", "scan", "start", "program", "median s", "peak MB");
    bool failed = false;
    for (const Scan& s : kScans) {
        const QString source = data + "/" + s.name + "-scan.tif";
        if (!QFileInfo::exists(source)) {
            std::printf("making %s ...\n", source.toUtf8().constData());
            std::fflush(stdout);
            if (!WriteScan(s, source + ".part") || !QFile::rename(source + ".part", source)) {
                std::cerr << "cannot write " << source.toStdString() << "\n";
                return 1;
            }
        }
        const QString output = work + "/" + s.name + "-calibrated.tif";
        const QString batch = work + "/" + s.name + ".txt";
        WriteBatch(s, source, output, batch);

        // One run first to learn the new raster's grid, which gdalwarp is given as well.
        if (!Run({program, batch}, offscreen, work + "/sheetsmith.log").ok)
            return 1;
        double world[6];
        int width = 0, height = 0;
        if (!ReadWorld(work + "/" + s.name + "-calibrated.tfw", world) || !ImageSize(output, width, height)) {
            std::cerr << "the calibrated raster or its world file is missing\n";
            return 1;
        }
        QStringList gcps;
        for (const Point& p : ControlPoints(s)) // a raster point (H - row, column) is a pixel's corner, as in GDAL
            gcps << "-gcp" << QString::number(p.column, 'g', 17) << QString::number(p.row, 'g', 17)
                 << QString::number(p.easting, 'g', 17) << QString::number(p.northing, 'g', 17);
        const QString vrt = work + "/" + s.name + ".vrt";
        Run(QStringList{"gdal_translate", "-q", "-of", "VRT"} + gcps + QStringList{source, vrt}, {}, work + "/gdal.log");
        // gdalwarp is given our grid: the pixel size and the box (its corners, ours the first pixel's centre).
        const double across = std::fabs(world[0]), down = std::fabs(world[3]);
        const double west = world[4] - across / 2, north = world[5] + down / 2;
        const auto number = [](double v) { return QString::number(v, 'g', 17); };
        QStringList warp{"gdalwarp", "-q", "-overwrite", "-r", "near", "-order", "1", "-tr", number(across), number(down),
                         "-te", number(west), number(north - height * down), number(west + width * across), number(north),
                         "-co", "TFW=YES"};
        if (s.bits == 1)
            warp << "-co" << "NBITS=1" << "-co" << "COMPRESS=CCITTFAX4"; // 0 is white there, as outside ours
        else
            warp << "-wo" << "INIT_DEST=255"; // white outside the scan, as ours
        const QString warped = work + "/" + s.name + "-gdalwarp.tif";

        QFile::remove(warped);
        if (!Run(warp + QStringList{vrt, warped}, {}, work + "/gdal.log").ok || !SameOutput(s.name, output, warped, across)) {
            std::printf("%-5s the outputs differ: nothing timed\n", s.name);
            std::fflush(stdout);
            failed = true;
            continue;
        }

        struct Contender {
            std::string name;
            QStringList command, environment;
            std::map<bench::Start, std::vector<double>> seconds, peak;
        };
        // Ours on the CPUs given, and pinned to the first of them (every pool of one thread); gdalwarp on one
        // thread, and with -multi on as many threads as CPUs given.
        const std::vector<int> given = os::AffinityCpus();
        const QString threads = QString::number(std::max<size_t>(1, given.size()));
        std::vector<Contender> contenders = {
            {"Sheetsmith, " + threads.toStdString() + " CPUs", {program, batch}, offscreen, {}, {}},
            {"Sheetsmith, one CPU", {"taskset", "-c", QString::number(given.empty() ? 0 : given.front()), program, batch}, offscreen, {}, {}},
            {"gdalwarp, one thread", warp + QStringList{"--config", "GDAL_NUM_THREADS", "1", vrt, warped}, {}, {}, {}},
            {"gdalwarp -multi, " + threads.toStdString() + " threads",
             warp + QStringList{"-multi", "-wo", "NUM_THREADS=" + threads, vrt, warped}, {}, {}, {}},
        };
        for (int r = 0; r < runs; ++r)
            for (bench::Start start : starts)
                for (Contender& c : contenders) {
                    QFile::remove(warped);
                    // gdalwarp leaves its file to the kernel's writeback; each run starts with none pending, so
                    // that no contender's timing holds what the one before it wrote.
                    ::sync();
                    bench::Begin(start);
                    const Measured m = Run(c.command, c.environment, work + "/run.log");
                    c.seconds[start].push_back(m.seconds);
                    c.peak[start].push_back(m.peakMb);
                }
        for (bench::Start start : starts) {
            const char* how = bench::StartName(start);
            for (const Contender& c : contenders)
                std::printf("%-5s %-7s %-26s %9.3f %9.1f\n", s.name, how, c.name.c_str(), Median(c.seconds.at(start)),
                            Median(c.peak.at(start)));
            const double gdalOne = Median(contenders[2].seconds.at(start)), gdalAll = Median(contenders[3].seconds.at(start));
            const double oursAll = Median(contenders[0].seconds.at(start)), oursOne = Median(contenders[1].seconds.at(start));
            std::printf("%-5s %-7s ours on the CPUs given / gdalwarp one thread  %.2f\n", s.name, how, oursAll / gdalOne);
            std::printf("%-5s %-7s ours on the CPUs given / gdalwarp -multi      %.2f\n", s.name, how, oursAll / gdalAll);
            std::printf("%-5s %-7s ours on one CPU / gdalwarp one thread         %.2f\n", s.name, how, oursOne / gdalOne);
            std::printf("%-5s %-7s ours on one CPU / ours on the CPUs given      %.2f\n", s.name, how, oursOne / oursAll);
        }
        // The rows: each pair's medians of each start, their ratio, the peaks of the first start.
        const auto medians = [&](const Contender& c) {
            std::vector<double> v;
            for (bench::Start start : starts)
                v.push_back(bench::MedianOf(c.seconds.at(start)));
            return v;
        };
        const auto pair = [&](const Contender& a, const Contender& b, const std::string& note) {
            const std::vector<double> x = medians(a), y = medians(b);
            std::vector<double> ratio;
            for (size_t i = 0; i < x.size(); ++i)
                ratio.push_back(y[i] > 0 ? x[i] / y[i] : 0);
            char peaks[64];
            std::snprintf(peaks, sizeof peaks, "%.0f / %.0f MB", bench::MedianOf(a.peak.at(starts.front())),
                          bench::MedianOf(b.peak.at(starts.front())));
            bench::TableRow({std::string(s.bits == 1 ? "1-bit" : "RGB") + " batch calibration, " + a.name + " beside " + b.name,
                             bench::Joined(x) + " s", bench::Joined(y) + " s", bench::Joined(ratio), peaks, note});
        };
        const std::string compression = s.bits == 1 ? "both CCITT G4" : "both uncompressed";
        pair(contenders[0], contenders[2], compression + (s.bits == 1 ? "; goal 0.12" : ""));
        pair(contenders[0], contenders[3], compression);
        pair(contenders[1], contenders[2], compression);
        pair(contenders[0], contenders[1], s.bits == 1 ? "goal: the CPUs given 1.8 x faster than one (ratio 0.56)" : "");
        const double peak = Median(contenders[0].peak.at(starts.front()));
        const double bitmapsMb = (double(s.width) * s.bits / 8 * s.height + double(width) * s.bits / 8 * height) / (1024.0 * 1024.0);
        std::printf("%-5s new raster %d x %d; source + new bitmaps %.1f MB; our peak / that %.2f,"
                    " above the program's own %.2f; load %s\n",
                    s.name, width, height, bitmapsMb, peak / bitmapsMb, (peak - baseMb) / bitmapsMb,
                    bench::LoadAverage().c_str());
        std::fflush(stdout);
    }
    return failed ? 1 : 0;
}
