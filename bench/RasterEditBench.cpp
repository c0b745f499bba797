// The raster edits on a 20000 x 14000 1-bit scan and an 8000 x 6000 RGB scan as the program runs them, file to
// file (undo copy, load, edit, save, the new file read back where the program checks it), each run a process
// of its own, alternating with convert-im6.q16 and gdal_translate doing the same: medians of time and peak
// resident memory (/usr/bin/time -f %M), the ratios to convert, and the peak as a multiple of the bitmaps the
// edit needs (also above the bench process's own size).
//   bench_RasterEditBench [runs] [folder]   (default 3 runs, a temporary folder; the scans are made there once)
//   bench_RasterEditBench --edit <operation> <in> <out>   one edit of ours (used by the runs above)
#include "core/Bitmap.h"
#include "core/ImageMagick.h"
#include "core/MyUtls.h"
#include "core/VTimgcvt.h"
#include "mainwindow/raster/FileConversion.h"
#include "mainwindow/raster/RegionEffect.h"
#include "platform/os/ProcessRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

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

// Whether the file reads as a whole image, as the program checks a converted file.
bool ReadsWhole(const QString& file)
{
    Bitmap check;
    TIMG_FILE_INFO info;
    return LoadImageFile(check, file, info) == 0 && !check.IsNull();
}

// One edit as the edit run does it: the undo copy, then load, the effect on the bitmap and the save; the whole-
// file conversions through the routine the conversion menu runs. "none" measures the process alone.
int EditOnce(const QString& operation, const QString& in, const QString& out)
{
    InitImageConverter();
    if (operation == u"none")
        return 0;
    if (!CopyFileTo(in, out + QStringLiteral(".undo")))
        return 1;
    QFile::remove(out + QStringLiteral(".undo"));
    if (operation == u"threshold" || operation == u"greyscale") {
        const int effectNumber = operation == u"threshold" ? effect::Threshold : effect::Greyscale;
        return ConvertFileByFreeImage(in, out, effectNumber, 50, false) && ReadsWhole(out) ? 0 : 1;
    }
    Bitmap b;
    TIMG_FILE_INFO info;
    if (LoadImageFile(b, in, info) != 0)
        return 1;
    TRegionEffect e;
    e.speck = 3;
    e.effect = operation == u"despeckle" ? effect::Despeckle : effect::Inversion;
    if (operation != u"group4" && ApplyRegionEffect(b, e) != edit::Done)
        return 1;
    info.Compression = b.Bits() == 1 ? kG4 : kLzw;
    return SaveImageFile(b, out, info) == 0 ? 0 : 1;
}

struct Measured {
    double seconds = 0, peakMb = 0;
    bool ok = false;
};

// A program's time and peak memory through /usr/bin/time.
Measured Timed(const QString& program, const QStringList& args)
{
    Measured m;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-f"), QStringLiteral("@@ %e %M")} << program << args);
    p.waitForFinished(-1);
    const QStringList err = QString::fromLocal8Bit(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& l : err)
        if (l.startsWith(QStringLiteral("@@ "))) {
            m.seconds = l.section(u' ', 1, 1).toDouble();
            m.peakMb = l.section(u' ', 2, 2).toDouble() / 1024;
        }
    m.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!m.ok)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(QFileInfo(program).fileName()), qPrintable(err.join(u' ').left(300)));
    return m;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Contender {
    const char* name;
    QString program;
    QStringList args;
    std::vector<double> seconds, peak;
};

