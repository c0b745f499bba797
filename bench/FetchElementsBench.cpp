// Fetching a drawing of 100 000 elements from the cadsim program through each route of the real link:
// AutoCAD's and IntelliCAD's AutoLISP dump program, MicroStation V7's and V8's generated BASIC dump
// program, and the routine library's "hpDumpProc" inside MicroStation V8. Seconds, the peak resident
// memory of this process above the fetch's start, and the cadsim program's peak. Argument: the count.
#include "bench/BenchCadsim.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "bench/BenchMemory.h"
#include "cadexchange/elements/routes/Fetch.h"
#include "server/HookplaneSvr_TLB.h"

#include <QGuiApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <string>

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

// The other process's peak resident size in MB.
double PeakMbOf(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) / 1024.0;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv); // the wait windows of a selection need one
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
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
        const QString script = DrawingScript(dir, count, route.routine);
        QProcess cad;
        if (script.isEmpty() || !bench::ConnectCadsim(cad, route.family, route.cadType, script)) {
            std::printf("%s: cadsim did not start\n", route.name);
            ++failures;
            continue;
        }
        if (route.version > 0)
            CadLinkSetup().platform.CadVersionNumber = route.version;
        int all = 0, last = 0;
        double X = 0, Y = 0, Z = 0;
        const bench::Phase whole = bench::Measure([&] {
            const auto list = elements::routes::FetchCadEntities(10, {}, X, Y, Z, {});
            all = list ? list->Count() : 0;
        });
        const bench::Phase lastLayer = bench::Measure([&] {
            const auto list = elements::routes::FetchCadEntities(12, {}, X, Y, Z, {});
            last = list ? list->Count() : 0;
        });
        const double cadPeak = PeakMbOf(cad.processId());
        std::printf("%-28s all %8.2f s %8.1f MB peak (%d) | last layer %8.2f s %8.1f MB peak (%d) | cadsim %8.1f MB peak\n", route.name,
                    whole.seconds, whole.peakMb, all, lastLayer.seconds, lastLayer.peakMb, last, cadPeak);
        // MicroStation V7 names no levels: the whole drawing is the last layer's run.
        if (all != count || last != (route.cadType == cadUstn7 ? count : 1))
            ++failures;
        bench::DisconnectCadsim(cad);
    }
    return failures == 0 ? 0 : 1;
}
