// AutoCAD's raster routes through the real link against the cadsim program: listing drawings of 100 and
// 1 000 images by automation and by AutoLISP without automation, and attaching 10 and 100 images into one drawing by automation and by AutoLISP without automation, timed
// until the program's drawing holds them all. Milliseconds per raster and the ratio between the sizes
// (near 1 when the cost grows linearly).
#include "bench/BenchCadsim.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadexchange/CadRasters.h"
#include "cadlink/CadBackend.h"
#include "cadlink/CadLink.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/backend/CadLinkBackend.h"
#include "core/VtWindowsTools.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/PublishedWindows.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/automation/Transport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <functional>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

// The cadsim program with a drawing of `images` images, connected; false when either failed.
bool Connect(QProcess& cad, const QTemporaryDir& dir, int images, bool automation, const QString& picture)
{
    QString text = QStringLiteral("document C:\\dwg\\plan.dwg\nvariable SECURELOAD 0\n");
    for (int i = 0; i < images; ++i)
        text += QStringLiteral("raster %1 %2 %3 400 200 handle=%4 pixels=40,20\n")
                    .arg(picture)
                    .arg(1000.0 * i)
                    .arg(500.0)
                    .arg(0x10000 + i, 0, 16);
    const QString script = dir.filePath(QStringLiteral("script.txt"));
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text.toUtf8());
    f.close();
    if (!bench::StartCadsim(cad, "ACAD", script))
        return false;
    ResetCadLinkState();
    SetCadBackend(std::make_unique<CadLinkBackend>());
    WriteRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane"), QStringLiteral("hpUseAutoSettings"),
                 automation ? QStringLiteral("1") : QStringLiteral("0"));
    WriteRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane\\") + PlatformSettingsCode(cadAcad, 0),
                 QStringLiteral("useaxauto"), automation ? QStringLiteral("1") : QStringLiteral("0"));
    CadLinkSetup().platform.CadType = cadAcad;
    if (InitCad() != 1)
        return false;
    DisconnectCad();
    CadLinkSetup().settings.hpUseVbaMacro = CadLinkSetup().settings.hpPreferVbaMacro = false;
    return true;
}

// Seconds for `count` attaches until the drawing holds them; negative when one failed or never arrived.
double Attaches(const QString& picture, int count)
{
    TRas ras;
    ras.FilePath = picture;
    ras.y = 7458.5, ras.dimx = 200, ras.dimy = 400, ras.Width = 40, ras.Height = 20, ras.Rotation = 0.25;
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        ras.x = 1000.0 * i;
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
    bench::LinkFoldersIn(dir);
    const QString picture = dir.filePath(QStringLiteral("map.png"));
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (!image.save(picture, "PNG"))
        return 1;

    int failures = 0;
    auto report = [&](const char* what, const int (&sizes)[2], const std::function<double(int)>& run) {
        double perRaster[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const double s = run(sizes[k]);
            if (s < 0) {
                std::printf("%s, %d rasters: failed\n", what, sizes[k]);
                ++failures;
                return;
            }
            perRaster[k] = 1000 * s / sizes[k];
            std::printf("%-28s %5d rasters: %8.3f s, %7.2f ms per raster\n", what, sizes[k], s, perRaster[k]);
        }
        std::printf("%-28s per-raster ratio %d/%d: %.2f\n", what, sizes[1], sizes[0], perRaster[1] / perRaster[0]);
    };

    for (const bool automation : {true, false}) {
        report(automation ? "list, automation" : "list, AutoLISP", {100, 1000}, [&](int images) {
            QProcess cad;
            const double s = Connect(cad, dir, images, automation, picture) ? bench::ListingSeconds(images, 1) : -1;
            bench::DisconnectCadsim(cad);
            return s;
        });
    }
    for (const bool automation : {true, false}) {
        report(automation ? "attach, automation" : "attach, AutoLISP", {10, 100}, [&](int count) {
            QProcess cad;
            const double s = Connect(cad, dir, 0, automation, picture) ? Attaches(picture, count) : -1;
            bench::DisconnectCadsim(cad);
            return s;
        });
    }
    return failures == 0 ? 0 : 1;
}
