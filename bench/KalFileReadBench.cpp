// Reading a ".kal" file into rows: 10 000, 100 000 and 1 000 000 rows (or the counts given), the median
// of five reads each, the time a row and the ratio of each time to the one before (10 for ten times the
// rows when the read grows linearly), with the machine's load average beside them.
#include "mainwindow/calpage/pointfiles/CpFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

QList<TCpFileRow> Rows(int n)
{
    QList<TCpFileRow> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i)
        rows.append({QString::number(100 + i * 3.25, 'f', 2), QString::number(50 + i % 4000),
                     QString::number(5600000.5 + i, 'f', 3), QString::number(6500000.25 + 2 * i, 'f', 3)});
    return rows;
}

double MedianReadSeconds(const QString& path, qsizetype expectedRows, int runs)
{
    std::vector<double> seconds;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        const qsizetype read = ReadKalFile(path, 5000).size();
        seconds.push_back(double(t.nsecsElapsed()) / 1e9);
        if (read != expectedRows) {
            std::fprintf(stderr, "%s: %lld rows read, %lld written\n", qPrintable(path), (long long)read, (long long)expectedRows);
            std::exit(1);
        }
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    double load[3] = {};
    const int loads = ::getloadavg(load, 3);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {10000, 100000, 1000000};
    double previous = 0;
    int previousRows = 0;
    for (const int n : sizes) {
        const QString path = dir.filePath(QStringLiteral("points%1.kal").arg(n));
        if (!SaveKalFile(path, Rows(n), 5000)) {
            std::fprintf(stderr, "%s not written\n", qPrintable(path));
            return 1;
        }
        const double s = MedianReadSeconds(path, n, 5);
        std::printf("%8d rows: %.3f s, %.2f us a row", n, s, s * 1e6 / n);
        if (previous > 0)
            std::printf(", %.2f x the time of %d rows", s / previous, previousRows);
        std::printf("\n");
        previous = s;
        previousRows = n;
        QFile::remove(path);
    }
    if (loads == 3)
        std::printf("load average %.2f %.2f %.2f on %d processors\n", load[0], load[1], load[2], QThread::idealThreadCount());
    return 0;
}
