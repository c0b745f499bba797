// MicroStation's raster routes through the real link against the simulated CAD in process, on the
// real clock: listing drawings of 100 and 1 000 rasters (object model, project macros) and attaching
// 10 and 100 rasters (object model, project macros, BASIC macros of V7); milliseconds per raster
// (median of 3). Linear growth keeps the milliseconds per raster level between the two sizes.
#include "cadexchange/CadRasters.h"
#include "cadlink/CadLink.h"
#include "cadlink/Hookplane.h"
#include "cadlink/HookplaneHost.h"
#include "cadsim/Simulator.h"
#include "core/VtWindowsTools.h"
#include "platform/os/DebugLog.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

class Host : public HookplaneHost {
public:
    bool DetectCadPlatform() override { return false; }
    bool ShowSelectPlatform() override { return false; }
    bool ShowNoCadWindow() override { return false; }
    void ShowCadSettings(bool) override {}
    void RunProgram(const QString&, const QString&, const QString&, int) override {}
    bool DetectWindowExists() override { return false; }
    void PauseDetectWindow() override {}
    void ResumeDetectWindow() override {}
};

struct Route {
    const char* name;
    const char* family;
    int32_t cadType;
    bool automation;
    bool vba;
};

QString g_root;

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

// A connected link to a simulated CAD of the route; nullptr when it cannot be made.
std::unique_ptr<cadsim::Simulator> Connect(const Route& r)
{
    ResetCadLinkState();
    QDir(g_root + QStringLiteral("/config")).removeRecursively();
    std::optional<cadsim::Profile> profile = cadsim::FindProfile(QLatin1String(r.family), QString());
    if (!profile)
        return nullptr;
    auto sim = std::make_unique<cadsim::Simulator>(*profile);
    sim->RunScript(QStringLiteral("document C:\\dwg\\plan.dgn"));
    sim->Start(g_root + QStringLiteral("/install"));
    if (!r.automation) {
        WriteRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane"), QStringLiteral("hpUseAutoSettings"), QStringLiteral("0"));
        WriteRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane\\") + PlatformSettingsCode(r.cadType, 0),
                     QStringLiteral("useaxauto"), QStringLiteral("0"));
    }
    SetCadBackend(std::make_unique<HookplaneBackend>());
    CadLink().CadType = r.cadType;
    if (InitCad() != 1)
        return nullptr;
    DisconnectCad();
    CadLink().hpUseVbaMacro = r.vba;
    if (r.vba) {
        CadLink().VbaProjectFile = g_root + QStringLiteral("/Sheetsmith.mvba");
        QFile f(CadLink().VbaProjectFile);
        if (f.open(QIODevice::WriteOnly))
            f.write("project");
    }
    CadLink().DrawingMode = true; // several rasters in a row: no view update after each
    return sim;
}

double Median(std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// Milliseconds per raster of listing a drawing of `count` rasters; -1 when the list failed.
double ListMs(const Route& r, int count)
{
    std::unique_ptr<cadsim::Simulator> sim = Connect(r);
    if (!sim)
        return -1;
    for (int i = 0; i < count; ++i) {
        cadsim::Raster raster;
        raster.path = Bmp(i % 50);
        raster.x = 6500000 + i * 100, raster.y = 5700000, raster.width = 100, raster.height = 50;
        sim->drawing().AttachRaster(raster);
    }
    std::vector<double> runs;
    for (int run = 0; run < 3; ++run) {
        QList<PRas> list;
        const auto start = std::chrono::steady_clock::now();
        const int result = CadReadRasterList(list);
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        const bool ok = result == crDone && list.size() == count;
        for (PRas& p : list)
            FreeRas(p);
        if (!ok)
            return -1;
    }
    SetCadBackend(nullptr);
    return Median(runs) / count;
}

// Milliseconds per raster of attaching `count` rasters one after another; -1 when one failed.
double AttachMs(const Route& r, int count)
{
    std::vector<double> runs;
    for (int run = 0; run < 3; ++run) {
        std::unique_ptr<cadsim::Simulator> sim = Connect(r);
        if (!sim)
            return -1;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            TRas ras;
            ras.FilePath = Bmp(i % 50);
            ras.y = 6500000 + i * 100, ras.x = 5700000, ras.dimy = 100, ras.dimx = 50;
            if (CadAttachRaster(&ras) != crDone)
                return -1;
        }
        QCoreApplication::processEvents();
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (sim->drawing().Active()->rasters.size() != static_cast<size_t>(count))
            return -1;
        SetCadBackend(nullptr);
    }
    return Median(runs) / count;
}

void Report(const char* what, const char* route, const int sizes[2], double (*measure)(const Route&, int), const Route& r)
{
    double ms[2];
    for (int k = 0; k < 2; ++k) {
        ms[k] = measure(r, sizes[k]);
        if (ms[k] < 0) {
            std::printf("%s, %s, %d rasters: failed\n", what, route, sizes[k]);
            return;
        }
        std::printf("%s, %s, %d rasters: %.3f ms per raster\n", what, route, sizes[k], ms[k]);
    }
    std::printf("%s, %s: per-raster cost %d / %d: %.2f (1 = linear)\n", what, route, sizes[1], sizes[0], ms[1] / ms[0]);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_root = dir.path();
    QDir().mkpath(g_root + QStringLiteral("/maps"));
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(g_root + QStringLiteral("/config")));
    qputenv("SHEETSMITH_MACHINE_DIR", QFile::encodeName(g_root + QStringLiteral("/machine")));
    qputenv("SHEETSMITH_COMMON_FILES_DIR", QFile::encodeName(g_root + QStringLiteral("/common")));
    SetHookplaneHost(std::make_shared<Host>());

    const Route model{"V8 object model", "USTN", cadUstn8, true, false};
    const Route vba{"V8 project macros", "USTN", cadUstn8, false, true};
    const Route basic{"V7 BASIC macros", "USTN7", cadUstn7, true, false};
    const int listSizes[2] = {100, 1000};
    const int attachSizes[2] = {10, 100};
    for (const Route& r : {model, vba})
        Report("list", r.name, listSizes, ListMs, r);
    for (const Route& r : {model, vba, basic})
        Report("attach", r.name, attachSizes, AttachMs, r);
    SetCadBackend(nullptr);
    SetHookplaneHost(nullptr);
    return 0;
}
