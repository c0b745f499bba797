// Resampling a calibrated raster, side by side with gdalwarp -r near on the same file, output size and
// control points. Each run is a process of its own (file in, resampled raster in memory or file out),
// timed from outside and measured by its peak resident size (wait4); ours also reports the kernel alone.
// Usage: bench_ResampleBench [folder] [runs]   (default: the temporary folder, 3 runs; medians reported)
#include "calibration/CalNewRaster.h"
#include "core/VTimgcvt.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

// Times the resampling kernel against gdalwarp, one process per measurement. Without --child, main
// writes a generated TIFF for each case, has gdal_translate attach the control points in a VRT,
// then for two fit settings alternates runs of itself with --child and runs of gdalwarp, and
// prints medians. Spawn starts a process, waits for it and collects its time and memory. OurRun is
// the child's work; it hands two numbers back through stdout, which Spawn redirects to one fixed
// temporary file, so processes must run one at a time. ControlPoints feeds both contenders, which
// gives them the same geometry to fit.
extern char** environ;

namespace {

struct Case {
    const char* name;
    int width, height, bits;
};
const Case kCases[] = {{"mono", 20000, 14000, 1}, {"colour", 8000, 6000, 24}};

long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon keeps a field from matching a longer name that starts alike. stol then skips the
    // padding and stops at the unit; an absent field gives -1.
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

// A scan turned by 1.5 degrees with a gentle curvature: new pixel -> source pixel.
void ScanMapping(const Case& c, double x, double y, double& sx, double& sy)
{
    const double a = 1.5 * 3.141592653589793 / 180;
    const double cx = c.width / 2.0, cy = c.height / 2.0;
    // u and v run from -1 to 1 across the raster, so the bend is given in pixels: the centre maps
    // to itself, while the corner u = v = 1 moves by +10 in x and -2 in y on top of the turn.
    const double u = (x - cx) / cx, v = (y - cy) / cy;
    sx = cx + std::cos(a) * (x - cx) - std::sin(a) * (y - cy) + 6 * u * v + 4 * u * u * u;
    sy = cy + std::sin(a) * (x - cx) + std::cos(a) * (y - cy) - 5 * v * v + 3 * u * u * v;
}

// Sixteen control points on a grid over the new raster.
TFitPointArray ControlPoints(const Case& c, int& count)
{
    TFitPointArray points{};
    count = 0;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) {
            const double x = (c.width - 1) * (0.05 + 0.3 * i), y = (c.height - 1) * (0.05 + 0.3 * k);
            double sx, sy;
            ScanMapping(c, x, y, sx, sy);
            // Filled from index 1, because count goes up before the write: slots 1 to 16 hold the
            // points, at 5, 35, 65 and 95 percent of each side, and readers must start at 1 too.
            points[static_cast<size_t>(++count)] = TFitPoint{x, y, sx, sy, 0, 0};
        }
    return points;
}

Bitmap MakeSource(const Case& c)
{
    Bitmap b(c.width, c.height, c.bits);
    for (int y = 0; y < c.height; ++y) {
        uint8_t* row = b.Row(y);
        // Three rows in every 200 are all zero bits. Elsewhere the mask can clear only bits 0 and
        // 4 of a byte: y = 3, i = 1 gives 37 & 0x11 = 1, stored as 0xFE.
        if (c.bits == 1) {
            for (int i = 0; i < b.Pitch(); ++i)
                row[i] = (y % 200 < 3) ? 0 : static_cast<uint8_t>(~((i * 37 + y / 9) & 0x11));
        } else {
            for (int x = 0; x < c.width; ++x) {
                // The cast wraps: x / 31 reaches 258 at x = 7999 and is stored as 2.
                row[3 * x] = static_cast<uint8_t>(x / 31);
                row[3 * x + 1] = static_cast<uint8_t>(y / 23);
                row[3 * x + 2] = static_cast<uint8_t>((x ^ y) & 0xFF);
            }
        }
    }
    return b;
}

QString SourceFile(const QString& folder, const Case& c)
{
    return folder + "/resample-bench-" + c.name + ".tif";
}

