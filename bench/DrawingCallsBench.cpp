// Drawing through the real link into the cadsim program: 10 000 calls (lines and texts in turn) inside one
// opening of the link, by AutoCAD's object model, MicroStation V8's object model (drawing mode) and V8's
// keyins; calls per second, and a call's cost against a bare automation round trip (a property read of
// the CAD's application object) over the same transport.
#include "bench/BenchCadsim.h"
#include "cadlink/CadBackend.h"
#include "cadlink/CadLink.h"
#include "cadlink/Hookplane.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/Transport.h"

#include <QCoreApplication>
#include <QFile>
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
};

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

// Seconds for reading the application's name, the bare round trip.
double RoundTrips(int count)
{
    const Variant app = CadLink().CadApplication;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        automation::Get(app, QStringLiteral("Name"));
    return Seconds(start);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    BenchLinkFolders(dir);
    const QString script = BenchDrawingScript(dir);
    if (script.isEmpty())
        return 1;
    const Route routes[] = {{"AutoCAD object model", "ACAD", cadAcad, false},
                            {"V8 object model", "USTN", cadUstn8, true},
                            {"V8 keyins", "USTN", cadUstn8, false}};
    int failures = 0;
    for (const Route& route : routes) {
        QProcess cad;
        if (!ConnectCadsim(cad, route.family, route.cadType, script)) {
            std::printf("%s: cadsim did not start\n", route.name);
            ++failures;
            continue;
        }
        double drawn = -1, bare = 0;
        {
            const CadLinkScope link;
            SetDrawingMode(route.drawingMode);
            SetActiveAngle(0);
            drawn = Draw(kCalls);
            bare = RoundTrips(kCalls);
            SetDrawingMode(false);
        }
        if (drawn < 0) {
            std::printf("%s: a drawing call failed\n", route.name);
            ++failures;
        } else {
            std::printf("%-22s %d calls: %.3f s, %.0f calls/s, %.1f us a call; round trip %.1f us; a call costs %.1f round trips\n",
                        route.name, kCalls, drawn, kCalls / drawn, 1e6 * drawn / kCalls, 1e6 * bare / kCalls, drawn / bare);
        }
        DisconnectCadsim(cad);
    }
    return failures == 0 ? 0 : 1;
}
