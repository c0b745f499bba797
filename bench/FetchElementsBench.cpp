// Fetching a drawing of 100 000 elements from the cadsim program through each route of the real link:
// AutoCAD's and IntelliCAD's AutoLISP dump program, MicroStation V7's and V8's generated BASIC dump
// program, and the routine library's "hpDumpProc" inside MicroStation V8. Seconds, the processor time of
// this process (the reading of the dump) and of the cadsim program (the writing), the peak resident
// memory of this process above the fetch's start, and the cadsim program's peak; each start in turn
// (plain, after idle, touched; BenchMemory.h) with the load average. Arguments: the count, and a part of
// the routes' names that picks the routes to run (all when absent).
#include "bench/BenchCadsim.h"
#include "bench/BenchMemory.h"
#include "bench/BenchTable.h"
#include "cadexchange/elements/routes/Fetch.h"
#include "server/HookplaneSvr_TLB.h"
#include "testdata/fakecad/CadLinkSetup.h"

#include <QGuiApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

struct Route {
    const char* name;
    const char* family;
    int32_t cadType;
    float version;
    bool routine; // the routine library answers 1
};

// The drawing: lines on 17 layers (levels), the last layer's run the last element alone.
QString DrawingScript(const QTemporaryDir& dir, int count, bool routine)
{
    QByteArray text = "document C:\\dwg\\plan.dwg\nvariable SECURELOAD 0\n";
    if (routine)
        text += "routine-answer hpDumpProc 1\n";
    text.reserve(qsizetype(count) * 60);
    for (int i = 0; i < count; ++i)
        text += "element LINE points=" + QByteArray::number(i) + ",2.5;" + QByteArray::number(i + 1) + ",3.5 layer=L" +
                QByteArray::number(i % 17) + "\n";
    const QString path = dir.filePath(QStringLiteral("drawing%1.txt").arg(routine ? 1 : 0));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return {};
    return path;
}

// One fetch: its time and peak, both processes' processor seconds, the elements it gave.
struct Fetched {
    bench::Phase phase;
    double cpu = 0, cadCpu = 0;
    int count = 0;
};

Fetched Fetch(int mode, qint64 cad, bench::Start start)
{
    Fetched f;
    double X = 0, Y = 0, Z = 0;
    bench::Begin(start); // both processes take fresh memory for the fetch, after whatever the start did

    const double cpu = bench::CpuSeconds(), cadCpu = bench::CpuSecondsOf(cad);
    f.phase = bench::Measure([&] {
        const auto list = elements::routes::FetchCadEntities(mode, {}, X, Y, Z, {});
        f.count = list ? list->Count() : 0;
    });
    f.cpu = bench::CpuSeconds() - cpu;
    f.cadCpu = bench::CpuSecondsOf(cad) - cadCpu;
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the wait windows of a selection need one
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const char* picked = argc > 2 ? argv[2] : "";
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    QTemporaryDir dir;
    bench::LinkFoldersIn(dir);
    // The server module registered as installed, for the server object MicroStation creates.
    void* module = ::dlopen(SERVER_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!module || reinterpret_cast<hookplane::TDllRegisterServer>(::dlsym(module, hookplane::kRegisterEntry))() != automation::S_OK) {
        std::printf("the server module did not register\n");
        return 1;
    }
    const Route routes[] = {{"AutoCAD AutoLISP", "ACAD", cadAcad, 0, false},
                            {"IntelliCAD AutoLISP", "ICAD", cadIcad, 0, false},
                            {"MicroStation V7 BASIC", "USTN7", cadUstn7, 7.0f, false},
                            {"MicroStation V8 BASIC", "USTN", cadUstn8, 8.11f, false},
                            {"MicroStation V8 hpDumpProc", "USTN", cadUstn8, 8.11f, true}};
    int failures = 0;
    for (const Route& route : routes) {
        if (!std::strstr(route.name, picked))
            continue;
        const QString script = DrawingScript(dir, count, route.routine);
        QProcess cad;
        if (script.isEmpty() || !bench::ConnectCadsim(cad, route.family, route.cadType, script)) {
            std::printf("%s: cadsim did not start\n", route.name);
            ++failures;
            continue;
        }
        if (route.version > 0)
            CadLinkSetup().platform.CadVersionNumber = route.version;
        // The whole drawing's fetches of each start: seconds, our CPU (reading), cadsim's (writing), our peak.
        std::map<bench::Start, std::vector<double>> seconds, reading, writing, peaks;
        for (int run = 0; run < runs; ++run)
            for (bench::Start start : bench::Starts()) {
                const Fetched whole = Fetch(10, cad.processId(), start);
                const Fetched lastLayer = Fetch(12, cad.processId(), start);
                for (const auto& [what, f] : {std::pair{"all", &whole}, {"last layer", &lastLayer}})
                    std::printf("%-27s %-10s %-7s %7.2f s (CPU ours %6.2f s, cadsim %6.2f s) %7.1f MB peak (%d) load %s\n",
                                route.name, what, bench::StartName(start), f->phase.seconds, f->cpu, f->cadCpu, f->phase.peakMb,
                                f->count, bench::LoadAverage().c_str());
                std::fflush(stdout);
                seconds[start].push_back(whole.phase.seconds);
                reading[start].push_back(whole.cpu);
                writing[start].push_back(whole.cadCpu);
                peaks[start].push_back(whole.phase.peakMb);
                // MicroStation V7 names no levels: the whole drawing is the last layer's run.
                if (whole.count != count || lastLayer.count != (route.cadType == cadUstn7 ? count : 1))
                    ++failures;
            }
        const double cadPeak = bench::PeakMbOf(cad.processId());
        std::printf("%-27s cadsim peak %7.1f MB\n", route.name, cadPeak);
        const auto medians = [](const std::map<bench::Start, std::vector<double>>& m) {
            std::vector<double> v;
            for (const auto& [start, values] : m)
                v.push_back(bench::MedianOf(values));
            return v;
        };
        char peak[64];
        std::snprintf(peak, sizeof peak, "%.0f / %.0f MB", bench::MedianOf(medians(peaks)), cadPeak);
        bench::TableRow({std::string(route.name) + ", fetch of " + std::to_string(count) + " lines, whole drawing: the program's reading beside the stand-in's writing (CPU)",
                         bench::Joined(medians(reading)) + " s", bench::Joined(medians(writing)) + " s",
                         "whole fetch " + bench::Joined(medians(seconds)) + " s", peak,
                         "medians of " + std::to_string(runs) + "; goal: the program's share under 0.5 s"});
        bench::DisconnectCadsim(cad);
    }
    return failures == 0 ? 0 : 1;
}
