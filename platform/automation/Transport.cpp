#include "platform/automation/Transport.h"

#include "platform/os/DebugLog.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/MessageFilter.h"
#include "platform/automation/RuntimeFolder.h"
#include "platform/os/Clock.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <map>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace automation {

namespace {

constexpr quint32 kMaxFrame = 64u << 20;      // calls and replies, which may carry bitmaps
constexpr quint32 kMaxSmallFrame = 1u << 20;  // every other frame
constexpr qsizetype kMaxBuffered = 128 << 20; // unfinished frames of all peers together
constexpr int kMaxConnectionsPerPeer = 16;
constexpr int kMaxConnections = 128;
constexpr int kHeader = 1 + 8; // type and id after the length
constexpr int kMaxNesting = 32;
// What may wait for a blocked call's end (DDE executes, posted window messages): beyond it a frame is
// refused.
constexpr size_t kMaxDeferredFrames = 256;
constexpr qsizetype kMaxDeferredBytes = 16 << 20;
// The values one frame may decode to, each taking 32 bytes of memory: as many as the largest frame's
// bytes would make (2 M, 64 MB). Unbounded, a frame of one-byte values (Empty) would cost 32 times its
// size, 2 GB for the largest; the points, lists and objects that calls carry come to far fewer.
constexpr qint64 kMaxDecodedValues = 2 << 20;
constexpr int kConnectTimeoutMs = 5000;
// How long a reply wait reads its only connection before it looks for new ones.
constexpr int kAloneReadMs = 10;

Error Malformed()
{
    return Error(E_INVALIDARG, QStringLiteral("Malformed frame from a peer process"));
}

Error TooManyValues()
{
    return Error(E_OUTOFMEMORY, QStringLiteral("A frame from a peer process holds more values than are decoded"));
}

Error Disconnected()
{
    return Error(RPC_E_DISCONNECTED, QStringLiteral("The object invoked has disconnected from its clients"));
}

// sun_path holds 108 bytes; Qt's listen keeps room for a zero before and after the name (as an abstract
// name takes), which leaves 106 for a path.
constexpr qsizetype kMaxSocketPath = 106;

// How an endpoint's socket in the runtime folder is named at bind and connect: by its path while that fits
// a socket address, else through a descriptor of its folder held open ("/proc/self/fd/<fd>/<endpoint>",
// which Linux resolves as it looks the path up). No name leaves our own folder: a name of the abstract
// namespace, shared by all users, could be taken first by another. Holds the descriptor while it lives.
class EndpointAddress {
public:
    explicit EndpointAddress(const QString& endpoint) : name_(Transport::EndpointPath(endpoint))
    {
        if (QFile::encodeName(name_).size() <= kMaxSocketPath)
            return;
        const QByteArray folder = QFile::encodeName(name_.left(name_.size() - endpoint.size() - 1));
        folder_ = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder_ < 0)
            throw Error(E_FAIL, QStringLiteral("Cannot open the endpoints' folder %1: %2")
                                    .arg(QFile::decodeName(folder), QString::fromLocal8Bit(std::strerror(errno))));
        name_ = QStringLiteral("/proc/self/fd/%1/%2").arg(folder_).arg(endpoint);
        if (QFile::encodeName(name_).size() > kMaxSocketPath)
            throw Error(E_FAIL, QStringLiteral("The socket of endpoint %1 cannot be named within a socket address (%2 bytes, at most %3)")
                                    .arg(endpoint.left(80))
                                    .arg(QFile::encodeName(name_).size())
                                    .arg(kMaxSocketPath));
    }
    ~EndpointAddress()
    {
        if (folder_ >= 0)
            ::close(folder_);
    }
    EndpointAddress(const EndpointAddress&) = delete;
    EndpointAddress& operator=(const EndpointAddress&) = delete;

    const QString& name() const { return name_; }

private:
    QString name_;
    int folder_ = -1;
};

// Whether the process at the other end of a local socket runs under our uid; its pid goes to pid.
bool PeerIsUs(qintptr fd, uid_t* uid, pid_t* pid = nullptr)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    *uid = cred.uid;
    if (pid)
        *pid = cred.pid;
    return cred.uid == ::geteuid();
}

bool IsLargeFrameType(quint8 type)
{
    return type == quint8(FrameType::Call) || type == quint8(FrameType::CallPath) || type == quint8(FrameType::Reply);
}

} // namespace

// The header is written and read big-endian, as the bodies are.
static void EncodeHeader(const Frame& frame, uchar* b)
{
    qToBigEndian(quint32(kHeader + frame.body.size()), b);
    b[4] = quint8(frame.type);
    qToBigEndian(quint64(frame.id), b + 5);
}

QByteArray EncodeFrame(const Frame& frame)
{
    QByteArray bytes(4 + kHeader + frame.body.size(), Qt::Uninitialized);
    auto* b = reinterpret_cast<uchar*>(bytes.data());
    EncodeHeader(frame, b);
    std::memcpy(b + 4 + kHeader, frame.body.constData(), static_cast<size_t>(frame.body.size()));
    return bytes;
}

bool TakeFrame(QByteArray& buffer, Frame& frame)
{
    if (buffer.size() < 4)
        return false;
    const auto* b = reinterpret_cast<const uchar*>(buffer.constData());
    const quint32 length = qFromBigEndian<quint32>(b);
    if (length < kHeader || length > kMaxFrame)
        throw Malformed();
    // The type is checked as soon as it has arrived, so that a frame too large for its type is
    // refused before its body is buffered.
    if (buffer.size() < 5)
        return false;
    const quint8 type = b[4];
    if (type < quint8(FrameType::Hello) || type > quint8(FrameType::CallPath))
        throw Malformed();
    if (!IsLargeFrameType(type) && length > kMaxSmallFrame)
        throw Malformed();
    if (static_cast<quint64>(buffer.size()) < 4u + length)
        return false;
    frame.id = qFromBigEndian<quint64>(b + 5);
    frame.type = static_cast<FrameType>(type);
    frame.body = buffer.mid(4 + kHeader, length - kHeader);
    buffer.remove(0, 4 + length);
    return true;
}

// A socket notifier that runs its action from the event itself, without its signals.
class Notifier final : public QSocketNotifier {
public:
    Notifier(int fd, Type type, QObject* parent, std::function<void()> action)
        : QSocketNotifier(fd, type, parent), action_(std::move(action))
    {
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::SockAct && e->type() != QEvent::SockClose)
            return QSocketNotifier::event(e);
        action_();
        return true;
    }

private:
    std::function<void()> action_;
};

// The socket's descriptor is served here, not through Qt's socket: one read and one write a frame.
struct Connection {
    int fd = -1;
    QSocketNotifier* readable = nullptr;
    QSocketNotifier* writable = nullptr; // enabled while `out` holds bytes the socket has not taken
    pid_t peerPid = 0; // of accepted connections
    QByteArray in;
    QByteArray out;
    QByteArray releases; // Release frames of dropped proxies, sent ahead of the next frame
    QString peerEndpoint; // known at once for outgoing connections, from the peer's Hello for accepted ones
    bool alive = true;
    std::unordered_set<quint64> owed; // requests given up without an answer, until it comes
};
using ConnectionPtr = std::shared_ptr<Connection>;