// The contenders of one edit, run in turn `runs` times; the first is ours, the others its outside rivals.
void Compare(const char* scan, const char* edit, std::vector<Contender> contenders, int runs, double needMb, double baseMb)
{
    for (int r = 0; r < runs; ++r)
        for (Contender& c : contenders) {
            if (c.program.isEmpty())
                continue;
            const Measured m = Timed(c.program, c.args);
            if (m.ok) {
                c.seconds.push_back(m.seconds);
                c.peak.push_back(m.peakMb);
            }
        }
    const double ours = Median(contenders[0].seconds);
    for (const Contender& c : contenders) {
        if (c.seconds.empty()) {
            std::printf("%-5s %-22s %-28s %s\n", scan, edit, c.name, c.program.isEmpty() ? "(not installed)" : "(failed)");
            continue;
        }
        const double s = Median(c.seconds), peak = Median(c.peak);
        std::printf("%-5s %-22s %-28s %7.2f s %7.0f MB %5.2f x need", scan, edit, c.name, s, peak, peak / needMb);
        if (&c == &contenders[0])
            std::printf(" (%.2f x above the process's %.0f MB)\n", (peak - baseMb) / needMb, baseMb);
        else
            std::printf("   ours / this: time %.2f\n", ours / s);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--edit") == 0)
        return EditOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir temp;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temp.path();
    QDir().mkpath(folder);
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/time"))) {
        std::fprintf(stderr, "needs /usr/bin/time (package time)\n");
        return 1;
    }
    InitImageConverter();
    RunImageMagickTool(QStringLiteral("convert"), {QStringLiteral("-version")}); // sets the policy for large scans
    const QString mono = MakeScan(folder, true), rgb = MakeScan(folder, false);
    const QString out = QDir(folder).filePath(QStringLiteral("out.tif"));
    const QString self = QCoreApplication::applicationFilePath();
    const QString convert = os::FindTool(QStringLiteral("convert-im6.q16")), gdal = os::FindTool(QStringLiteral("gdal_translate"));
    const double monoMb = 20000.0 / 8 * 14000 / 1048576, rgbMb = 8000.0 * 3 * 6000 / 1048576;
    const double baseMb = Median({Timed(self, {QStringLiteral("--edit"), QStringLiteral("none"), mono, out}).peakMb,
                                  Timed(self, {QStringLiteral("--edit"), QStringLiteral("none"), mono, out}).peakMb,
                                  Timed(self, {QStringLiteral("--edit"), QStringLiteral("none"), mono, out}).peakMb});
    std::printf("needed bitmaps: 1-bit %.0f MB, RGB %.0f MB; %d runs each, alternating; medians\n", monoMb, rgbMb, runs);
    const auto ours = [&](const char* operation, const QString& in) {
        return Contender{"Sheetsmith's edit", self, {QStringLiteral("--edit"), QString::fromLatin1(operation), in, out}, {}, {}};
    };
    const auto im = [&](const char* name, const QString& in, const QStringList& options) {
        return Contender{name, convert, QStringList{in} + options + QStringList{out}, {}, {}};
    };
    Compare("1-bit", "inversion", {ours("invert", mono), im("convert -negate", mono, {"-negate", "-compress", "Group4"})}, runs, monoMb, baseMb);
    Compare("1-bit", "despeckle 3", {ours("despeckle", mono)}, runs, monoMb, baseMb);
    Compare("1-bit", "Group4", {ours("group4", mono), im("convert -compress Group4", mono, {"-compress", "Group4"}),
                                Contender{"gdal_translate CCITTFAX4", gdal,
                                          {"-q", "-co", "COMPRESS=CCITTFAX4", "-co", "NBITS=1", mono, out}, {}, {}}},
            runs, monoMb, baseMb);
    Compare("RGB", "inversion", {ours("invert", rgb), im("convert -negate", rgb, {"-negate", "-compress", "LZW"})}, runs, rgbMb, baseMb);
    Compare("RGB", "threshold 50", {ours("threshold", rgb), im("convert -threshold 50% bilevel", rgb, {"-threshold", "50%", "-type", "bilevel"})},
            runs, rgbMb, baseMb);
    Compare("RGB", "greyscale", {ours("greyscale", rgb), im("convert -colorspace Gray", rgb, {"-colorspace", "Gray"})}, runs, rgbMb, baseMb);
    QFile::remove(out);
    return 0;
}
