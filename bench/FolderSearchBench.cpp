// The folder search of "find and attach by pointing": 20 000 small TIFF files of which 5 000 carry a world
// file (25 000 entries), all in one folder and spread over 20 sub-folders; time per raster file.
#include "core/Bitmap.h"
#include "core/VTimgcvt.h"
#include "mainwindow/rasters/search/FindRasters.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr int kFiles = 20000;
// Has to divide kFiles without remainder, because the tree takes every (kFiles /
// kWithWorldFiles)th raster: 20000 / 5000 = 4 gives exactly 5000 world files, while 3000 would
// give a step of 6 and 3334 files, failing the count check.
constexpr int kWithWorldFiles = 5000;

// The tree, made once per layout: every fourth raster has its world file.
const QString& Tree(bool subfolders)
{
    // Static, so both layouts share one root that stays until the program exits; the sample is
    // written beside the layout folders, outside the folder being searched.
    static QTemporaryDir root;
    static QString made[2];
    QString& folder = made[subfolders];
    if (!folder.isEmpty())
        return folder;
    folder = root.filePath(subfolders ? QStringLiteral("nested") : QStringLiteral("flat"));
    QDir().mkpath(folder);
    const QString sample = root.filePath(QStringLiteral("sample.tif"));
    Bitmap bitmap(16, 16, 8);
    TIMG_FILE_INFO info;
    info.Compression = 1;
    if (SaveImageFile(bitmap, sample, info) != 0)
        return folder;
    QFile in(sample);
    in.open(QIODevice::ReadOnly);
    const QByteArray bytes = in.readAll();
    const QByteArray world = "0.5\r\n0\r\n0\r\n-0.5\r\n6500000.25\r\n5600008.25\r\n";
    for (int i = 0; i < kFiles; ++i) {
        // The first 20 values of i meet each sub-folder once, so folders are made only then. With
        // every fourth raster carrying a world file, those fall in d00, d04, d08, d12 and d16
        // alone, 1000 in each.
        const QString dir = subfolders ? folder + QStringLiteral("/d%1").arg(i % 20, 2, 10, QLatin1Char('0')) : folder;
        if (i < 20)
            QDir().mkpath(dir);
        const QString base = dir + QStringLiteral("/r%1").arg(i, 5, 10, QLatin1Char('0'));
        QFile raster(base + QStringLiteral(".tif"));
        raster.open(QIODevice::WriteOnly);
        raster.write(bytes);
        if (i % (kFiles / kWithWorldFiles) == 0) {
            QFile side(base + QStringLiteral(".tfw"));
            side.open(QIODevice::WriteOnly);
            side.write(world);
        }
    }
    return folder;
}

void BM_FolderSearch(benchmark::State& state)
{
    TFindRastersChoice choice;
    choice.Subfolders = state.range(0) != 0;
    // Built before the timed loop, so writing the files does not count.
    const QString& folder = Tree(choice.Subfolders);
    qsizetype found = 0;
    for (auto _ : state) {
        QStringList files;
        QList<PRas> candidates;
        FindRasters(choice, folder, files, candidates);
        found = candidates.size();
        // The list is new in each iteration, so its rasters are released here, within the measured
        // time.
        for (PRas& r : candidates)
            FreeRas(r);
    }
    if (found != kWithWorldFiles)
        state.SkipWithError("the search did not find every raster with a world file");
    // The inverted rate gives seconds per raster file: an iteration of 100 ms shows as 0.1 / 20000
    // = 5 us.
    state.counters["per_file"] =
        benchmark::Counter(kFiles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FolderSearch)->ArgName("subfolders")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
