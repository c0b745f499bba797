// Drawing through the real link into the cadsim program inside one opening of the link, by AutoCAD's
// object model, MicroStation V8's object model (drawing mode) and V8's keyins: four batches of 10 000
// lines, then 10 000 texts. Each batch alternates runs of 1 000 drawing calls with runs of 1 000 bare
// automation round trips (a property read of the CAD's application object) over the same transport, so
// that a call's cost in round trips is a median of ratios measured side by side; beside it the cadsim
// program's CPU time a call in each batch, also in units of its CPU time for a bare round trip measured
// between the runs (flat when the drawing grows without slowing it: what the kernel takes to wake a
// process, most of a call's CPU time, moves with the machine's state), and its peak resident size.
// Argument: a part of the routes' names that picks the routes to run (all when absent), e.g. "keyins".
#include "bench/BenchCadsim.h"
#include "bench/BenchMemory.h"
#include "bench/BenchTable.h"
#include "cadlink/CadBackend.h"
#include "cadlink/CadLink.h"
#include "cadlink/backend/CadLinkBackend.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/Transport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBatch = 10000; // calls a batch
constexpr int kRun = 1000;    // calls between two runs of bare round trips
constexpr int kLineBatches = 4;

struct Route {
    const char* name;
    const char* family;
    int32_t cadType;
    bool drawingMode; // V8: the object model in drawing mode, the keyins outside it
};

double Seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Seconds for reading the application's name `count` times, the bare round trip.
double RoundTrips(int count)
{
    const Variant app = CadLink().connection.CadApplication;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        automation::Get(app, QStringLiteral("Name"));
    return Seconds(start);
}

struct Batch {
    double callUs = 0, tripUs = 0, trips = 0; // medians of the runs: a call, a bare round trip, their ratio
    double cadsimCpuUs = 0;                   // the cadsim program's CPU time a call over the batch
    double cadsimTripCpuUs = 0;               // its CPU time for a bare round trip, over the same batch
    bool failed = false;
};

// One batch of drawing calls numbered from `first` (lines or texts), alternating with bare round trips.
Batch DrawBatch(bool texts, int first, qint64 cadsim)
{
    Batch b;
    std::vector<double> calls, trips, ratios;
    double cpu = 0, tripCpu = 0;
    for (int run = 0; run < kBatch / kRun; ++run) {
        const double cpuBefore = bench::CpuSecondsOf(cadsim);
        const auto start = std::chrono::steady_clock::now();
        for (int i = first + run * kRun; i < first + (run + 1) * kRun; ++i) {
            const double x = 5612300 + (i / 100) * 10.0, y = 6500000 + (i % 100) * 10.0;
            const int r = texts ? DrawCadText(x, y, 0, QString::number(i)) : DrawCadLine(x, y, 0, x + 0.5, y, 0);
            if (r != crDone) {
                b.failed = true;
                return b;
            }
        }
        const double drawn = Seconds(start) / kRun;
        const double cpuBetween = bench::CpuSecondsOf(cadsim);
        cpu += cpuBetween - cpuBefore;
        const double bare = RoundTrips(kRun) / kRun;
        tripCpu += bench::CpuSecondsOf(cadsim) - cpuBetween;
        calls.push_back(drawn);
        trips.push_back(bare);
        ratios.push_back(drawn / bare);
    }
    b.callUs = 1e6 * Median(calls);
    b.tripUs = 1e6 * Median(trips);
    b.trips = Median(ratios);
    b.cadsimCpuUs = 1e6 * cpu / kBatch;
    b.cadsimTripCpuUs = 1e6 * tripCpu / kBatch;
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    bench::LinkFoldersIn(dir);
    const QString script = bench::DrawingScript(dir);
    if (script.isEmpty())
        return 1;
    const Route routes[] = {{"AutoCAD object model", "ACAD", cadAcad, false},
                            {"V8 object model", "USTN", cadUstn8, true},
                            {"V8 keyins", "USTN", cadUstn8, false}};
    int failures = 0;
    for (const Route& route : routes) {
        if (argc > 1 && !std::strstr(route.name, argv[1]))
            continue;
        QProcess cad;
        if (!bench::ConnectCadsim(cad, route.family, route.cadType, script)) {
            std::printf("%s: cadsim did not start\n", route.name);
            ++failures;
            continue;
        }
        std::vector<Batch> lines;
        Batch texts;
        {
            const CadLinkScope link;
            SetDrawingMode(route.drawingMode);
            SetActiveAngle(0);
            RoundTrips(kRun); // the first calls pay for the connection
            for (int batch = 0; batch < kLineBatches; ++batch)
                lines.push_back(DrawBatch(false, batch * kBatch, cad.processId()));
            texts = DrawBatch(true, 0, cad.processId());
            SetDrawingMode(false);
        }
        const bool failed = texts.failed || std::any_of(lines.begin(), lines.end(), [](const Batch& b) { return b.failed; });
        if (failed) {
            std::printf("%s: a drawing call failed\n", route.name);
            ++failures;
        } else {
            std::printf("%s:\n", route.name);
            for (size_t i = 0; i < lines.size(); ++i)
                std::printf("  lines %5zu-%5zu: %6.1f us a call, round trip %5.1f us, a call costs %4.2f round trips; "
                            "cadsim CPU %6.1f us a call, %4.2f round trips' CPU\n",
                            i * kBatch + 1, (i + 1) * kBatch, lines[i].callUs, lines[i].tripUs, lines[i].trips, lines[i].cadsimCpuUs,
                            lines[i].cadsimCpuUs / lines[i].cadsimTripCpuUs);
            std::printf("  texts %5d-%5d: %6.1f us a call, round trip %5.1f us, a call costs %4.2f round trips; "
                        "cadsim CPU %6.1f us a call, %4.2f round trips' CPU\n",
                        1, kBatch, texts.callUs, texts.tripUs, texts.trips, texts.cadsimCpuUs, texts.cadsimCpuUs / texts.cadsimTripCpuUs);
            if (route.cadType == cadUstn8 && !route.drawingMode) {
                std::vector<double> callUs, tripUs, trips;
                for (const Batch& b : lines)
                    callUs.push_back(b.callUs), tripUs.push_back(b.tripUs), trips.push_back(b.trips);
                bench::TableRow({"MicroStation V8 keyin line, beside a bare round trip", bench::Joined({bench::MedianOf(callUs)}, "%.1f") + " us",
                                 bench::Joined({bench::MedianOf(tripUs)}, "%.1f") + " us", bench::Joined({bench::MedianOf(trips)}), "",
                                 "plain; round trips a call, median of 4 batches of 10 000; goal 2"});
                bench::TableRow({"MicroStation V8 keyin text, beside a bare round trip", bench::Joined({texts.callUs}, "%.1f") + " us",
                                 bench::Joined({texts.tripUs}, "%.1f") + " us", bench::Joined({texts.trips}), "",
                                 "plain; round trips a call, 10 000 texts; goal 2"});
            }
            const Batch& a = lines.front();
            const Batch& z = lines.back();
            std::printf("  cadsim CPU a line, last batch / first: %.2f, in round trips' CPU %.2f; cadsim peak %.0f MB\n",
                        z.cadsimCpuUs / a.cadsimCpuUs, (z.cadsimCpuUs / z.cadsimTripCpuUs) / (a.cadsimCpuUs / a.cadsimTripCpuUs),
                        bench::PeakMbOf(cad.processId()));
        }
        std::fflush(stdout);
        bench::DisconnectCadsim(cad);
    }
    return failures == 0 ? 0 : 1;
}
