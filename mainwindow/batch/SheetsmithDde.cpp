// Sends command lines to a running Sheetsmith over its DDE conversation "command".
#include "mainwindow/batch/language/DdeClient.h"

#include <QCoreApplication>

#include <cstdio>

// Exit codes: 0 when the server took the lines, 1 when sending failed, 2 when a parameter is
// missing.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    // Counted without the program name: the service and at least one line must remain.
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: sheetsmith-dde SERVICE LINE...\n");
        return 2;
    }
    const QString service = args.takeFirst();
    QString error;
    if (!SendSheetsmithCommands(service, args, &error)) {
        std::fprintf(stderr, "sheetsmith-dde: %s\n", error.toUtf8().constData());
        return 1;
    }
    return 0;
}
