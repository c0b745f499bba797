// The DDE server process of the tests: dde_test_peer <service> <topic> <log file>
// serves execute requests of the topic by appending each command as a line to the log file; the command
// "fail" is logged and answered as not processed. Prints "ready" once registered; ends after 30 s.
#include "platform/dde/Dde.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: dde_test_peer <service> <topic> <log file>\n");
        return 1;
    }
    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(2); });
    const QString log = args[3];
    dde::Server server(args[1]);
    server.AddTopic(args[2], [log](const QString& command) {
        QFile f(log);
        if (!f.open(QIODevice::Append))
            return false;
        f.write(command.toUtf8() + '\n');
        return command != QLatin1String("fail");
    });
    server.Register();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
