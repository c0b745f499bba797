// MicroStation's raster routes through the real link against the cadsim program: listing drawings of 100
// and 1 000 rasters (object model, project macros; median of 3 listings) and attaching 10 and 100 rasters
// into one drawing (object model, project macros, BASIC macros of V7), timed until the program's drawing
// holds them all. Milliseconds per raster, the ratio between the sizes (near 1 when the cost grows
// linearly and a run's fixed cost is small) and the milliseconds each added raster costs.
#include "bench/BenchCadsim.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadexchange/CadRasters.h"
#include "cadlink/CadLink.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/backend/CadLinkBackend.h"
#include "core/VtWindowsTools.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Route {
    const char* name;
    const char* family;
    int32_t cadType;
    bool automation;
    bool vba;
};

QString g_root;

// One of 50 small bitmaps the rasters share.
QString Bmp(int i)
{
    const QString path = g_root + QStringLiteral("/maps/r%1.bmp").arg(i);
    if (QFile::exists(path))
        return path;
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData("BM", 2);
    s << int32_t(54) << int32_t(0) << int32_t(54) << int32_t(40) << int32_t(100) << int32_t(50) << int16_t(1) << int16_t(24);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(b);
    return path;
}

// The cadsim program of the route with a drawing of `rasters` rasters, connected; false when either failed.
bool Connect(QProcess& cad, const Route& r, int rasters)
{
    QString text = QStringLiteral("document C:\\dwg\\plan.dgn\n");
    for (int i = 0; i < rasters; ++i)
        text += QStringLiteral("raster \"%1\" %2 5700000 100 50\n").arg(Bmp(i % 50)).arg(6500000 + i * 100);
    const QString script = g_root + QStringLiteral("/script.txt");
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0)
        return false;
    f.close();
    QDir(g_root + QStringLiteral("/config")).removeRecursively();
    if (!bench::StartCadsim(cad, r.family, script))
        return false;
    ResetCadLinkState();
    SetCadBackend(std::make_unique<CadLinkBackend>());
    if (!r.automation) {
        WriteRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane"), QStringLiteral("hpUseAutoSettings"), QStringLiteral("0"));
        WriteRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane\\") + PlatformSettingsCode(r.cadType, 0),
                     QStringLiteral("useaxauto"), QStringLiteral("0"));
    }
    CadLinkSetup().platform.CadType = r.cadType;
    if (InitCad() != 1)
        return false;
    DisconnectCad();
    CadLinkSetup().settings.hpUseVbaMacro = r.vba;
    if (r.vba) {
        CadLinkSetup().facts.VbaProjectFile = g_root + QStringLiteral("/common/Sheetsmith.mvba");
        QDir().mkpath(g_root + QStringLiteral("/common"));
        QFile project(CadLink().facts.VbaProjectFile);
        if (!project.open(QIODevice::WriteOnly) || project.write("project") < 0)
            return false;
    }
    CadLinkSetup().drawing.DrawingMode = true; // several rasters in a row: no view update after each
    return true;
}

// Seconds for `count` attaches until the drawing holds them; negative when one failed or never arrived.
double Attaches(int count)
{
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        TRas ras;
        ras.FilePath = Bmp(i % 50);
        ras.y = 6500000 + i * 100, ras.x = 5700000, ras.dimy = 100, ras.dimx = 50;
        if (CadAttachRaster(&ras) != crDone)
            return -1;
    }
    return bench::SecondsUntilCadsimHolds(start, count);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_root = dir.path();
    QDir().mkpath(g_root + QStringLiteral("/maps"));
    bench::LinkFoldersIn(dir);

    int failures = 0;
    auto report = [&](const char* what, const Route& r, const int (&sizes)[2], const std::function<double(int)>& run) {
        double perRaster[2] = {0, 0}, seconds[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const double s = seconds[k] = run(sizes[k]);
            if (s < 0) {
                std::printf("%s, %s, %d rasters: failed\n", what, r.name, sizes[k]);
                ++failures;
                return;
            }
            perRaster[k] = 1000 * s / sizes[k];
            std::printf("%s, %-20s %5d rasters: %8.3f s, %7.2f ms per raster\n", what, r.name, sizes[k], s, perRaster[k]);
        }
        // The cost of one more raster, apart from what a run costs whatever its size.
        std::printf("%s, %-20s per-raster ratio %d/%d: %.2f; %.2f ms per added raster\n", what, r.name, sizes[1], sizes[0],
                    perRaster[1] / perRaster[0], 1000 * (seconds[1] - seconds[0]) / (sizes[1] - sizes[0]));
    };

    const Route model{"V8 object model", "USTN", cadUstn8, true, false};
    const Route vba{"V8 project macros", "USTN", cadUstn8, false, true};
    const Route basic{"V7 BASIC macros", "USTN7", cadUstn7, true, false};
    for (const Route& r : {model, vba})
        report("list", r, {100, 1000}, [&](int rasters) {
            QProcess cad;
            const double s = Connect(cad, r, rasters) ? bench::ListingSeconds(rasters, 3) : -1;
            bench::DisconnectCadsim(cad);
            return s;
        });
    for (const Route& r : {model, vba, basic})
        report("attach", r, {10, 100}, [&](int count) {
            QProcess cad;
            const double s = Connect(cad, r, 0) ? Attaches(count) : -1;
            bench::DisconnectCadsim(cad);
            return s;
        });
    return failures == 0 ? 0 : 1;
}
