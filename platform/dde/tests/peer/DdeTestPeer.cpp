// The other process of the DDE tests.
//   dde_test_peer <service> <topic> <log file>
//       serves execute requests of the topic by appending each command as a line to the log file; the
//       command "fail" is logged and answered as not processed
//   dde_test_peer --client
//       publishes an automation object whose Execute(service, topic, command, wait) runs a DDE execute
//   dde_test_peer --flood <socket> <gate file> <answer file>
//       a rogue client at an endpoint's socket: once the first gate file exists it posts 1000 DDE
//       executes of 1 MB to service "Sheetsmith", topic "command", then one that waits for its answer,
//       whose type and HRESULT it appends as a line to the answer file; once "<gate file>2" exists it
//       sends a call frame of 60 MB of Empty arguments and appends its answer the same way; it ends once
//       "<gate file>3" exists
// Prints "ready" once set up; ends after 30 s (the flood: when it is done).
#include "platform/automation/RunningObjectTable.h"
#include "platform/automation/Transport.h"
#include "platform/dde/Dde.h"
#include "platform/dde/tests/peer/DdeTestPeer.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QThread>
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

bool Await(const QString& file)
{
    for (int i = 0; i < 60000 && !QFile::exists(file); ++i)
        QThread::msleep(10);
    return QFile::exists(file);
}

bool Write(QLocalSocket& socket, const automation::Frame& frame)
{
    socket.write(automation::EncodeFrame(frame));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(60000))
            return false;
    return true;
}

// Sends the request and appends "<type> <hresult>" of its answer to the file.
bool Ask(QLocalSocket& socket, const automation::Frame& request, const QString& answers)
{
    if (!Write(socket, request))
        return false;
    QByteArray in;
    automation::Frame answer;
    while (!automation::TakeFrame(in, answer) || answer.id != request.id) {
        if (!socket.waitForReadyRead(60000))
            return false;
        in += socket.readAll();
    }
    automation::InStream s(answer.body);
    qint32 hr = 0;
    if (answer.type == automation::FrameType::Error)
        s >> hr;
    QFile f(answers);
    if (!f.open(QIODevice::Append))
        return false;
    f.write(QByteArray::number(int(answer.type)) + ' ' + QByteArray::number(quint32(hr), 16) + '\n');
    return true;
}

int Flood(const QString& socketPath, const QString& gate, const QString& answers)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(60000))
        return 4;
    QByteArray hello;
    automation::OutStream(&hello).self() << QStringLiteral("flood") << qint64(QCoreApplication::applicationPid());
    if (!Write(socket, {automation::FrameType::Hello, 0, hello}) || !Await(gate))
        return 5;
    QByteArray execute;
    automation::OutStream(&execute).self() << QStringLiteral("Sheetsmith") << QStringLiteral("command")
                                           << QString(520 * 1000, QLatin1Char('x'));
    for (int i = 0; i < 1000; ++i)
        if (!Write(socket, {automation::FrameType::DdeExecute, 0, execute}))
            return 6;
    if (!Ask(socket, {automation::FrameType::DdeExecute, 1, execute}, answers) || !Await(gate + QLatin1Char('2')))
        return 7;
    constexpr quint32 kValues = 60u << 20;
    QByteArray call;
    automation::OutStream(&call).self() << quint64(1) << QStringLiteral("Echo") << quint8(3) << kValues;
    call.append(qsizetype(kValues), '\0'); // each an Empty value
    if (!Ask(socket, {automation::FrameType::Call, 2, call}, answers))
        return 8;
    // Connected until told, so that what waits of its posts is not dropped with its connection.
    return Await(gate + QLatin1Char('3')) ? 0 : 9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--flood"))
        return Flood(args[2], args[3], args[4]);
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
