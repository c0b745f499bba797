// The benchmarks that run the cadsim program: the link's folders in a temporary folder, the program
// started for a family and ended again.
#pragma once

#include "platform/automation/Dispatch.h"
#include "platform/automation/RunningObjectTable.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace bench {

// The link's temporary, settings, machine and shared files inside the folder.
inline void LinkFoldersIn(const QTemporaryDir& dir)
{
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("SHEETSMITH_MACHINE_DIR", QFile::encodeName(dir.filePath(QStringLiteral("machine"))));
    qputenv("SHEETSMITH_COMMON_FILES_DIR", QFile::encodeName(dir.filePath(QStringLiteral("common"))));
    qunsetenv("XDG_RUNTIME_DIR");
}

inline Variant CadsimControl()
{
    return Variant(automation::GetActiveObject(QStringLiteral("CadSim.Control")));
}

// Starts the program of the family with the script; false unless it says "ready".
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

// Asks the program to quit; kills it when it has not ended after 5 s.
inline void EndCadsim(QProcess& cad)
{
    try {
        automation::Call(CadsimControl(), QStringLiteral("Quit"));
    } catch (...) {
    }
    if (!cad.waitForFinished(5000))
        cad.kill();
    cad.waitForFinished(5000);
}

} // namespace bench