// A proxy for an object of another process.
class RemoteObject final : public Object {
public:
    RemoteObject(ConnectionPtr connection, QString endpoint, quint64 id)
        : connection_(connection), endpoint_(std::move(endpoint)), id_(id)
    {
    }
    ~RemoteObject() override;
    Variant Invoke(const QString& member, InvokeKind kind, Args& args) override;
    Variant InvokePath(std::vector<PathStep>& steps);
    const QString& endpoint() const { return endpoint_; }
    quint64 id() const { return id_; }
    ConnectionPtr connection() const { return connection_.lock(); }

private:
    std::weak_ptr<Connection> connection_;
    QString endpoint_;
    quint64 id_;
};

struct Transport::Impl {
    struct Exported {
        ObjectPtr object;
        std::map<Connection*, int> counts; // references each peer holds
        int floating = 0;                  // references handed on to a third process
        int pins = 0;
    };

    QObject context;
    QThread* thread = nullptr;
    std::unique_ptr<EndpointAddress> address; // the server's, outliving it: its close removes the socket
    std::unique_ptr<QLocalServer> server;
    QString endpoint;
    std::vector<ConnectionPtr> connections;
    std::unordered_map<quint64, Exported> exports;
    std::unordered_map<Object*, quint64> exportIds;
    quint64 nextExportId = 1;
    quint64 nextRequestId = 1;
    // The requests whose answers are waited for (one for each call blocked on this thread) and the
    // answers that have come for them, not yet taken.
    std::vector<quint64> awaited;
    std::vector<Frame> replies;
    std::vector<Incoming> deferred;
    qsizetype deferredBytes = 0;
    int refusedDeferred = 0; // requests refused since the queue last ran
    qint64 valuesLeft = kMaxDecodedValues; // of the frame being decoded (DecodeBudget)
    std::map<FrameType, Handler> handlers;
    std::function<void()> allReleased;
    std::vector<std::function<void()>> atExit;
    // The lists of a wait, kept for the next one (a wait nested in a call it serves makes its own).
    std::vector<pollfd> pollScratch;
    std::vector<std::pair<ConnectionPtr, short>> readyScratch;
    int64_t lookedAtMs = 0; // when a wait last polled every connection and the endpoint
    int blockDepth = 0;
    int refused = 0;
    bool releaseFlushQueued = false;
    bool releasesPending = false; // some connection holds Release frames not sent yet

    void CheckThread() const
    {
        if (QThread::currentThread() != thread)
            throw Error(RPC_E_WRONG_THREAD, QStringLiteral("Automation calls are made on the UI thread only"));
    }

    // The values that one frame's decoding may still make (kMaxDecodedValues), from its start to its end.
    class DecodeBudget {
    public:
        explicit DecodeBudget(Impl& d) : d_(d), saved_(std::exchange(d.valuesLeft, kMaxDecodedValues)) {}
        ~DecodeBudget() { d_.valuesLeft = saved_; }
        DecodeBudget(const DecodeBudget&) = delete;
        DecodeBudget& operator=(const DecodeBudget&) = delete;

    private:
        Impl& d_;
        qint64 saved_;
    };

    // Throws, before they are made, when the frame's budget has not `count` values left.
    void EnsureValuesLeft(quint64 count) const
    {
        if (count > static_cast<quint64>(valuesLeft))
            throw TooManyValues();
    }

    // --- connections ---

