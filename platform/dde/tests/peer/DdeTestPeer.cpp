// The other process of the DDE tests.
//   dde_test_peer <service> <topic> <log file>
//       serves execute requests of the topic by appending each command as a line to the log file; the
//       command "fail" is logged and answered as not processed
//   dde_test_peer --client
//       publishes an automation object whose Execute(service, topic, command, wait) runs a DDE execute
// Prints "ready" once set up; ends after 30 s.
#include "platform/automation/RunningObjectTable.h"
#include "platform/dde/Dde.h"
#include "platform/dde/tests/peer/DdeTestPeer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

class DdeClientObject : public automation::DispatchObject {
public:
    DdeClientObject()
    {
        Method(QStringLiteral("Execute"), 4, [](automation::Args& a) {
            dde::Conversation conv;
            if (!conv.Open(a[0].toString(), a[1].toString()))
                return Variant(false);
            return Variant(conv.Execute(a[2].toString(), a[3].toBool()));
        });
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(2); });
    std::unique_ptr<dde::Server> server;
    if (args.size() == 2 && args[1] == QLatin1String("--client")) {
        automation::RegisterActiveObject(std::make_shared<DdeClientObject>(), ddetest::kClientClass);
    } else if (args.size() == 4) {
        const QString log = args[3];
        server = std::make_unique<dde::Server>(args[1]);
        server->AddTopic(args[2], [log](const QString& command) {
            QFile f(log);
            if (!f.open(QIODevice::Append))
                return false;
            f.write(command.toUtf8() + '\n');
            return command != QLatin1String("fail");
        });
        server->Register();
    } else {
        std::fprintf(stderr, "usage: dde_test_peer <service> <topic> <log file> | --client\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
