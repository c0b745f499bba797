// The bodies of the call and member-path frames a peer sends: served on an object of this process through
// its own endpoint, every body answered with a Reply, an Error or a Reject. The input's first byte chooses
// the frame (odd: a member path), the rest follows the called object's id.
#include "fuzz/FuzzSupport.h"
#include "platform/automation/Object.h"
#include "platform/automation/Transport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>

#include <cstdlib>

namespace {

using namespace automation;

// A harmless object: members that answer values, an object and their arguments.
class Target : public DispatchObject {
public:
    Target()
    {
        Property(QStringLiteral("Name"), [] { return Variant(QStringLiteral("target")); });
        Method(QStringLiteral("Child"), 0, [](Args&) { return Variant(ObjectPtr(std::make_shared<Target>())); });
        Method(QStringLiteral("Echo"), 1, [](Args& a) { return a[0].deref(); });
        Method(QStringLiteral("Twice"), 1, [](Args& a) {
            a[0].assign(Variant(a[0].deref().toDouble() * 2));
            return Variant();
        });
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    fuzz::EnsureApplication();
    Transport& t = Transport::Instance();
    static const quint64 object = t.Pin(std::make_shared<Target>());
    QByteArray body;
    OutStream(&body).self() << object;
    body += fuzz::Bytes(data + 1, size - 1);
    const FrameType type = (data[0] & 1) ? FrameType::CallPath : FrameType::Call;

    QLocalSocket client;
    client.connectToServer(Transport::EndpointPath(t.Endpoint()));
    if (!client.waitForConnected(5000))
        return 0;
    QElapsedTimer clock;
    clock.start();
    client.write(EncodeFrame({type, 1, body}));
    QByteArray in;
    Frame answer;
    bool answered = false;
    while (!answered && client.state() == QLocalSocket::ConnectedState && clock.elapsed() < 5000) {
        client.flush();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        client.waitForReadyRead(0);
        in += client.readAll();
        try {
            answered = TakeFrame(in, answer);
        } catch (const Error&) {
            std::abort(); // the transport's own answer is always a whole, well-formed frame
        }
    }
    if (answered && answer.type != FrameType::Reply && answer.type != FrameType::Error && answer.type != FrameType::Reject)
        std::abort();
    client.disconnectFromServer();
    QCoreApplication::processEvents();
    return 0;
}
