// The simulated MicroStation running the generated element-dump macro over a design file of 100 000
// elements (lines, line strings, shapes, texts and cells of two lines): time per run, median of 5 (wall
// clock, and the process's processor time, which a shared machine disturbs less), and the size of the
// dump it writes. Arguments: the element count, and a path that keeps the last dump.
#include "cadsim/basic/Macro.h"
#include "cadsim/model/Profile.h"
#include "testdata/support/BasicFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// Everything about an element follows from its index k, so equal counts build equal drawings, and
// k % 5 deals the five kinds out in equal shares. For example, k = 7 gives a SHAPE on layer L7
// with colour 0, starting at x = 7500003.5, y = 5600001.75.
void Fill(cadsim::Drawing& drawing, int count)
{
    drawing.Open(QStringLiteral("C:/dgn/bench.dgn"));
    for (int k = 0; k < count; ++k) {
        cadsim::Element e;
        const double x = 7500000 + k * 0.5, y = 5600000 + (k % 1000) * 0.25;
        e.layer = QStringLiteral("L%1").arg(k % 20);
        e.color = k % 7;
        switch (k % 5) {
        case 0: e.type = QStringLiteral("LINE"); e.points = {{x, y, 0}, {x + 1, y + 2, 0}}; break;
        case 1: e.type = QStringLiteral("LINESTRING"); e.points = {{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x + 2, y + 3, 0}}; break;
        // The last point repeats the first, so these four points close a triangle.
        case 2: e.type = QStringLiteral("SHAPE"); e.points = {{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y, 0}}; break;
        case 3:
            e.type = QStringLiteral("TEXT");
            e.text = QStringLiteral("P%1").arg(k);
            e.points = {{x, y, 0}};
            e.ustn.charHeight = e.ustn.charWidth = 2.5;
            break;
        default: {
            e.type = QStringLiteral("CELL");
            e.block = QStringLiteral("PKT");
            e.points = {{x, y, 0}};
            cadsim::Element part;
            part.type = QStringLiteral("LINE");
            part.layer = e.layer;
            part.points = {{x - 1, y, 0}, {x + 1, y, 0}};
            // Both components are copies of one line on the cell's own layer. They sit inside the
            // cell, so it still counts as one element towards `count`.
            e.ustn.components = {part, part};
            break;
        }
        }
        drawing.Add(std::move(e));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString fixture = QStringLiteral(SHEETSMITH_SOURCE_DIR "/testdata/basic/dump_all.bas");
    const QByteArray text = testsupport::ReadBasicFixture(fixture);
    if (text.isEmpty()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(fixture));
        return 1;
    }
    QTemporaryDir dir;
    // The macro's {DIR} placeholder becomes the temporary folder, which is where dump.tmp is
    // looked for after the runs. The folder goes when `dir` is destroyed, so the dump must be
    // measured and copied before main returns.
    const QString source = QString::fromLatin1(text).replace(QStringLiteral("{DIR}"), dir.path());
    cadsim::SimState sim;
    // Without a readable profile the bench goes on with a default-constructed one.
    sim.profile = cadsim::ReadProfile(QDir(cadsim::ProfilesDir()).filePath(QStringLiteral("microstation-v8.ini"))).value_or(cadsim::Profile{});
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    Fill(sim.drawing, count);
    cadsim::basic::UstnSession session;
    cadsim::basic::RunLimits limits;
    limits.maxSteps = 2'000'000'000;
    std::vector<double> seconds, cpuSeconds;
    cadsim::basic::MacroResult last;
    // The drawing is filled once, outside the timing, and all five runs share the same `sim` and
    // `session`. `last` keeps only the final run's result.
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        last = cadsim::basic::RunMacroSource(sim, session, source, QStringLiteral("dump.bas"), limits);
        cpuSeconds.push_back(static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (argc > 2) {
        // QFile::copy does not overwrite an existing file, so an older dump at that path has to go
        // first.
        QFile::remove(QString::fromLocal8Bit(argv[2]));
        QFile::copy(dir.filePath(QStringLiteral("dump.tmp")), QString::fromLocal8Bit(argv[2]));
    }
    // Sorting puts the median of five at index 2 and the extremes at the ends; a different number
    // of runs needs a different index. The two lists are sorted separately, so their medians may
    // come from different runs.
    std::sort(seconds.begin(), seconds.end());
    std::sort(cpuSeconds.begin(), cpuSeconds.end());
    std::printf("element dump of %d elements: median %.3f s (min %.3f, max %.3f), processor %.3f s, %lld statements, dump %lld bytes%s\n",
                count, seconds[2], seconds.front(), seconds.back(), cpuSeconds[2], static_cast<long long>(last.steps),
                static_cast<long long>(QFileInfo(dir.filePath(QStringLiteral("dump.tmp"))).size()),
                last.error.isEmpty() ? "" : qPrintable(QStringLiteral(" (error: ") + last.error + QLatin1Char(')')));
    return 0;
}