    QString Listen()
    {
        if (server && server->isListening())
            return endpoint;
        const QString name = QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(
            QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        auto a = std::make_unique<EndpointAddress>(name);
        auto s = std::make_unique<QLocalServer>();
        s->setSocketOptions(QLocalServer::UserAccessOption);
        if (!s->listen(a->name()))
            throw Error(E_FAIL, QStringLiteral("Cannot listen at %1: %2").arg(Transport::EndpointPath(name), s->errorString()));
        QObject::connect(s.get(), &QLocalServer::newConnection, &context, [this] { AcceptPending(); });
        server.reset();
        address = std::move(a);
        server = std::move(s);
        endpoint = name;
        return endpoint;
    }

    void AcceptPending()
    {
        while (server && server->hasPendingConnections()) {
            QLocalSocket* socket = server->nextPendingConnection();
            uid_t uid = 0;
            pid_t pid = 0;
            if (!PeerIsUs(socket->socketDescriptor(), &uid, &pid)) {
                ++refused;
                DebugLog(QStringLiteral("automation: refused a connection from uid %1").arg(uid));
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // Bounded, so that a peer cannot take all descriptors (and with them the endpoint).
            const auto fromPeer = std::count_if(connections.begin(), connections.end(),
                                                [&](const ConnectionPtr& c) { return c->peerPid == pid; });
            if (fromPeer >= kMaxConnectionsPerPeer || int(connections.size()) >= kMaxConnections) {
                ++refused;
                DebugLog(QStringLiteral("automation: refused connection %1 of process %2").arg(fromPeer + 1).arg(pid));
                socket->abort();
                socket->deleteLater();
                continue;
            }
            if (const ConnectionPtr c = Adopt(socket, {}))
                c->peerPid = pid;
        }
        // A failed accept closes Qt's server: listen again under the same name.
        if (server && !server->isListening())
            ListenAgain();
    }

    void ListenAgain()
    {
        QLocalServer::removeServer(address->name());
        if (!server->listen(address->name()))
            DebugLog(QStringLiteral("automation: cannot listen as %1 again at %2: %3").arg(endpoint, address->name(), server->errorString()));
    }

    // Takes the connected socket's descriptor (and anything Qt has read already) over from Qt's
    // socket, which is deleted; no connection when the descriptor cannot be taken (no descriptors left).
    ConnectionPtr Adopt(QLocalSocket* socket, const QString& peerEndpoint)
    {
        const int fd = ::fcntl(static_cast<int>(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        const int failure = errno;
        const QByteArray early = socket->bytesAvailable() > 0 ? socket->readAll() : QByteArray();
        socket->abort();
        socket->deleteLater();
        if (fd < 0) {
            DebugLog(QStringLiteral("automation: cannot take over a connection: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(failure))));
            return {};
        }
        auto c = std::make_shared<Connection>();
        c->fd = fd;
        c->in = early;
        c->peerEndpoint = peerEndpoint;
        std::weak_ptr<Connection> weak = c;
        c->readable = new Notifier(fd, QSocketNotifier::Read, &context, [this, weak] {
            if (auto c = weak.lock())
                Feed(c);
        });
        c->writable = new Notifier(fd, QSocketNotifier::Write, &context, [weak] {
            if (auto c = weak.lock())
                FlushOut(c);
        });
        c->writable->setEnabled(false);
        if (!c->in.isEmpty())
            QMetaObject::invokeMethod(&context, [this, weak] {
                if (auto c = weak.lock())
                    Feed(c);
            }, Qt::QueuedConnection);
        connections.push_back(c);
        return c;
    }

    ConnectionPtr ConnectionTo(const QString& peer)
    {
        for (const ConnectionPtr& c : connections)
            if (c->alive && c->peerEndpoint == peer)
                return c;
        const EndpointAddress address(peer);
        const QString ours = Listen();
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(address.name());
        if (!socket->waitForConnected(kConnectTimeoutMs))
            throw Error(CO_E_SERVER_EXEC_FAILURE,
                        QStringLiteral("Cannot reach process %1: %2").arg(peer, socket->errorString()));
        uid_t uid = 0;
        if (!PeerIsUs(socket->socketDescriptor(), &uid)) {
            ++refused;
            socket->abort();
            throw Error(E_ACCESSDENIED, QStringLiteral("Process %1 runs under another user").arg(peer));
        }
        ConnectionPtr c = Adopt(socket.release(), peer);
        if (!c)
            throw Error(CO_E_SERVER_EXEC_FAILURE, QStringLiteral("Cannot reach process %1: no descriptor left").arg(peer));
        QByteArray body;
        OutStream(&body).self() << ours << qint64(QCoreApplication::applicationPid());
        Send(c, Frame{FrameType::Hello, 0, body});
        return c;
    }

    void Send(const ConnectionPtr& c, const Frame& frame)
    {
        if (!c->alive)
            throw Disconnected();
        uchar header[4 + kHeader];
        EncodeHeader(frame, header);
        const QByteArray releases = std::exchange(c->releases, QByteArray());
        Write(c, {{releases.constData(), releases.size()},
                  {reinterpret_cast<const char*>(header), qsizetype(sizeof header)},
                  {frame.body.constData(), frame.body.size()}});
    }

    struct Piece {
        const char* data;
        qsizetype size;
    };
    using Pieces = std::initializer_list<Piece>;

    // One write of the pieces while no bytes wait before them; what the socket does not take now waits
    // in `out` and goes in order as the socket takes more.
    static void Write(const ConnectionPtr& c, Pieces pieces)
    {
        qsizetype done = c->out.isEmpty() ? SendSome(c->fd, pieces) : 0;
        for (const Piece& piece : pieces) {
            const qsizetype sent = std::min(done, piece.size);
            done -= sent;
            if (sent < piece.size)
                c->out.append(piece.data + sent, piece.size - sent);
        }
        if (!c->out.isEmpty())
            c->writable->setEnabled(true);
    }

    static void FlushOut(const ConnectionPtr& c)
    {
        if (!c->alive)
            return;
        c->out.remove(0, SendSome(c->fd, {{c->out.constData(), c->out.size()}}));
        c->writable->setEnabled(!c->out.isEmpty());
    }

    // The bytes of the pieces that the socket takes now, in one system call while it takes them all. A
    // socket that fails has lost its peer: what it did not take is dropped with it, which its reading
    // side tells.
    static qsizetype SendSome(int fd, Pieces pieces)
    {
        constexpr size_t kMaxPieces = 3;
        Q_ASSERT(pieces.size() <= kMaxPieces);
        qsizetype size = 0;
        for (const Piece& piece : pieces)
            size += piece.size;
        qsizetype done = 0;
        while (done < size) {
            iovec iov[kMaxPieces];
            msghdr message{};
            message.msg_iov = iov;
            qsizetype skip = done;
            for (const Piece& piece : pieces) {
                if (skip >= piece.size) {
                    skip -= piece.size;
                    continue;
                }
                iov[message.msg_iovlen++] = {const_cast<char*>(piece.data) + skip, static_cast<size_t>(piece.size - skip)};
                skip = 0;
            }
            const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                done += n;
            else if (n < 0 && errno == EINTR)
                continue;
            else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            else
                return size;
        }
        return done;
    }

    // A dropped proxy's release travels with the next frame to its owner, or from the event loop or
    // the next wait, whichever comes first.
    void QueueRelease(const ConnectionPtr& c, quint64 id)
    {
        QByteArray body;
        OutStream(&body).self() << id;
        c->releases += EncodeFrame(Frame{FrameType::Release, 0, body});
        releasesPending = true;
        if (!releaseFlushQueued) {
            releaseFlushQueued = true;
            QMetaObject::invokeMethod(&context, [this] { FlushReleases(); }, Qt::QueuedConnection);
        }
    }

    void FlushReleases()
    {
        releaseFlushQueued = false;
        if (!std::exchange(releasesPending, false))
            return;
        for (const ConnectionPtr& c : std::vector<ConnectionPtr>(connections))
            if (c->alive && !c->releases.isEmpty()) {
                const QByteArray releases = std::exchange(c->releases, QByteArray());
                Write(c, {{releases.constData(), releases.size()}});
            }
    }

    // Forgets a connection and the references its peer held. From a socket's own signal the socket can
    // only be deleted later; Reset deletes it at once, since it may run after the event loop has ended.
    void Drop(const ConnectionPtr& c, bool deleteNow = false)
    {
        if (!c->alive)
            return;
        c->alive = false;
        for (QSocketNotifier* notifier : {c->readable, c->writable}) {
            notifier->setEnabled(false);
            if (deleteNow)
                delete notifier;
            else
                notifier->deleteLater();
        }
        c->readable = c->writable = nullptr;
        ::close(c->fd);
        c->fd = -1;
        c->in = QByteArray();
        c->out = QByteArray();
        connections.erase(std::remove(connections.begin(), connections.end(), c), connections.end());
        const auto kept = std::remove_if(deferred.begin(), deferred.end(), [&](const Incoming& i) { return i.connection == c; });
        for (auto it = kept; it != deferred.end(); ++it)
            deferredBytes -= it->frame.body.size();
        deferred.erase(kept, deferred.end());
        bool dropped = false;
        for (auto it = exports.begin(); it != exports.end();) {
            dropped |= it->second.counts.erase(c.get()) > 0;
            it = EraseIfUnused(it);
        }
        if (dropped)
            CheckAllReleased();
    }

    // --- frames ---

    // Appends what has arrived until the socket has no more (or more than all peers may buffer); with
    // `wait` it first waits up to kAloneReadMs for bytes to read. That wait is a poll for input alone: a
    // read blocked on the socket would be woken as well when the peer takes the request, which frees room
    // to write on the same socket, and would go back to sleep. False when the peer has closed the socket.
    static bool Receive(const ConnectionPtr& c, bool wait)
    {
        constexpr qsizetype kChunk = 64 << 10;
        char chunk[kChunk];
        int flags = MSG_DONTWAIT;
        if (wait) {
            pollfd readable{c->fd, POLLIN, 0};
            while (::poll(&readable, 1, kAloneReadMs) < 0 && errno == EINTR) {
            }
        }
        while (c->fd >= 0) {
            const ssize_t n = ::recv(c->fd, chunk, kChunk, flags);
            flags = MSG_DONTWAIT;
            if (n > 0)
                c->in.append(chunk, n);
            if (n == kChunk && c->in.size() <= kMaxBuffered)
                continue;
            if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
                return true;
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        return true;
    }

    // Serves what has arrived on the connection; with `wait`, what arrives within the socket's receive
    // timeout.
    void Feed(const ConnectionPtr& c, bool wait = false)
    {
        if (!c->alive)
            return;
        const bool open = Receive(c, wait);
        qsizetype buffered = 0;
        for (const ConnectionPtr& other : connections)
            buffered += other->in.size();
        if (buffered > kMaxBuffered) {
            DebugLog(QStringLiteral("automation: %1 holds too much unfinished input; connection closed").arg(c->peerEndpoint));
            Drop(c);
            return;
        }
        Frame frame;
        try {
            while (c->alive && TakeFrame(c->in, frame)) {
                const bool awaitedAnswer = IsAnswer(frame.type) && Awaited(frame.id);
                Dispatch(c, frame);
                // The waiting caller reads the answer's values before a later frame is served: a release
                // behind it may drop an object that the answer hands back to this process.
                if (awaitedAnswer) {
                    if (HoldsFrame(c->in))
                        QMetaObject::invokeMethod(&context, [this, weak = std::weak_ptr<Connection>(c)] {
                            if (const ConnectionPtr c = weak.lock())
                                Feed(c);
                        }, Qt::QueuedConnection);
                    break;
                }
            }
        } catch (const Error&) {
            DebugLog(QStringLiteral("automation: malformed frame from %1; connection closed").arg(c->peerEndpoint));
            Drop(c);
        }
        if (!open)
            Drop(c);
    }

    bool Awaited(quint64 id) const { return std::find(awaited.begin(), awaited.end(), id) != awaited.end(); }

    std::vector<Frame>::iterator ReplyTo(quint64 id)
    {
        return std::find_if(replies.begin(), replies.end(), [id](const Frame& f) { return f.id == id; });
    }

    static bool IsAnswer(FrameType type)
    {
        return type == FrameType::Reply || type == FrameType::Error || type == FrameType::Reject;
    }

    // Whether the buffer begins with a whole frame (or with bytes that cannot begin one).
    static bool HoldsFrame(const QByteArray& buffer)
    {
        if (buffer.size() < 4)
            return false;
        const auto* b = reinterpret_cast<const uchar*>(buffer.constData());
        const quint32 length = quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
        return length < kHeader || length > kMaxFrame || static_cast<quint64>(buffer.size()) >= 4u + length;
    }

    void Dispatch(const ConnectionPtr& c, const Frame& frame)
    {
        switch (frame.type) {
        case FrameType::Hello: {
            InStream s(frame.body);
            QString peer;
            qint64 pid = 0;
            s >> peer >> pid;
            c->peerEndpoint = peer;
            break;
        }
        case FrameType::Call:
        case FrameType::CallPath:
            ServeCall(c, frame);
            break;
        case FrameType::Reply:
        case FrameType::Error:
        case FrameType::Reject:
            // An answer that nobody waits for is dropped at once.
            c->owed.erase(frame.id);
            if (Awaited(frame.id)) {
                if (const auto it = ReplyTo(frame.id); it != replies.end())
                    *it = frame;
                else
                    replies.push_back(frame);
            }
            break;
        case FrameType::AddRef:
            ServeAddRef(c, frame);
            break;
        case FrameType::Release: {
            InStream s(frame.body);
            quint64 id = 0;
            s >> id;
            ReleaseFrom(c.get(), id);
            break;
        }
        default:
            // Like posted window messages, DDE executes and posted window messages wait while this thread is
            // blocked in a call; a DDE connect or a sent window message is answered at once.
            if (blockDepth > 0 && (frame.type == FrameType::DdeExecute ||
                                   (frame.type == FrameType::WindowMessage && frame.id == 0)))
                Defer(Incoming{c, frame});
            else
                RunHandler(Incoming{c, frame});
            break;
        }
    }

    // Keeps a request for the blocked call's end, within the bound of what may wait; a request beyond
    // it is refused (answered E_OUTOFMEMORY when it waits for an answer).
    void Defer(Incoming request)
    {
        const qsizetype size = request.frame.body.size();
        if (deferred.size() >= kMaxDeferredFrames || deferredBytes + size > kMaxDeferredBytes) {
            // Logged once a run of refusals, which a flooding peer would otherwise turn into a flood of lines.
            if (refusedDeferred++ == 0)
                DebugLog(QStringLiteral("automation: request from %1 refused, and those after it until the queue "
                                        "empties: %2 requests of %3 bytes wait for a call to end")
                             .arg(request.connection->peerEndpoint)
                             .arg(deferred.size())
                             .arg(deferredBytes));
            if (request.frame.id != 0 && request.connection->alive)
                Send(request.connection, Frame{FrameType::Error, request.frame.id,
                                               ErrorBody(E_OUTOFMEMORY, QStringLiteral("Too many requests wait in this process"), {})});
            return;
        }
        deferredBytes += size;
        deferred.push_back(std::move(request));
    }

    void RunHandler(const Incoming& request)
    {
        const auto it = handlers.find(request.frame.type);
        if (it != handlers.end()) {
            try {
                it->second(request);
            } catch (const std::exception& e) {
                DebugLog(QStringLiteral("automation: request from %1 failed: %2")
                             .arg(request.connection->peerEndpoint, QString::fromStdString(e.what())));
                if (request.frame.id != 0 && request.connection->alive)
                    Send(request.connection, Frame{FrameType::Error, request.frame.id,
                                                   ErrorBody(E_UNEXPECTED, QString::fromStdString(e.what()), {})});
            }
        } else if (request.frame.id != 0 && request.connection->alive) {
            Send(request.connection, Frame{FrameType::Error, request.frame.id,
                                           ErrorBody(E_NOTIMPL, QStringLiteral("Not served here"), {})});
        }
    }

    void RunDeferred()
    {
        if (refusedDeferred > 0) {
            DebugLog(QStringLiteral("automation: %1 requests were refused while a call waited").arg(refusedDeferred));
            refusedDeferred = 0;
        }
        while (blockDepth == 0 && !deferred.empty()) {
            Incoming next = std::move(deferred.front());
            deferred.erase(deferred.begin());
            deferredBytes -= next.frame.body.size();
            if (next.connection->alive)
                RunHandler(next);
        }
    }

    static QByteArray ErrorBody(HResult hr, const QString& text, const QString& source)
    {
        QByteArray body;
        OutStream(&body).self() << qint32(hr) << text << source;
        return body;
    }

    // A Call frame carries the object's id and one member with its kind and arguments; a CallPath frame the
    // id, the number of steps and each step so, followed by the object named for it (or Empty) and the
    // arguments that earlier steps' results fill. The steps run in turn (see RunPathSteps); the answer is the
    // last one's result with its by-reference values, or the first failure (of a path with the step's
    // index). A step after the first that is rejected is answered with its index, the object it was called
    // on and the earlier results that it and the steps after it take.
    void ServeCall(const ConnectionPtr& c, const Frame& frame)
    {
        auto answer = [&](FrameType type, const QByteArray& body) {
            if (c->alive)
                Send(c, Frame{type, frame.id, body});
        };
        if (const auto filter = CurrentMessageFilter()) {
            const uint32_t verdict = filter->HandleInComingCall(blockDepth > 0 ? CALLTYPE_NESTED : CALLTYPE_TOPLEVEL,
                                                                os::CurrentClock().TickMs());
            if (verdict != SERVERCALL_ISHANDLED) {
                QByteArray body;
                OutStream(&body).self() << quint32(verdict);
                answer(FrameType::Reject, body);
                return;
            }
        }
        size_t step = 0, count = 0;
        ObjectPtr target;
        std::vector<PathStep> steps;
        std::vector<Variant> results;
        // A path's error names its step after the error's fields.
        auto fail = [&](HResult hr, const QString& text, const QString& source) {
            QByteArray body = ErrorBody(hr, text, source);
            if (frame.type == FrameType::CallPath) {
                QByteArray tail;
                OutStream(&tail).self() << quint32(step);
                body += tail;
            }
            answer(FrameType::Error, body);
        };
        try {
            InStream s(frame.body);
            quint64 id = 0;
            s >> id;
            const DecodeBudget budget(*this);
            steps = ReadSteps(s, c, frame.type == FrameType::CallPath);
            count = steps.size();
            const auto it = exports.find(id);
            if (it == exports.end())
                throw Error(RPC_E_INVALID_OBJECT, QStringLiteral("The object is not known in this process"));
            const Variant result = RunPathSteps(it->second.object, steps, results, step, target,
                                                [](const ObjectPtr& on, PathStep& next) { return on->Invoke(next.member, next.kind, next.args); });
            answer(FrameType::Reply, ResultBody(result, steps.back().args, c));
        } catch (const CallRejected& rejected) {
            QByteArray body;
            OutStream out(&body);
            out << quint32(rejected.rejectType());
            if (step > 0 && step < count) {
                out << quint32(step);
                WriteObject(out, target, c);
                // The earlier results that the rejected step and those after it take go back with it.
                std::vector<quint32> taken;
                for (size_t i = step; i < steps.size(); ++i)
                    for (const auto& [argument, earlier] : steps[i].earlier)
                        if (earlier < step && std::find(taken.begin(), taken.end(), earlier) == taken.end())
                            taken.push_back(earlier);
                out << quint32(taken.size());
                for (const quint32 earlier : taken) {
                    out << earlier;
                    WriteVariant(out, results[earlier], c, 0);
                }
            }
            answer(FrameType::Reject, body);
        } catch (const Error& e) {
            fail(e.hr(), e.text(), e.source());
        } catch (const VariantError& e) {
            fail(DISP_E_TYPEMISMATCH, QString::fromStdString(e.what()), {});
        } catch (const std::exception& e) {
            fail(E_UNEXPECTED, QString::fromStdString(e.what()), {});
        }
    }

    // The one step of a Call frame, or the counted steps of a CallPath frame (at most kMaxPathSteps).
    std::vector<PathStep> ReadSteps(InStream& s, const ConnectionPtr& c, bool path)
    {
        quint32 count = 1;
        if (path)
            s >> count;
        if (count == 0 || count > kMaxPathSteps)
            throw Malformed();
        std::vector<PathStep> steps(count);
        for (PathStep& step : steps) {
            quint8 kind = 0;
            s >> step.member >> kind;
            step.args = ReadArgs(s, c);
            if (path)
                ReadStepSources(s, c, step, size_t(&step - steps.data()));
            if (!s.ok() || kind < quint8(InvokeKind::Get) || kind > quint8(InvokeKind::Call))
                throw Malformed();
            step.kind = static_cast<InvokeKind>(kind);
        }
        return steps;
    }

    // A path step's object, when one is named for it, and the arguments that earlier steps' results fill:
    // those of steps before it, for arguments it has.
    void ReadStepSources(InStream& s, const ConnectionPtr& c, PathStep& step, size_t index)
    {
        step.on = ReadVariant(s, c, 0);
        quint32 count = 0;
        s >> count;
        if (count > step.args.size())
            throw Malformed();
        for (quint32 i = 0; i < count; ++i) {
            quint32 argument = 0, earlier = 0;
            s >> argument >> earlier;
            if (argument >= step.args.size() || earlier >= index)
                throw Malformed();
            step.earlier.emplace_back(argument, earlier);
        }
    }

    void WritePathStep(OutStream& s, const PathStep& step, const ConnectionPtr& c)
    {
        WriteStep(s, step.member, step.kind, step.args, c);
        WriteVariant(s, step.on, c, 0);
        s << quint32(step.earlier.size());
        for (const auto& [argument, earlier] : step.earlier)
            s << argument << earlier;
    }

    void WriteStep(OutStream& s, const QString& member, InvokeKind kind, const Args& args, const ConnectionPtr& c)
    {
        s << member << quint8(kind) << quint32(args.size());
        for (const Variant& a : args)
            WriteVariant(s, a, c, 0);
    }

    // A Reply's body: the result, then the number of by-reference arguments and each one's index and value.
    QByteArray ResultBody(const Variant& result, const Args& args, const ConnectionPtr& c)
    {
        QByteArray body;
        OutStream out(&body);
        WriteVariant(out, result, c, 0);
        quint32 byRef = 0;
        for (const Variant& a : args)
            byRef += a.isByRef();
        out << byRef;
        for (quint32 i = 0; i < args.size(); ++i)
            if (args[i].isByRef()) {
                out << i;
                WriteVariant(out, args[i].deref(), c, 0);
            }
        return body;
    }

    void ServeAddRef(const ConnectionPtr& c, const Frame& frame)
    {
        InStream s(frame.body);
        quint64 id = 0;
        bool transfer = false;
        s >> id >> transfer;
        const auto it = exports.find(id);
        if (it == exports.end()) {
            Send(c, Frame{FrameType::Error, frame.id,
                          ErrorBody(RPC_E_INVALID_OBJECT, QStringLiteral("The object is not known in this process"), {})});
            return;
        }
        if (transfer)
            ++it->second.floating;
        else
            ++it->second.counts[c.get()];
        Send(c, Frame{FrameType::Reply, frame.id, {}});
    }

    // --- exported objects ---

    quint64 IdOf(const ObjectPtr& object)
    {
        const auto known = exportIds.find(object.get());
        if (known != exportIds.end())
            return known->second;
        const quint64 id = nextExportId++;
        exports[id].object = object;
        exportIds[object.get()] = id;
        return id;
    }

    std::unordered_map<quint64, Exported>::iterator EraseIfUnused(std::unordered_map<quint64, Exported>::iterator it)
    {
        const Exported& e = it->second;
        if (!e.counts.empty() || e.floating > 0 || e.pins > 0)
            return std::next(it);
        exportIds.erase(e.object.get());
        return exports.erase(it);
    }

    void ReleaseFrom(Connection* c, quint64 id)
    {
        const auto it = exports.find(id);
        if (it == exports.end())
            return;
        auto count = it->second.counts.find(c);
        if (count != it->second.counts.end()) {
            if (--count->second == 0)
                it->second.counts.erase(count);
        } else if (it->second.floating > 0) {
            --it->second.floating;
        }
        EraseIfUnused(it);
        CheckAllReleased();
    }

    void CheckAllReleased()
    {
        if (!allReleased)
            return;
        for (const auto& [id, e] : exports)
            if (!e.counts.empty() || e.floating > 0)
                return;
        QTimer::singleShot(0, &context, [this] {
            if (allReleased)
                allReleased();
        });
    }

    // --- values ---

    void WriteObject(OutStream& s, const ObjectPtr& object, const ConnectionPtr& c)
    {
        if (!object) {
            s << quint8(0);
            return;
        }
        if (auto* remote = dynamic_cast<RemoteObject*>(object.get())) {
            const ConnectionPtr owner = remote->connection();
            if (!owner)
                throw Disconnected();
            // Handed back to its owner on the connection the proxy came by (tag 3): this proxy's release
            // can only follow the value there, so the owner needs no reference of its own for it.
            if (owner == c) {
                s << quint8(3) << remote->endpoint() << remote->id();
                return;
            }
            // Handed on to a third process: the owner keeps a reference for it until it releases.
            // Handed back to its owner on another connection (tag 2): the owner keeps one until it reads
            // the value, since this proxy's release may reach it on the other connection first.
            QByteArray body;
            OutStream(&body).self() << remote->id() << true;
            Answer(Request(owner, FrameType::AddRef, body));
            s << quint8(remote->endpoint() != c->peerEndpoint ? 1 : 2) << remote->endpoint() << remote->id();
            return;
        }
        const QString ours = Listen();
        const quint64 id = IdOf(object);
        ++exports[id].counts[c.get()];
        s << quint8(1) << ours << id;
    }

    ObjectPtr ReadObject(InStream& s, const ConnectionPtr& c)
    {
        quint8 tag = 0;
        s >> tag;
        if (tag == 0)
            return {};
        QString owner;
        quint64 id = 0;
        s >> owner >> id;
        // Every object is written with its owner's endpoint; one of none would be taken for an object of a
        // peer that has not said who it is, and called back there.
        if (!s.ok() || tag < 1 || tag > 3 || owner.isEmpty())
            throw Malformed();
        if (!endpoint.isEmpty() && owner == endpoint) {
            const auto it = exports.find(id);
            if (it == exports.end())
                return ObjectPtr();
            ObjectPtr object = it->second.object;
            if (tag == 2 && it->second.floating > 0) {
                --it->second.floating; // the reference kept for this value
                EraseIfUnused(it);
            }
            return object;
        }
        if (tag != 1)
            throw Malformed();
        const ConnectionPtr via = owner == c->peerEndpoint ? c : ConnectionTo(owner);
        return std::make_shared<RemoteObject>(via, owner, id);
    }

    void WriteVariant(OutStream& s, const Variant& value, const ConnectionPtr& c, int depth)
    {
        if (depth > kMaxNesting)
            throw Error(E_INVALIDARG, QStringLiteral("Value nested too deeply"));
        const Variant::Type type = value.type();
        s << quint8(type);
        switch (type) {
        case Variant::Type::Empty:
        case Variant::Type::Null:
            break;
        case Variant::Type::Bool:
            s << value.toBool();
            break;
        case Variant::Type::Int32:
            s << qint32(value.toInt32());
            break;
        case Variant::Type::Int64:
            s << qint64(value.toInt64());
            break;
        case Variant::Type::Double:
        case Variant::Type::Date:
            s << value.toDouble();
            break;
        case Variant::Type::String:
            s << value.toString();
            break;
        case Variant::Type::Array: {
            const VariantArray& a = value.toArray();
            s << quint32(a.bounds().size());
            for (const auto& b : a.bounds())
                s << qint32(b.lower) << qint32(b.count);
            for (const Variant& item : a.items())
                WriteVariant(s, item, c, depth + 1);
            break;
        }
        case Variant::Type::Object:
            WriteObject(s, value.toObject(), c);
            break;
        case Variant::Type::ByRef:
            WriteVariant(s, value.deref(), c, depth + 1);
            break;
        }
    }

    Variant ReadVariant(InStream& s, const ConnectionPtr& c, int depth)
    {
        if (depth > kMaxNesting)
            throw Malformed();
        quint8 tag = 0;
        s >> tag;
        if (!s.ok())
            throw Malformed();
        EnsureValuesLeft(1);
        --valuesLeft;
        switch (static_cast<Variant::Type>(tag)) {
        case Variant::Type::Empty:
            return {};
        case Variant::Type::Null:
            return Variant::Null();
        case Variant::Type::Bool: {
            bool v = false;
            s >> v;
            return v;
        }
        case Variant::Type::Int32: {
            qint32 v = 0;
            s >> v;
            return int32_t(v);
        }
        case Variant::Type::Int64: {
            qint64 v = 0;
            s >> v;
            return int64_t(v);
        }
        case Variant::Type::Double: {
            double v = 0;
            s >> v;
            return v;
        }
        case Variant::Type::Date: {
            double v = 0;
            s >> v;
            return Variant::Date{v};
        }
        case Variant::Type::String: {
            QString v;
            s >> v;
            return v;
        }
        case Variant::Type::Array: {
            quint32 dims = 0;
            s >> dims;
            if (dims > 64)
                throw Malformed();
            std::vector<VariantArray::Bound> bounds(dims);
            quint64 total = dims ? 1 : 0;
            for (auto& b : bounds) {
                qint32 lower = 0, count = 0;
                s >> lower >> count;
                if (count < 0 || !s.ok())
                    throw Malformed();
                b = {lower, count};
                total *= static_cast<quint64>(count);
                if (total > static_cast<quint64>(s.remaining())) // every element takes a byte
                    throw Malformed();
            }
            EnsureValuesLeft(total); // the elements are made before they are read
            VariantArray a(std::move(bounds));
            for (Variant& item : a.items())
                item = ReadVariant(s, c, depth + 1);
            return a;
        }
        case Variant::Type::Object:
            return ReadObject(s, c);
        case Variant::Type::ByRef:
            return Variant::Ref(ReadVariant(s, c, depth + 1));
        }
        throw Malformed();
    }

    Args ReadArgs(InStream& s, const ConnectionPtr& c)
    {
        quint32 n = 0;
        s >> n;
        if (n > static_cast<quint64>(s.remaining()))
            throw Malformed();
        EnsureValuesLeft(n);
        Args args;
        args.reserve(n);
        for (quint32 i = 0; i < n; ++i)
            args.push_back(ReadVariant(s, c, 0));
        return args;
    }

    // --- waiting ---

    // Serves what has arrived; waits up to timeoutMs for more when nothing had. Serving may drop any
    // connection, so each use checks that it is still alive.
    void PumpOnce(int timeoutMs)
    {
        FlushReleases();
        if (std::any_of(connections.begin(), connections.end(), [](const ConnectionPtr& c) { return HoldsFrame(c->in); })) {
            const std::vector<ConnectionPtr> snapshot = connections;
            for (const ConnectionPtr& c : snapshot)
                if (c->alive && HoldsFrame(c->in))
                    Feed(c);
            return;
        }
        std::vector<pollfd> fds = std::exchange(pollScratch, {});
        fds.clear();
        const bool listening = server && server->isListening();
        if (listening)
            fds.push_back({static_cast<int>(server->socketDescriptor()), POLLIN, 0});
        for (const ConnectionPtr& c : connections)
            fds.push_back({c->fd, static_cast<short>(POLLIN | (c->out.isEmpty() ? 0 : POLLOUT)), 0});
        if (fds.empty()) {
            pollScratch = std::move(fds);
            if (timeoutMs > 0)
                ::usleep(static_cast<useconds_t>(timeoutMs) * 1000);
            return;
        }
        const int events = ::poll(fds.data(), fds.size(), timeoutMs);
        // What is ready is noted before anything is served, since serving changes the connections.
        std::vector<std::pair<ConnectionPtr, short>> ready = std::exchange(readyScratch, {});
        ready.clear();
        const bool accept = events > 0 && listening && (fds[0].revents & POLLIN);
        for (size_t i = listening ? 1 : 0; events > 0 && i < fds.size(); ++i)
            if (fds[i].revents != 0)
                ready.emplace_back(connections[i - (listening ? 1 : 0)], fds[i].revents);
        pollScratch = std::move(fds);
        if (accept && server) {
            server->waitForNewConnection(0);
            AcceptPending();
        }
        for (const auto& [c, revents] : ready) {
            if ((revents & POLLOUT) && c->alive)
                FlushOut(c);
            if ((revents & (POLLIN | POLLHUP | POLLERR)) && c->alive)
                Feed(c);
        }
        ready.clear();
        readyScratch = std::move(ready);
    }

    static int64_t SteadyMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    bool Alone(const ConnectionPtr& c) const
    {
        return connections.size() == 1 && connections.front() == c && c->out.isEmpty() &&
               !HoldsFrame(c->in) && !releasesPending;
    }

    // Marks the thread as blocked in a call for the guard's lifetime; frames other than calls wait meanwhile
    // and run from the event loop once the outermost block has ended.
    struct Blocked {
        Impl* d;
        explicit Blocked(Impl* impl) : d(impl) { ++d->blockDepth; }
        ~Blocked()
        {
            if (--d->blockDepth == 0 && !d->deferred.empty())
                QTimer::singleShot(0, &d->context, [d = d] { d->RunDeferred(); });
        }
    };

    // Waits for the answer, asking the thread's message filter whether to go on once it is overdue; a
    // call given up leaves its answer owed.
    void AwaitReply(const ConnectionPtr& c, quint64 id)
    {
        const auto answered = [&] { return ReplyTo(id) != replies.end() || !c->alive; };
        os::Clock& clock = os::CurrentClock();
        const int64_t start = clock.TickMs();
        int64_t askAt = 0;
        std::shared_ptr<MessageFilter> asked;
        struct AskEnd {
            std::shared_ptr<MessageFilter>& filter;
            ~AskEnd()
            {
                if (filter)
                    filter->RetriesEnded();
            }
        } askEnd{asked};
        Blocked blocked(this);
        while (!answered()) {
            // The only connection, with nothing to write or serve, is waited on for its input alone; the
            // endpoint is still looked at for new connections every kAloneReadMs.
            if (Alone(c) && SteadyMs() - lookedAtMs < kAloneReadMs) {
                Feed(c, true);
            } else {
                PumpOnce(100);
                lookedAtMs = SteadyMs();
            }
            const int64_t waited = clock.TickMs() - start;
            if (answered() || waited < askAt)
                continue;
            const std::shared_ptr<MessageFilter> filter = CurrentMessageFilter();
            const int64_t more = filter ? filter->ReplyOverdue(waited) : WaitWithinReplyLimit(waited);
            if (filter)
                asked = filter;
            if (more < 0) {
                c->owed.insert(id);
                DebugLog(QStringLiteral("automation: no answer from %1 for %2 ms, the call is given up").arg(c->peerEndpoint).arg(waited));
                throw Error(RPC_E_TIMEOUT, QStringLiteral("Process %1 gave no answer").arg(c->peerEndpoint));
            }
            askAt = waited + more;
        }
    }

    Frame Request(const ConnectionPtr& c, FrameType type, const QByteArray& body)
    {
        CheckThread();
        const quint64 id = nextRequestId++;
        awaited.push_back(id);
        struct Forget {
            Impl* d;
            quint64 id;
            ~Forget() { d->awaited.erase(std::find(d->awaited.begin(), d->awaited.end(), id)); }
        } forget{this, id};
        // The peer serves its frames in turn: while it owes an answer it answers nothing after it.
        if (!c->owed.empty())
            throw Error(RPC_E_TIMEOUT, QStringLiteral("Process %1 has not answered an earlier call").arg(c->peerEndpoint));
        Send(c, Frame{type, id, body});
        AwaitReply(c, id);
        const auto it = ReplyTo(id);
        if (it == replies.end())
            throw Disconnected();
        Frame reply = std::move(*it);
        replies.erase(it);
        return reply;
    }

    // Throws the Error that an Error frame carries (a PathError when it names a step); answers other frames
    // unchanged.
    static const Frame& Answer(const Frame& reply)
    {
        if (reply.type == FrameType::Error) {
            InStream s(reply.body);
            qint32 hr = 0;
            QString text, source;
            s >> hr >> text >> source;
            if (s.atEnd())
                throw Error(hr, text, source);
            quint32 step = 0;
            s >> step;
            throw PathError(Error(hr, text, source), step);
        }
        return reply;
    }

    Variant CallRemote(const ConnectionPtr& c, quint64 id, const QString& member, InvokeKind kind, Args& args)
    {
        CheckThread();
        QByteArray body;
        OutStream s(&body);
        s << id;
        WriteStep(s, member, kind, args, c);
        return Answered(Request(c, FrameType::Call, body), c, args, 0);
    }

    Variant CallRemotePath(const ConnectionPtr& c, quint64 id, std::vector<PathStep>& steps)
    {
        CheckThread();
        QByteArray body;
        OutStream s(&body);
        s << id << quint32(steps.size());
        for (const PathStep& step : steps)
            WritePathStep(s, step, c);
        return Answered(Request(c, FrameType::CallPath, body), c, steps.back().args, steps.size());
    }

    // The result of a call's answer, its by-reference values written to the slots of args; throws the
    // error or the rejection it carries (of a path of `steps` steps: PathRejected for a later step).
    Variant Answered(const Frame& reply, const ConnectionPtr& c, Args& args, size_t steps)
    {
        Answer(reply);
        InStream in(reply.body);
        const DecodeBudget budget(*this);
        if (reply.type == FrameType::Reject) {
            quint32 type = 0;
            in >> type;
            if (in.atEnd())
                throw CallRejected(type);
            quint32 step = 0;
            in >> step;
            ObjectPtr target = ReadObject(in, c);
            quint32 count = 0;
            in >> count;
            if (!in.ok() || step == 0 || step >= steps || !target || count > step)
                throw Malformed();
            PathRejected::Results results;
            for (quint32 i = 0; i < count; ++i) {
                quint32 earlier = 0;
                in >> earlier;
                Variant value = ReadVariant(in, c, 0);
                if (!in.ok() || earlier >= step)
                    throw Malformed();
                results.emplace_back(earlier, std::move(value));
            }
            throw PathRejected(type, step, std::move(target), std::move(results));
        }
        Variant result = ReadVariant(in, c, 0);
        quint32 byRef = 0;
        in >> byRef;
        for (quint32 i = 0; i < byRef; ++i) {
            quint32 index = 0;
            in >> index;
            Variant value = ReadVariant(in, c, 0);
            if (index < args.size() && args[index].isByRef())
                args[index].assign(value);
        }
        if (!in.ok())
            throw Malformed();
        return result;
    }
};

RemoteObject::~RemoteObject()
{
    Transport::Impl& d = *Transport::Instance().d;
    auto release = [&d, connection = connection_, id = id_] {
        if (const ConnectionPtr c = connection.lock(); c && c->alive)
            d.QueueRelease(c, id);
    };
    // The sockets belong to the UI thread: a proxy dropped elsewhere sends its release from there.
    if (QThread::currentThread() == d.thread)
        release();
    else
        QMetaObject::invokeMethod(&d.context, release, Qt::QueuedConnection);
}

Variant RemoteObject::Invoke(const QString& member, InvokeKind kind, Args& args)
{
    const ConnectionPtr c = connection_.lock();
    if (!c || !c->alive)
        throw Disconnected();
    return Transport::Instance().d->CallRemote(c, id_, member, kind, args);
}

bool IsRemote(const ObjectPtr& object)
{
    return dynamic_cast<const RemoteObject*>(object.get()) != nullptr;
}

Variant RemoteObject::InvokePath(std::vector<PathStep>& steps)
{
    const ConnectionPtr c = connection_.lock();
    if (!c || !c->alive)
        throw Disconnected();
    return Transport::Instance().d->CallRemotePath(c, id_, steps);
}

Variant InvokeRemotePath(const ObjectPtr& remote, std::vector<PathStep>& steps)
{
    auto* proxy = dynamic_cast<RemoteObject*>(remote.get());
    if (!proxy)
        throw Error(E_INVALIDARG, QStringLiteral("Not an object of another process"));
    return proxy->InvokePath(steps);
}

Transport::Transport() : d(std::make_unique<Impl>())
{
    d->thread = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : QThread::currentThread();
    if (d->context.thread() != d->thread)
        d->context.moveToThread(d->thread);
}

Transport& Transport::Instance()
{
    // Never destroyed: proxies may be released during static destruction.
    static Transport* instance = [] {
        auto* t = new Transport;
        qAddPostRoutine([] {
            Transport& self = Instance();
            for (auto& cleanup : self.d->atExit)
                cleanup();
            self.d->atExit.clear();
            self.Reset();
        });
        return t;
    }();
    return *instance;
}

QString Transport::Endpoint()
{
    d->CheckThread();
    return d->Listen();
}

QString Transport::EndpointPath(const QString& endpoint)
{
    // Endpoint names come from peers and records: only the form this transport makes names a socket.
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,10}-[0-9a-f]{8}$"));
    if (!form.match(endpoint).hasMatch())
        throw Error(E_INVALIDARG, QStringLiteral("Not an endpoint name: ") + endpoint.left(80));
    return RuntimeSubdir(QStringLiteral("endpoints")) + endpoint;
}

quint64 Transport::Pin(const ObjectPtr& object)
{
    d->CheckThread();
    d->Listen();
    const quint64 id = d->IdOf(object);
    ++d->exports[id].pins;
    return id;
}

void Transport::Unpin(quint64 id)
{
    const auto it = d->exports.find(id);
    if (it == d->exports.end() || it->second.pins == 0)
        return;
    --it->second.pins;
    d->EraseIfUnused(it);
}

ObjectPtr Transport::Connect(const QString& endpoint, quint64 id)
{
    d->CheckThread();
    if (endpoint == d->endpoint && !endpoint.isEmpty()) {
        const auto it = d->exports.find(id);
        if (it == d->exports.end())
            throw Error(RPC_E_INVALID_OBJECT, QStringLiteral("The object is not known in this process"));
        return it->second.object;
    }
    const ConnectionPtr c = d->ConnectionTo(endpoint);
    QByteArray body;
    OutStream(&body).self() << id << false;
    Impl::Answer(d->Request(c, FrameType::AddRef, body));
    return std::make_shared<RemoteObject>(c, endpoint, id);
}

Frame Transport::Request(const QString& endpoint, FrameType type, const QByteArray& body)
{
    d->CheckThread();
    return d->Request(d->ConnectionTo(endpoint), type, body);
}

void Transport::Post(const QString& endpoint, FrameType type, const QByteArray& body)
{
    d->CheckThread();
    d->Send(d->ConnectionTo(endpoint), Frame{type, 0, body});
}

void Transport::SetHandler(FrameType type, Handler handler)
{
    d->handlers[type] = std::move(handler);
}

void Transport::Reply(const Incoming& request, const QByteArray& body)
{
    if (request.frame.id != 0 && request.connection->alive)
        d->Send(request.connection, Frame{FrameType::Reply, request.frame.id, body});
}

void Transport::ReplyError(const Incoming& request, HResult hr, const QString& text)
{
    if (request.frame.id != 0 && request.connection->alive)
        d->Send(request.connection, Frame{FrameType::Error, request.frame.id, Impl::ErrorBody(hr, text, {})});
}

void Transport::ServeIncomingFor(int64_t ms)
{
    os::Clock& clock = os::CurrentClock();
    int64_t remaining = std::max<int64_t>(ms, 0);
    Impl::Blocked blocked(d.get());
    do {
        if (d->server || !d->connections.empty())
            d->PumpOnce(0);
        const int64_t slice = std::min<int64_t>(remaining, 10);
        clock.SleepMs(slice);
        remaining -= slice;
    } while (remaining > 0);
}

void Transport::SetAllReleasedHandler(std::function<void()> handler)
{
    d->allReleased = std::move(handler);
}

void Transport::AtExit(std::function<void()> cleanup)
{
    d->atExit.push_back(std::move(cleanup));
}

bool Transport::Connected(const QString& endpoint) const
{
    return std::any_of(d->connections.begin(), d->connections.end(),
                       [&](const ConnectionPtr& c) { return c->alive && c->peerEndpoint == endpoint; });
}

bool IsDisconnected(const ObjectPtr& object)
{
    const auto* remote = dynamic_cast<const RemoteObject*>(object.get());
    if (!remote)
        return false;
    const ConnectionPtr c = remote->connection();
    return !c || !c->alive;
}

int Transport::RefusedPeers() const
{
    return d->refused;
}

Transport::Load Transport::CurrentLoad() const
{
    Load load;
    load.Connections = int(d->connections.size());
    for (const ConnectionPtr& c : d->connections)
        load.BufferedBytes += c->in.size();
    load.HeldReplies = int(d->replies.size());
    load.Listening = d->server && d->server->isListening();
    return load;
}

int Transport::ExportedObjects() const
{
    return static_cast<int>(d->exports.size());
}

void Transport::Reset()
{
    for (const ConnectionPtr& c : std::vector<ConnectionPtr>(d->connections))
        d->Drop(c, true);
    if (d->server) {
        d->server->close();
        d->server.reset();
    }
    d->address.reset();
    d->endpoint.clear();
    d->exports.clear();
    d->exportIds.clear();
    d->replies.clear();
    d->deferred.clear();
    d->deferredBytes = 0;
    d->refusedDeferred = 0;
    d->refused = 0;
    d->releaseFlushQueued = false;
    d->releasesPending = false;
}

} // namespace automation
