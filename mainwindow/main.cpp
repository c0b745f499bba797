// The program Sheetsmith: the main window and its message loop.
#include "cadlink/backend/CadLinkBackend.h"
#include "cadlink/windows/LinkUiWindows.h"
#include "cadlink/windows/LinkWindows.h"
#include "core/TiffReadAhead.h"
#include "core/vtDebug.h"
#include "core/widgets/TarnwellApplication.h"
#include "mainwindow/batch/language/SheetsmithBatch.h"
#include "mainwindow/batch/language/StartCommandLine.h"
#include "mainwindow/QtNotices.h"
#include "mainwindow/ZevEdu.h"
#include "platform/automation/PublishedWindows.h"
#include "platform/ui/DialogService.h"
#include "server/ConnectorRecord.h"

#include <QApplication>
#include <QFileInfo>

namespace {

bool IsFile(const QString& path) { return QFileInfo(path).isFile(); }

// A batch file alone on the command line: the raster its first line loads is decoded while the window
// is made, for that load to take.
void ReadFirstRasterAhead(int argc, char** argv)
{
    QStringList parameters;
    for (int i = 1; i < argc; ++i)
        parameters << QString::fromLocal8Bit(argv[i]);
    const TStartCommandLine cmd = ParseStartCommandLine(parameters, IsFile);
    if (!cmd.NoCad || cmd.BatchPath.isEmpty())
        return;
    if (const QString raster = FirstLoadedRaster(cmd.BatchPath); !raster.isEmpty())
        StartTiffReadAhead(raster);
}

} // namespace

int main(int argc, char** argv)
{
    FilterQtPlatformNotices();
    ReadFirstRasterAhead(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sheetsmith"));
    StartDebugLog();
    // Window searches see the other processes' published windows (the CAD's among them).
    automation::RegisterPublishedWindowsProvider();
    hookplane::RegisterConnectorWhenMissing(QApplication::applicationDirPath() + QStringLiteral("/HookplaneSvrConnector"));
    QStringList parameters = QApplication::arguments();
    parameters.removeFirst();
    // Without a screen nobody can answer a box: every message is logged instead.
    ui::BatchPolicy windowless([](const QString& line) { DebugLog(line); });
    if (QGuiApplication::platformName() == u"offscreen")
        ui::SetDialogPolicy(&windowless);
    // Unless a batch file alone started the run (no CAD), the CAD services reach a running CAD through
    // the real link: also when a CAD code stands beside the batch file.
    if (!ParseStartCommandLine(parameters, IsFile).NoCad)
        SetCadBackend(std::make_unique<CadLinkBackend>());
    InstallLinkWindows();
    InstallCadLinkUi();
    // The interface language and help file beside the program, before any window is made.
    InitApplicationLanguage(QStringLiteral("Sheetsmith_PL.chm"));
    int failed = 0;
    {
        TZevEdu window(parameters);
        window.FormShow();
        DebugLog(QStringLiteral("Started: ") + window.windowTitle());
        window.show();
        QApplication::exec();
        failed = window.Batch().FailedCommands();
    }
    DropTiffReadAhead();
    SetCadBackend(nullptr);
    ui::SetDialogPolicy(nullptr);
    // A run with failed command lines ends with a non-zero status, so scripts notice.
    return failed > 0 ? 1 : 0;
}
