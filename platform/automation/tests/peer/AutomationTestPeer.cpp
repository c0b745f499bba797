// The other process of the cross-process automation tests.
//   --serve -Embedding   offers the PeerObject factory; ends when its last object is released
//   --publish            publishes a PeerObject in the running-object table and prints "ready"
//   --intrude <socket>   connects to an endpoint by its path and says whether it was served
//   --squat <name>       listens at a name of the abstract namespace and prints "squatting" (3: taken)
// Every mode ends after 30 s at the latest, so that a failed test leaves no process behind.
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/automation/Transport.h"
#include "platform/automation/tests/peer/TestClasses.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cstdio>

namespace {

// Exit codes of --intrude.
constexpr int kServed = 0;
constexpr int kRefused = 3;
constexpr int kUnreachable = 4;

int Intrude(const QString& socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5000))
        return kUnreachable;
    QByteArray hello, addRef;
    automation::OutStream(&hello).self() << QStringLiteral("intruder") << qint64(QCoreApplication::applicationPid());
    automation::OutStream(&addRef).self() << quint64(1) << false;
    socket.write(automation::EncodeFrame({automation::FrameType::Hello, 0, hello}));
    socket.write(automation::EncodeFrame({automation::FrameType::AddRef, 1, addRef}));
    socket.waitForBytesWritten(5000);
    QByteArray in;
    automation::Frame frame;
    while (socket.waitForReadyRead(5000)) {
        in += socket.readAll();
        if (automation::TakeFrame(in, frame))
            return kServed;
    }
    return kRefused;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--intrude"))
        return Intrude(args[2]);

    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(2); });
    QLocalServer squatter;
    if (args.size() >= 3 && args[1] == QLatin1String("--squat")) {
        squatter.setSocketOptions(QLocalServer::AbstractNamespaceOption);
        if (!squatter.listen(args[2]))
            return kRefused;
        std::printf("squatting\n");
        std::fflush(stdout);
        return app.exec();
    }
    auto& transport = automation::Transport::Instance();
    automation::RegisterMessageFilter(std::make_shared<testpeer::CountingFilter>());
    if (args.contains(QLatin1String("--serve"))) {
        automation::RegisterClassObject(testpeer::kPeerClass, [] { return std::make_shared<testpeer::PeerObject>(); });
        if (automation::StartedForActivation(args))
            transport.SetAllReleasedHandler([] { QCoreApplication::quit(); });
    } else if (args.contains(QLatin1String("--publish"))) {
        automation::RegisterActiveObject(std::make_shared<testpeer::PeerObject>(), testpeer::kPublishedClass);
        std::printf("ready\n");
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "usage: automation_test_peer --serve | --publish | --intrude <socket> | --squat <name>\n");
        return 1;
    }
    return app.exec();
}
