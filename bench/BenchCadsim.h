// The cadsim program beside a benchmark: the link's folders in a temporary one, the program started
// for a family with one drawing and the real link connected to it, both taken down again.
#pragma once

#include "cadlink/CadBackend.h"
#include "cadlink/CadLink.h"
#include "cadlink/Hookplane.h"
#include "platform/automation/Transport.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/PublishedWindows.h"
#include "platform/automation/RunningObjectTable.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// The link's settings, machine and shared files below the folder, no runtime folder; the windows
// that the automation layer publishes served.
inline void BenchLinkFolders(const QTemporaryDir& dir)
{
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("SHEETSMITH_MACHINE_DIR", QFile::encodeName(dir.filePath(QStringLiteral("machine"))));
    qputenv("SHEETSMITH_COMMON_FILES_DIR", QFile::encodeName(dir.filePath(QStringLiteral("common"))));
    qunsetenv("XDG_RUNTIME_DIR");
    automation::RegisterPublishedWindowsProvider();
}

// A script of one open drawing in the folder; empty when it cannot be written.
inline QString BenchDrawingScript(const QTemporaryDir& dir)
{
    const QString script = dir.filePath(QStringLiteral("script.txt"));
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly) || f.write("document C:\\dwg\\plan.dwg\n") < 0)
        return {};
    return script;
}

// Starts the program of the family with the script file; false when it did not say "ready".
inline bool StartCadsim(QProcess& cad, const char* family, const QString& script)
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

inline void EndCadsim(QProcess& cad)
{
    try {
        automation::Call(Variant(automation::GetActiveObject(QStringLiteral("CadSim.Control"))), QStringLiteral("Quit"));
    } catch (...) {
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
    SetCadBackend(std::make_unique<HookplaneBackend>());
    CadLink().CadType = cadType;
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
