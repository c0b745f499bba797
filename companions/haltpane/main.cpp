// Haltpane "<message>" "<button caption>" "<busy file>" "<result file>" ["X"]
// The command breaker: exit code 0 once its window has closed, 2 when started without its arguments.
#include "companions/haltpane/HaltpaneU.h"
#include "companions/haltpane/PublishedPane.h"
#include "platform/ui/DialogService.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Haltpane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Operacja w toku..."));
    // Offscreen nobody sees a message box: messages go to standard error.
    ui::BatchPolicy toStderr([](const QString& line) { std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData()); });
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        ui::SetDialogPolicy(&toStderr);
    QStringList args = app.arguments();
    args.removeFirst();
    THaltpaneFrm form(args);
    QObject::connect(&form, &THaltpaneFrm::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    // Other processes find the window by its class and may click its button.
    const os::WindowHandle published = PublishPaneWindow(form);
    QObject::connect(&form, &THaltpaneFrm::Closed, [published] { WithdrawPaneWindow(published); });
    const int code = app.exec();
    ui::SetDialogPolicy(nullptr);
    return form.NoHost() ? 2 : code;
}
