// Saving the control-point table as a ".kal" file: 1000 rows in one write, and for comparison the
// same keys written one by one through the INI object (each write reads and replaces the file).
#include "core/IniFile.h"
#include "mainwindow/calpage/pointfiles/CpFiles.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

// Builds n rows of distinct numeric text, the same on each call; the last of 1000 (i = 999) holds
// 3346.75, 1049, 5600999.500 and 6501998.250.
QList<TCpFileRow> Rows(int n)
{
    QList<TCpFileRow> rows;
    for (int i = 0; i < n; ++i)
        rows.append({QString::number(100 + i * 3.25, 'f', 2), QString::number(50 + i), QString::number(5600000.5 + i, 'f', 3),
                     QString::number(6500000.25 + 2 * i, 'f', 3)});
    return rows;
}

void BM_SaveKalFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("points.kal"));
    const QList<TCpFileRow> rows = Rows(int(state.range(0)));
    // Every pass saves to the same path, so passes after the first meet the file left by the one
    // before.
    for (auto _ : state)
        if (!SaveKalFile(path, rows, 5000))
            state.SkipWithError("not saved");
}
BENCHMARK(BM_SaveKalFile)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_KalKeysOneByOne(benchmark::State& state)
{
    QTemporaryDir dir;
    const QList<TCpFileRow> rows = Rows(int(state.range(0)));
    int run = 0;
    for (auto _ : state) {
        // A new name for each pass starts it without the keys of earlier passes, which would make
        // every write handle a larger file.
        TVtIniFile ini(dir.filePath(QStringLiteral("points%1.kal").arg(run++)));
        for (int i = 0; i < rows.size(); ++i) {
            // Sections count from 1, and keys 1 and 4 both repeat that number.
            const QString section = QString::number(i + 1);
            ini.WriteString(section, QStringLiteral("1"), section);
            ini.WriteString(section, QStringLiteral("2"), rows[i].DesignX);
            ini.WriteString(section, QStringLiteral("3"), rows[i].DesignY);
            ini.WriteString(section, QStringLiteral("4"), section);
            ini.WriteString(section, QStringLiteral("5"), rows[i].RasterY);
            ini.WriteString(section, QStringLiteral("6"), rows[i].RasterX);
        }
    }
}
// 100 rows already mean 600 writes a pass, each costlier as the file grows, hence the smaller size
// and fixed three passes; the time is for a tenth of the other benchmark's rows.
BENCHMARK(BM_KalKeysOneByOne)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
