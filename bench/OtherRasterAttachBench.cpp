// Attaching rasters in TurboCAD, CorelDRAW and DesignCAD (macro and drawing-file routes) through the
// real link against the cadsim program: 25, 50 and 100 attaches in a row into one drawing, the time
// per raster of each run (it stays flat when the cost grows linearly with the count).
#include "bench/BenchCadsim.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadexchange/CadRasters.h"
#include "cadlink/CadBackend.h"
#include "cadlink/CadLink.h"
#include "cadlink/backend/CadLinkBackend.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/PublishedWindows.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/automation/Transport.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

namespace {

struct Route {
    const char* name;
    const char* family;
    int32_t cadType;
    bool macros;
};

// Seconds for `count` attaches of the raster, each answering 1; negative when one did not.
double Attaches(TRas& ras, int count)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        ras.x += 10;
        if (CadAttachRaster(&ras) != crDone)
            return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    TRas ras;
    ras.FilePath = dir.filePath(QStringLiteral("map.png"));
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (!image.save(ras.FilePath, "PNG"))
        return 1;
    ras.y = 7458.5, ras.dimx = 100, ras.dimy = 200, ras.Width = 400, ras.Height = 200;

    const Route routes[] = {{"TurboCAD", "TCAD", cadTurbo, true},
                            {"CorelDRAW", "CORD", cadCorel, true},
                            {"DesignCAD macro", "DCAD", cadDesign, true},
                            {"DesignCAD drawing file", "DCAD", cadDesign, false}};
    int failures = 0;
    for (const Route& route : routes) {
        QProcess cad;
        if (!bench::ConnectCadsim(cad, route.family, route.cadType, script)) {
            std::printf("%s: cadsim did not start\n", route.name);
            ++failures;
            continue;
        }
        CadLinkSetup().facts.DesignCadMacrosEnabled = route.macros;
        for (int count : {25, 50, 100}) {
            const double s = Attaches(ras, count);
            if (s < 0) {
                std::printf("%s: an attach failed\n", route.name);
                ++failures;
                break;
            }
            std::printf("%-24s %3d rasters: %.3f s, %.2f ms per raster\n", route.name, count, s, 1000 * s / count);
        }
        bench::DisconnectCadsim(cad);
    }
    return failures == 0 ? 0 : 1;
}
