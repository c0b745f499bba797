#include "core/vtDebug.h"

#include "core/AppIniFile.h"
#include "core/MyUtls.h"
#include "platform/os/LogCaught.h"

#include <QFile>

void StartDebugLog()
{
    bool on = false;
    QString settings;
    try {
        on = AppIniReadBool(QStringLiteral("DEBUG"), QStringLiteral("log"), false);
        settings = AppIniFileName();
    } catch (...) {
        LogCaught("StartDebugLog");
        on = false;
    }
    const QString logFile = PathNoExt(settings) + QStringLiteral(".log");
    SetDebugLogTarget(on, logFile);
    if (!on)
        return;

    QFile f(logFile);
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        f.write((AppProgramName() + QStringLiteral("  logfile\r\n")).toUtf8());
    f.close();

    DebugLog(QStringLiteral("*******************"));
    if (CurrentAppDeliverable() == AppDeliverable::MainProgram)
        DebugLog(QStringLiteral("Running App ") + AppProgramPath());
    else
        DebugLog(QStringLiteral("Uruchomiono program ") + AppProgramPath());
}
