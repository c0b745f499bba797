// Drawing through the real link into the cadsim program: 10 000 calls (lines and texts in turn) inside one
// opening of the link, by AutoCAD's object model, MicroStation V8's object model (drawing mode) and V8's
// keyins; calls per second, and a call's cost against a bare automation round trip (a property read of
// the CAD's application object) over the same transport.
#include "cadlink/CadBackend.h"
#include "cadlink/CadLink.h"
#include "cadlink/Hookplane.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/PublishedWindows.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/automation/Transport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kCalls = 10000;

struct Route {
    const char* name;
    const char* family;
    int32_t cadType;
    bool drawingMode; // V8: the object model in drawing mode, the keyins outside it
    const char* roundTrip; // the application's property read as the bare round trip
};

bool StartCadsim(QProcess& cad, const char* family, const QString& script)
{
    cad.setProgram(QStringLiteral(CADSIM_EXE));
    cad.setArguments({QStringLiteral("--family"), QLatin1String(family), QStringLiteral("--script"), script});
    cad.start();
    if (!cad.waitForStarted(10000))
        return false;
    QByteArray out;
    while (!out.contains("ready\n") && cad.waitForReadyRead(20000))
        out += cad.readAllStandardOutput();
    return out.contains("ready\n");
}

void EndCadsim(QProcess& cad)
{
    try {
        automation::Call(Variant(automation::GetActiveObject(QStringLiteral("CadSim.Control"))), QStringLiteral("Quit"));
    } catch (...) {
    }
    if (!cad.waitForFinished(5000))
        cad.kill();
    cad.waitForFinished(5000);
}

double Seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds for the drawing calls, each answering 1; negative when one did not.
double Draw(int count)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const double x = 5612300 + (i / 100) * 10.0, y = 6500000 + (i % 100) * 10.0;
        const int r = i % 2 == 0 ? DrawCadLine(x, y, 0, x + 0.5, y, 0) : DrawCadText(x, y, 0, QString::number(i));
        if (r != crDone)
            return -1;
    }
    return Seconds(start);
}

double RoundTrips(const char* property, int count)
{
    const Variant app = CadLink().CadApplication;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        automation::Get(app, QLatin1String(property));
    return Seconds(start);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("SHEETSMITH_MACHINE_DIR", QFile::encodeName(dir.filePath(QStringLiteral("machine"))));
    qputenv("SHEETSMITH_COMMON_FILES_DIR", QFile::encodeName(dir.filePath(QStringLiteral("common"))));
    qunsetenv("XDG_RUNTIME_DIR");
    automation::RegisterPublishedWindowsProvider();
    const QString script = dir.filePath(QStringLiteral("script.txt"));
    {
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write("document C:\\dwg\\plan.dwg\n");
    }
    const Route routes[] = {{"AutoCAD object model", "ACAD", cadAcad, false, "Name"},
                            {"V8 object model", "USTN", cadUstn8, true, "Name"},
                            {"V8 keyins", "USTN", cadUstn8, false, "Name"}};
    int failures = 0;
    for (const Route& route : routes) {
        QProcess cad;
        if (!StartCadsim(cad, route.family, script)) {
            std::printf("%s: cadsim did not start\n", route.name);
            ++failures;
            continue;
        }
        ResetCadLinkState();
        SetCadBackend(std::make_unique<HookplaneBackend>());
        CadLink().CadType = route.cadType;
        if (InitCad() == 1)
            DisconnectCad();
        double drawn = -1, bare = 0;
        {
            const CadLinkScope link;
            SetDrawingMode(route.drawingMode);
            SetActiveAngle(0);
            drawn = Draw(kCalls);
            bare = RoundTrips(route.roundTrip, kCalls);
            SetDrawingMode(false);
        }
        if (drawn < 0) {
            std::printf("%s: a drawing call failed\n", route.name);
            ++failures;
        } else {
            std::printf("%-22s %d calls: %.3f s, %.0f calls/s, %.1f us a call; round trip %.1f us; a call costs %.1f round trips\n",
                        route.name, kCalls, drawn, kCalls / drawn, 1e6 * drawn / kCalls, 1e6 * bare / kCalls, drawn / bare);
        }
        ShutdownCadLink();
        SetCadBackend(nullptr);
        ResetCadLinkState();
        EndCadsim(cad);
        automation::Transport::Instance().Reset();
    }
    return failures == 0 ? 0 : 1;
}
