// The conversation between processes: length-prefixed frames over local sockets in the runtime
// folder, served on the UI thread. Objects travel as (endpoint, object id) with reference counts that a
// disconnecting peer drops. A caller blocked in a call serves incoming calls and nothing else: no user
// input, no timers; DDE executes and posted window messages wait until it returns to the event loop,
// while DDE connects and sent window messages are answered at once.
#pragma once

#include "platform/automation/BodyStreams.h"
#include "platform/automation/Object.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace automation {

enum class FrameType : quint8 {
    Hello = 1,
    Call,
    Reply,
    Error,
    Reject,
    AddRef,
    Release,
    DdeConnect,
    DdeExecute,
    WindowMessage,
    CallPath, // a member path (InvokePath) in one request
};

struct Frame {
    FrameType type = FrameType::Hello;
    quint64 id = 0; // the request id a Reply, Error or Reject answers; 0 for frames nobody answers
    QByteArray body;
};

// The bytes of one frame: a 32-bit big-endian length, then the type, the id and the body.
QByteArray EncodeFrame(const Frame& frame);
// Takes one complete frame off the front of a buffer; false when it is incomplete. Throws Error for a
// frame that is malformed or too large.
bool TakeFrame(QByteArray& buffer, Frame& frame);

struct Connection;

// A request frame that another layer serves (DDE, window messages).
struct Incoming {
    std::shared_ptr<Connection> connection;
    Frame frame;
};

class Transport {
public:
    using Handler = std::function<void(const Incoming&)>;

    static Transport& Instance();

    // This process's endpoint name (listening starts at the first use) and the socket path of an endpoint
    // in the runtime folder (a path too long for a socket address is reached through a descriptor of its folder).
    QString Endpoint();
    static QString EndpointPath(const QString& endpoint);

    // Keeps an object reachable from other processes without a peer holding it (published objects,
    // class factories); answers its id. Unpin drops that hold.
    quint64 Pin(const ObjectPtr& object);
    void Unpin(quint64 id);
    // A reference to an object of another process, or the object itself when the endpoint is ours.
    // Throws Error when the endpoint cannot be reached or does not know the object.
    ObjectPtr Connect(const QString& endpoint, quint64 id);

    // A request to another process and its answering frame (Reply or Error); blocks, serving calls.
    Frame Request(const QString& endpoint, FrameType type, const QByteArray& body);
    // A frame that nobody answers.
    void Post(const QString& endpoint, FrameType type, const QByteArray& body);
    // Serves frames of the type (DDE, window messages) on the UI thread, outside blocked calls.
    void SetHandler(FrameType type, Handler handler);
    void Reply(const Incoming& request, const QByteArray& body);
    void ReplyError(const Incoming& request, HResult hr, const QString& text);

    // Waits on the clock for the milliseconds while serving incoming calls only.
    void ServeIncomingFor(int64_t ms);
    // Called (from the event loop) when the last reference that other processes held is released.
    void SetAllReleasedHandler(std::function<void()> handler);
    // Runs at program end (after the event loop): record files of this process are removed there.
    void AtExit(std::function<void()> cleanup);

    // Whether a connection to the endpoint is open: one was made and has not dropped since.
    bool Connected(const QString& endpoint) const;

    int RefusedPeers() const;
    // What peers hold of this process now: accepted and opened connections, bytes of unfinished
    // frames, answers not yet taken, whether the endpoint listens.
    struct Load {
        int Connections = 0;
        qsizetype BufferedBytes = 0;
        int HeldReplies = 0;
        bool Listening = false;
    };
    Load CurrentLoad() const;
    // Objects other processes hold or that are pinned.
    int ExportedObjects() const;
    // Closes every connection and the endpoint and forgets every exported object (tests; program end).
    void Reset();

    struct Impl;

private:
    friend class RemoteObject;
    Transport();
    std::unique_ptr<Impl> d;
};

struct PathStep;

// Whether the object is a proxy of an object of another process.
bool IsRemote(const ObjectPtr& object);

// A member path (see InvokePath) on a proxy, run in the object's process in one request; the last step's
// by-reference slots receive the callee's values. A step after the first that is rejected throws
// PathRejected.
Variant InvokeRemotePath(const ObjectPtr& remote, std::vector<PathStep>& steps);

// A member path rejected at a later step: that step, the object it was called on and the earlier results
// that it and the steps after it take, which the caller holds now, so that the path goes on from there.
class PathRejected : public CallRejected {
public:
    using Results = std::vector<std::pair<size_t, Variant>>;
    PathRejected(uint32_t rejectType, size_t step, ObjectPtr target, Results results)
        : CallRejected(rejectType), step_(step), target_(std::move(target)), results_(std::move(results))
    {
    }
    size_t step() const { return step_; }
    const ObjectPtr& target() const { return target_; }
    const Results& results() const { return results_; }

private:
    size_t step_;
    ObjectPtr target_;
    Results results_;
};

// Whether the object lives in another process whose connection has gone (that process ended); false
// for objects of this process and for no object.
bool IsDisconnected(const ObjectPtr& object);

} // namespace automation
