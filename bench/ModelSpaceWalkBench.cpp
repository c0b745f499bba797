// Walking the simulated AutoCAD's model space by automation, as the link's element fetch does: Item(i)
// and three property reads of each entity, over 10 000 and 100 000 lines; seconds and microseconds per
// element (median of 3). Linear growth keeps the microseconds per element level.
#include "cadsim/Simulator.h"
#include "platform/automation/Dispatch.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Builds a fresh simulator holding the given number of lines and returns the median of three timed
// walks, or -1 when there is no profile or a walk read no text at all. A count of 0 therefore also
// gives -1.
double WalkSeconds(int count)
{
    std::optional<cadsim::Profile> profile = cadsim::FindProfile(QStringLiteral("ACAD"), QString());
    if (!profile)
        return -1;
    cadsim::Simulator sim(*profile);
    sim.RunScript(QStringLiteral("document C:\\dwg\\plan.dwg"));
    sim.Start();
    for (int i = 0; i < count; ++i) {
        cadsim::Element e;
        e.type = QStringLiteral("LINE");
        e.layer = QStringLiteral("L%1").arg(i % 17);
        e.points = {{5600000.0 + i, 7400000.0, 0}, {5600010.0 + i, 7400005.0, 0}};
        // Added straight to the drawing, not by automation, and before any clock starts.
        sim.drawing().Add(e);
    }
    // Fetched once outside the timing, so the runs measure the walk and not the way to the
    // collection.
    const Variant ms = automation::Get(automation::Get(Variant(sim.application()), "ActiveDocument"), "ModelSpace");
    std::vector<double> runs;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const int n = automation::Get(ms, "Count").toInt32();
        qsizetype chars = 0;
        for (int i = 0; i < n; ++i) {
            // Indexes start at 0. With the three reads below this makes four automation calls an
            // entity, so 400 000 for 100 000 lines.
            const Variant entity = automation::Call(ms, "Item", {int32_t(i)});
            // Adding up the lengths puts the answers to use and lets the check after the loop
            // notice reads that all came back empty.
            chars += automation::Get(entity, "Handle").toString().size() + automation::Get(entity, "Layer").toString().size() +
                     automation::Get(entity, "ObjectName").toString().size();
        }
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (chars == 0)
            return -1;
    }
    sim.Stop();
    std::sort(runs.begin(), runs.end());
    // The middle one of the three sorted times.
    return runs[1];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    double perElement[2] = {};
    const int counts[2] = {10000, 100000};
    for (int k = 0; k < 2; ++k) {
        const double s = WalkSeconds(counts[k]);
        if (s < 0)
            return 1;
        // Seconds to microseconds for each element: 0.5 s over 10 000 lines is 50 us.
        perElement[k] = s / counts[k] * 1e6;
        std::printf("model-space walk of %d elements: %.3f s, %.2f us per element\n", counts[k], s, perElement[k]);
    }
    // Levels of 50 and 55 us print 1.10; a walk whose time grew with the square of the count would
    // print about 10.
    std::printf("per-element cost 100 000 / 10 000: %.2f (1 = linear)\n", perElement[1] / perElement[0]);
    return 0;
}
