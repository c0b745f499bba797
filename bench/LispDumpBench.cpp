// The element dump the link generates for the AutoCAD family, run by the simulated CAD's AutoLISP over
// a drawing of 100 000 entities with extended data: seconds per dump (median of 5) and the dump's size.
#include "cadsim/CommandLine.h"
#include "cadsim/Simulator.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

// Fills the drawing directly, writes the dump program to a temporary file with its output path put
// in, then times only the loading of that file. Exit status 1 means the profile or one of the two
// program files could not be had.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Set before the simulator is built, so temporary paths looked up from here on lie inside dir,
    // which goes with its contents at exit.
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    // Text that is no number gives 0, and so a dump of an empty drawing.
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::optional<cadsim::Profile> profile = cadsim::FindProfile(QStringLiteral("ACAD"), QString());
    if (!profile)
        return 1;
    cadsim::Simulator sim(*profile);
    sim.RunScript(QStringLiteral("document C:\\dwg\\plan.dwg\nvariable SECURELOAD 0\nvariable DIMZIN 0"));
    for (int i = 0; i < count; ++i) {
        cadsim::Element e;
        // Entities 0, 3, 6 and so on are polylines: 33 334 of the default 100 000.
        e.type = i % 3 == 0 ? QStringLiteral("LWPOLYLINE") : QStringLiteral("LINE");
        e.layer = QStringLiteral("L%1").arg(i % 17);
        e.color = i % 7;
        e.points = {{5600000.0 + i, 7400000.0 + i * 0.5, 0}, {5600010.0 + i, 7400005.0 + i * 0.5, 0}, {5600020.0 + i, 7400000.0, 0}};
        // A line keeps only its two end points; the third vertex is for polylines.
        if (e.type == QLatin1String("LINE"))
            e.points.pop_back();
        e.xdata = {QStringLiteral("VELT"), QStringLiteral("1000:P%1[").arg(i), QStringLiteral("1011:%1,2,0").arg(i)};
        sim.drawing().Add(e);
    }
    QFile f(QStringLiteral(SHEETSMITH_SOURCE_DIR "/testdata/cadsim/lisp/dump-xdata.lsp"));
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QString dump = dir.filePath(QStringLiteral("dump.tmp"));
    // Every @D@ in the program becomes the dump path, the same file whose size is printed at the
    // end.
    const QString program = QString::fromUtf8(f.readAll()).replace(QStringLiteral("@D@"), dump);
    QFile lsp(dir.filePath(QStringLiteral("dump.lsp")));
    if (!lsp.open(QIODevice::WriteOnly))
        return 1;
    lsp.write(program.toUtf8());
    // Closed before the first load, as buffered text might otherwise not be on disk yet.
    lsp.close();
    cadsim::CommandLine& line = *sim.commandLine();
    std::vector<double> seconds;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // AutoLISP's load adds the .lsp itself; the carriage return stands for Enter and sets the
        // expression off.
        line.Feed(QStringLiteral("(load \"") + dir.filePath(QStringLiteral("dump")) + QStringLiteral("\")\r"));
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Emptied after the time is taken, so clearing costs the figures nothing and no run starts
        // with the journal of the one before.
        sim.journal().Clear();
    }
    // Once sorted, index 2 of the five is the median and the ends are the extremes; another number
    // of runs needs another index.
    std::sort(seconds.begin(), seconds.end());
    std::printf("element dump over %d entities with extended data: median %.3f s (min %.3f, max %.3f), %lld bytes\n", count,
                seconds[2], seconds.front(), seconds.back(), static_cast<long long>(QFileInfo(dump).size()));
    return 0;
}