// One of our runs as a child: load, fit, resample; prints the kernel's seconds and the base size.
int OurRun(const Case& c, int method, const QString& file, const QString& output)
{
    // Read before the image is loaded, so that main can subtract what the program and Qt take by
    // themselves from the peak.
    const long baseKb = StatusKb("VmRSS");
    Bitmap source;
    TIMG_FILE_INFO info;
    // Each failing step has its own exit code. Spawn prints the raw wait status, so on Linux code
    // 3, a failed fit, shows as 768.
    if (LoadImageFile(source, file, info) != 0)
        return 2;
    int count = 0;
    const TFitPointArray points = ControlPoints(c, count);
    TResampleParams params;
    if (!FitNewToSource(method, 1.0, points, count, params))
        return 3;
    // Started before the target is allocated, so the kernel's seconds include getting its memory
    // but not loading, fitting or saving.
    QElapsedTimer timer;
    timer.start();
    Bitmap target(c.width, c.height, c.bits);
    const std::atomic<bool> cancel{false};
    const TResampleResult result = RunResampling(source, target, params, {}, cancel);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (result != TResampleResult::Done)
        return 4;
    if (!output.isEmpty() && SaveImageFile(target, output, {400, 400, 1, -1}) != 0)
        return 5;
    std::printf("%.4f %ld\n", seconds, baseKb);
    return 0;
}

struct Measured {
    double wall = 0;   // seconds of the whole process
    double kernel = 0; // ours only
    double peakMb = 0; // peak resident size
    double baseMb = 0; // ours only: resident size before loading
};

Measured Spawn(const QStringList& arguments)
{
    std::vector<std::string> args;
    for (const QString& a : arguments)
        args.push_back(a.toStdString());
    // The pointers are taken only once args is complete, since a later push_back could move the
    // strings and leave argv dangling. The null added at the end marks the end of the list for
    // posix_spawnp.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QString outName = QDir::tempPath() + "/resample-bench-child.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outName.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    Measured m;
    // Searches PATH, so the GDAL tools can be given by bare name. Failure comes back as a non-zero
    // error number, and the caller then gets a result of all zeros.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        std::cerr << "cannot start " << args[0] << "\n";
        return m;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this pid, where RUSAGE_CHILDREN would mix in the children that ran
    // before. Linux counts ru_maxrss in kilobytes.
    wait4(pid, &status, 0, &usage);
    m.wall = timer.nsecsElapsed() / 1e9;
    m.peakMb = usage.ru_maxrss / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::cerr << args[0] << " failed (" << status << ")\n";
    QFile out(outName);
    if (out.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> parts = out.readAll().simplified().split(' ');
        // The name check keeps a GDAL tool's output from being read as our figures. A child's line
        // "0.1234 51200" becomes 0.1234 s and 50 MB.
        if (parts.size() == 2 && args[0].find("bench") != std::string::npos) {
            m.kernel = parts[0].toDouble();
            m.baseMb = parts[1].toDouble() / 1024.0;
        }
    }
    QFile::remove(outName);
    return m;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // For an even count this is the upper of the two middle values: of 4 runs, the third smallest.
    return v.empty() ? 0 : v[v.size() / 2];
}

Measured MedianOf(const std::vector<Measured>& runs)
{
    // Each figure gets its own median, so one printed row may combine different runs.
    std::vector<double> wall, kernel, peak, base;
    for (const Measured& m : runs) {
        wall.push_back(m.wall);
        kernel.push_back(m.kernel);
        peak.push_back(m.peakMb);
        base.push_back(m.baseMb);
    }
    return {Median(wall), Median(kernel), Median(peak), Median(base)};
}

