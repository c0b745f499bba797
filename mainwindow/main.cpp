// The program Sheetsmith: the main window and its message loop.
#include "core/AppIniFile.h"
#include "mainwindow/ZevEdu.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sheetsmith"));
    QStringList parameters = QApplication::arguments();
    parameters.removeFirst();
    int failed = 0;
    {
        TZevEdu window(parameters);
        window.FormShow();
        window.show();
        QApplication::exec();
        failed = window.FailedCommands();
    }
    // A batch run with failed lines ends with a non-zero status, so scripts notice.
    return failed > 0 ? 1 : 0;
}
