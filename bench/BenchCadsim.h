// The cadsim program beside a benchmark: the link's folders in a temporary one, the program started
// for a family with one drawing (and the real link connected to it), both taken down again.
#pragma once

#include "cadlink/CadBackend.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadlink/CadLink.h"
#include "cadlink/backend/CadLinkBackend.h"
#include "platform/automation/Transport.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/PublishedWindows.h"
#include "platform/automation/RunningObjectTable.h"

#include "cadexchange/CadRasters.h"
#include "platform/os/LogCaught.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

// The link's settings, machine and shared files and the runtime folder below the folder; the windows
// that the automation layer publishes served.
inline void LinkFoldersIn(const QTemporaryDir& dir)
{
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("SHEETSMITH_MACHINE_DIR", QFile::encodeName(dir.filePath(QStringLiteral("machine"))));
    qputenv("SHEETSMITH_COMMON_FILES_DIR", QFile::encodeName(dir.filePath(QStringLiteral("common"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    automation::RegisterPublishedWindowsProvider();
}

// A script of one open drawing in the folder; empty when it cannot be written.
inline QString DrawingScript(const QTemporaryDir& dir)
{
    const QString script = dir.filePath(QStringLiteral("script.txt"));
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly) || f.write("document C:\\dwg\\plan.dwg\n") < 0)
        return {};
    return script;
}

inline Variant CadsimControl()
{
    return Variant(automation::GetActiveObject(QStringLiteral("CadSim.Control")));
}

// The rasters the program's drawing holds now.
inline qsizetype CadsimRasterCount()
{
    return automation::Get(CadsimControl(), QStringLiteral("Rasters")).toString().count(QLatin1Char('\n'));
}

// Seconds since `start` once the program's drawing holds `count` rasters (commands queued by a call run
// after it returns); negative when they never arrive.
inline double SecondsUntilCadsimHolds(std::chrono::steady_clock::time_point start, qsizetype count)
{
    while (CadsimRasterCount() < count) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(600))
            return -1;
        QThread::msleep(5);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds of a listing of the drawing's rasters, the median of `runs`; negative when one did not list
// them all.
inline double ListingSeconds(qsizetype rasters, int runs)
{
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        QList<PRas> list;
        const auto start = std::chrono::steady_clock::now();
        const int result = CadReadRasterList(list);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const bool whole = result == crDone && list.size() == rasters;
        for (PRas p : list)
            FreeRas(p);
        if (!whole)
            return -1;
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

// Starts the program of the family with the script file; false when it did not say "ready".
inline bool StartCadsim(QProcess& cad, const char* family, const QString& script)
{
    cad.setProgram(QStringLiteral(CADSIM_EXE));
    cad.setArguments({QStringLiteral("--family"), QLatin1String(family), QStringLiteral("--script"), script});
    cad.start();
    if (!cad.waitForStarted(240000))
        return false;
    QByteArray out;
    while (!out.contains("ready\n") && cad.waitForReadyRead(240000))
        out += cad.readAllStandardOutput();
    return out.contains("ready\n");
}

inline void EndCadsim(QProcess& cad)
{
    try {
        automation::Call(CadsimControl(), QStringLiteral("Quit"));
    } catch (...) {
        LogCaught("Quitting the simulated CAD");
    }
    if (!cad.waitForFinished(5000))
        cad.kill();
    cad.waitForFinished(5000);
}

// The program of the family started with the script and the link's InitCad done for the CAD type
// (the link closed again); false when the program did not start.
inline bool ConnectCadsim(QProcess& cad, const char* family, int32_t cadType, const QString& script)
{
    if (!StartCadsim(cad, family, script))
        return false;
    ResetCadLinkState();
    SetCadBackend(std::make_unique<CadLinkBackend>());
    CadLinkSetup().platform.CadType = cadType;
    if (InitCad() == 1)
        DisconnectCad();
    return true;
}

// The link shut down and its backend removed, the program ended.
inline void DisconnectCadsim(QProcess& cad)
{
    ShutdownCadLink();
    SetCadBackend(nullptr);
    ResetCadLinkState();
    EndCadsim(cad);
    automation::Transport::Instance().Reset();
}

} // namespace bench