QStringList GdalGcps(const Case& c)
{
    int count = 0;
    const TFitPointArray points = ControlPoints(c, count);
    QStringList gcps;
    for (int k = 1; k <= count; ++k) { // GDAL pixels count from the corner, ours from the centre
        const TFitPoint& p = points[static_cast<size_t>(k)];
        // The option takes pixel, line, easting and northing. Northing grows upwards while rows
        // grow downwards, hence the minus: row 0 lies at -0.5, just inside the box from -height to
        // 0 that main passes as -te. Seventeen digits carry a double without loss.
        gcps << "-gcp" << QString::number(p.MapX + 0.5, 'g', 17) << QString::number(p.MapY + 0.5, 'g', 17)
             << QString::number(p.RasterX + 0.5, 'g', 17) << QString::number(-(p.RasterY + 0.5), 'g', 17);
    }
    return gcps;
}

} // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) // the image converter may show its please-wait panel
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // After --child come the case name, the method, the input file and the output, where "-" means
    // that nothing is saved.
    if (args.size() >= 6 && args[1] == "--child") {
        for (const Case& c : kCases)
            if (args[2] == c.name)
                return OurRun(c, args[3].toInt(), args[4], args[5] == "-" ? QString() : args[5]);
        return 1;
    }
    const QString folder = args.size() > 1 ? args[1] : QDir::tempPath();
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 3;
    const QString self = QCoreApplication::applicationFilePath();
    std::printf("%-7s %-6s %-20s %9s %9s %9s %11s %11s\n", "raster", "method", "program", "kernel s", "wall s",
                "peak MB", "above base", "src+new MB");
    for (const Case& c : kCases) {
        const QString file = SourceFile(folder, c);
        double bitmapsMb = 0;
        {
            // The enclosing block ends this bitmap's life before a child starts, so its pixels do
            // not take memory from the measured runs.
            const Bitmap source = MakeSource(c);
            // Doubled because the new raster has the source's size and depth. For mono with
            // unpadded rows that is 2 x 2500 x 14000 bytes, about 66.8 MB.
            bitmapsMb = 2.0 * source.Pitch() * source.Height() / (1024.0 * 1024.0);
            if (SaveImageFile(source, file, {400, 400, 1, -1}) != 0) {
                std::cerr << "cannot write " << file.toStdString() << "\n";
                return 1;
            }
        }
        const QString vrt = folder + "/resample-bench-" + c.name + ".vrt";
        Spawn(QStringList{"gdal_translate", "-q", "-of", "VRT"} + GdalGcps(c) + QStringList{file, vrt});
        const QString warped = folder + "/resample-bench-gdalwarp.tif";
        // Pairs the method number given to FitNewToSource with the polynomial order gdalwarp uses
        // beside it.
        for (const auto& [method, order] : {std::pair{2, 1}, {8, 3}}) {
            std::vector<Measured> ours, gdal;
            for (int r = 0; r < runs; ++r) {
                ours.push_back(Spawn({self, "--child", c.name, QString::number(method), file, "-"}));
                // gdalwarp would warp into an existing file instead of creating one, so the
                // previous result has to go first.
                QFile::remove(warped);
                // The extent 0 to width by -height to 0 at width x height pixels makes one unit a
                // pixel, the same grid as our target.
                QStringList warp{"gdalwarp", "-q", "--config", "GDAL_NUM_THREADS", "1", "-r", "near", "-order",
                                 QString::number(order), "-ts", QString::number(c.width), QString::number(c.height),
                                 "-te", "0", QString::number(-c.height), QString::number(c.width), "0"};
                if (c.bits == 1)
                    warp << "-co" << "NBITS=1";
                gdal.push_back(Spawn(warp + QStringList{vrt, warped}));
            }
            const Measured o = MedianOf(ours), g = MedianOf(gdal);
            std::printf("%-7s %-6d %-20s %9.3f %9.3f %9.1f %11.1f %11.1f\n", c.name, method, "ours", o.kernel,
                        o.wall, o.peakMb, o.peakMb - o.baseMb, bitmapsMb);
            std::printf("%-7s %-6d %-20s %9s %9.3f %9.1f %11s %11s\n", c.name, method,
                        ("gdalwarp -order " + std::to_string(order)).c_str(), "-", g.wall, g.peakMb, "-", "-");
            std::fflush(stdout);
        }
        QFile::remove(warped);
        QFile::remove(vrt);
        QFile::remove(file);
    }
    return 0;
}
