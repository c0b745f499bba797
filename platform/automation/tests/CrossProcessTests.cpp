#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/MessageFilter.h"
#include "platform/automation/PublishedRecords.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/automation/RuntimeFolder.h"
#include "platform/automation/Transport.h"
#include "platform/automation/tests/AutomationTestSupport.h"
#include "platform/automation/tests/peer/TestClasses.h"
#include "platform/os/Clock.h"
#include "platform/os/ProcessIdentity.h"
#include "platform/os/UserRuntimeFolder.h"
#include "testdata/support/HeapMeter.h"
#include "testdata/support/OwnProcess.h"
#include "testdata/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <QtEndian>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace automation;
using namespace automationtest;

namespace {

class CrossProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterLocalServer(testpeer::kPeerProgId, testpeer::kPeerClass, QStringLiteral("\"%1\" --serve").arg(AUTOMATION_TEST_PEER));
    }
    void TearDown() override { Transport::Instance().Reset(); }

    // Serves incoming frames until the condition holds or ten seconds have passed.
    static bool ServeUntil(const std::function<bool()>& done)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > 10000)
                return false;
            Transport::Instance().ServeIncomingFor(20);
        }
        return true;
    }

    static bool ProcessGone(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

    // In a folder that others pass through, for the test whose peer runs as another user.
    testsupport::TempTree tree{testsupport::TempBaseOtherUsersReach()};
};

// An object of the test process that the peer calls back.
class Callee : public DispatchObject {
public:
    Callee()
    {
        Method("Ping", 1, [this](Args& a) {
            ++pings;
            return Variant(a[0].toInt32() + 1);
        });
    }
    int pings = 0;
};

} // namespace

TEST_F(CrossProcess, CreateByProgIdStartsTheServerAndCallsAcrossIt)
{
    ObjectPtr peer = CreateObject("SHEETSMITH.testpeer");
    const qint64 pid = Get(peer, "Pid").toInt64();
    EXPECT_NE(pid, QCoreApplication::applicationPid());

    // Nested chains, properties and by-reference slots behave as they do in process.
    Variant child = Call(peer, "Child");
    Put(child, "NAME", "renamed");
    EXPECT_EQ(Get(child, "name").toString(), "renamed");
    Variant slot = Variant::Ref(21.0);
    EXPECT_EQ(Call(peer, "Twice", {slot}).toDouble(), 21.0);
    EXPECT_EQ(slot.toDouble(), 42.0);

    VariantArray grid({{1, 2}, {0, 2}});
    grid.at({2, 1}) = VariantArray::FromList({"inner", Variant::Null()}, 5);
    grid.at({1, 0}) = Variant::FromDateTime(QDateTime(QDate(2022, 7, 27), QTime(8, 30)));
    grid.at({1, 1}) = int64_t(1) << 40;
    const Variant echoed = Call(peer, "Echo", {grid});
    EXPECT_EQ(echoed, Variant(grid));

    try {
        Call(peer, "Fail");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.hr(), E_FAIL);
        EXPECT_EQ(e.text(), "failed on purpose");
        EXPECT_EQ(e.source(), testpeer::kPeerProgId);
    }
    EXPECT_EQ(CodeOf([&] { Call(peer, "Echo", {1.0, 2.0}); }), DISP_E_BADPARAMCOUNT);

    // A second creation reaches the running server's factory instead of starting another.
    ObjectPtr second = CreateObject(testpeer::kPeerClass);
    EXPECT_EQ(Get(second, "Pid").toInt64(), pid);

    // Releasing every reference lets the server end.
    peer.reset();
    second.reset();
    child = Variant();
    EXPECT_TRUE(ServeUntil([&] { return ProcessGone(pid); }));
}

TEST_F(CrossProcess, ACalleeCallsBackWhileTheCallerWaits)
{
    const ObjectPtr peer = CreateObject(testpeer::kPeerProgId);
    auto callee = std::make_shared<Callee>();
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });

    const Variant answer = Call(peer, "CallBack", {ObjectPtr(callee), "Ping", int32_t(41)});

    EXPECT_EQ(answer.toInt32(), 42);
    EXPECT_EQ(callee->pings, 1);
    EXPECT_FALSE(timerRan) << "a blocked caller must not run timers";
    QCoreApplication::processEvents();
    EXPECT_TRUE(timerRan);
    // The peer released its reference to our object after the call.
    EXPECT_TRUE(ServeUntil([&] { return callee.use_count() == 1; }));
}

// A caller whose calls to its one peer are answered at once still takes a new peer's connection during
// them and answers its frames.
TEST_F(CrossProcess, BackToBackCallsToOnePeerStillServeANewPeer)
{
    const ObjectPtr peer = CreateObject(testpeer::kPeerProgId);
    Get(peer, "Pid");
    QProcess intruder;
    intruder.start(AUTOMATION_TEST_PEER, {"--intrude", Transport::EndpointPath(Transport::Instance().Endpoint())});
    ASSERT_TRUE(intruder.waitForStarted());
    QElapsedTimer t;
    t.start();
    while (!intruder.waitForFinished(0) && t.elapsed() < 20000)
        Get(peer, "Pid");
    EXPECT_EQ(intruder.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(intruder.exitCode(), 0) << "the new peer was answered while the calls went on";
}

// An object handed back to the process that owns it arrives as that process's own object, stays
// alive for as long as any proxy of it does, and is released once every proxy has gone.
TEST_F(CrossProcess, ObjectsHandedBackToTheirOwnersKeepTheirReferencesRight)
{
    ObjectPtr peer = CreateObject(testpeer::kPeerProgId);
    const qint64 pid = Get(peer, "Pid").toInt64();
    auto callee = std::make_shared<Callee>();
    const Variant ours = Call(peer, "Echo", {ObjectPtr(callee)});
    EXPECT_EQ(ours.toObject(), callee);
    EXPECT_TRUE(ServeUntil([&] { return callee.use_count() == 2 && Transport::Instance().ExportedObjects() == 0; }))
        << "the peer's proxy was released, ours is the object itself";

    Variant child = Call(peer, "Child");
    Put(child, "Name", "kept");
    Variant again = Call(peer, "Echo", {child});
    for (int i = 0; i < 3; ++i)
        again = Call(peer, "Echo", {again});
    child = Variant();
    Transport::Instance().ServeIncomingFor(50); // the released proxy's frame reaches the peer
    EXPECT_EQ(Get(again, "Name").toString(), "kept");

    again = Variant();
    peer.reset();
    EXPECT_TRUE(ServeUntil([&] { return ProcessGone(pid); })) << "no reference of the peer's objects was left behind";
}

namespace {

// What a member path came to: its value or error and the failing step, the slots of its last step, the
// callee's pings meanwhile.
struct Outcome {
    Variant value;
    HResult hr = S_OK;
    QString text, source;
    int step = -1;
    std::vector<Variant> written;
    int pings = 0;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << "{" << (o.value.isEmpty() ? std::string("Empty") : o.value.toString().toStdString()) << ", 0x" << std::hex << uint32_t(o.hr)
        << std::dec << " at " << o.step << " " << o.text.toStdString() << " / " << o.source.toStdString() << ", " << o.written.size() << " slots, " << o.pings << " pings}";
}

// Runs the path through `call` on fresh by-reference slots.
Outcome OutcomeOf(Callee& callee, std::vector<PathStep> steps, const std::function<Variant(std::vector<PathStep>&)>& call)
{
    for (PathStep& step : steps)
        for (Variant& a : step.args)
            if (a.isByRef())
                a = Variant::Ref(a.deref());
    Outcome o;
    const int pings = callee.pings;
    try {
        o.value = call(steps);
    } catch (const Error& e) {
        o.hr = e.hr();
        o.text = e.text();
        o.source = e.source();
        if (const auto* path = dynamic_cast<const PathError*>(&e))
            o.step = int(path->step());
    }
    for (const Variant& a : steps.back().args)
        if (a.isByRef())
            o.written.push_back(a.deref());
    o.pings = callee.pings - pings;
    return o;
}

// The path as separate calls, each on what the one before answered or on the object named for it.
Variant OneByOne(const ObjectPtr& object, std::vector<PathStep>& steps)
{
    Variant at = object;
    std::vector<Variant> results;
    for (size_t i = 0; i < steps.size(); ++i) {
        try {
            for (const auto& [argument, earlier] : steps[i].earlier)
                steps[i].args[argument] = results[earlier];
            at = Invoke(ObjectIn(steps[i].on.isEmpty() ? at : steps[i].on), steps[i].member, steps[i].kind, steps[i].args);
            results.push_back(at);
        } catch (const Error& e) {
            throw PathError(e, i);
        }
    }
    return at;
}

} // namespace

// Each path answers what its steps answer one by one, in value, slots, error and the step that failed, on
// an object of the peer (in one request) and on one of this process; the peer holds no object of the steps
// in between afterwards.
TEST_F(CrossProcess, AMemberPathAnswersAsItsStepsOneByOne)
{
    const ObjectPtr peer = CreateObject(testpeer::kPeerProgId);
    auto callee = std::make_shared<Callee>();
    VariantArray grid({{1, 2}, {0, 2}});
    grid.at({2, 1}) = VariantArray::FromList({"inner", Variant::Null()}, 5);
    const ObjectPtr ours = callee;
    const struct {
        const char* name;
        std::vector<PathStep> steps;
    } rows[] = {
        {"one step", {PathStep::Get("Name")}},
        {"a property of an object answered", {PathStep::Call("Child"), PathStep::Get("Name")}},
        {"a put at the end", {PathStep::Call("Child"), PathStep::Put("Name", "renamed")}},
        {"arrays both ways", {PathStep::Call("Child"), PathStep::Call("Echo", {grid})}},
        {"a by-reference slot of the last step", {PathStep::Call("Child"), PathStep::Call("Twice", {Variant::Ref(21.0)})}},
        {"a later step on the caller's own object", {PathStep::Call("Echo", {ours}), PathStep::Call("Ping", {int32_t(41)})}},
        {"a step that fails", {PathStep::Call("Child"), PathStep::Call("Fail"), PathStep::Get("Name")}},
        {"a step the caller's object fails, the steps after it not run",
         {PathStep::Call("Echo", {ours}), PathStep::Call("Nothing"), PathStep::Call("Ping", {int32_t(1)})}},
        {"a step before answered no object", {PathStep::Get("Name"), PathStep::Get("Name")}},
        {"a wrong argument count", {PathStep::Call("Child"), PathStep::Call("Echo", {1.0, 2.0})}},
        {"an earlier result handed to another object",
         {PathStep::Get("Name"), PathStep::Call("Echo", {Variant()}).On(peer).WithResultOf(0, 0)}},
        {"an earlier object handed on, and its member called",
         {PathStep::Call("Child"), PathStep::Call("Echo", {Variant()}).On(peer).WithResultOf(0, 0), PathStep::Get("Name")}},
        {"an earlier result handed to the caller's own object",
         {PathStep::Call("Echo", {int32_t(41)}), PathStep::Call("Ping", {Variant()}).On(ours).WithResultOf(0, 0)}},
    };
    const ObjectPtr local = std::make_shared<testpeer::PeerObject>();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const ObjectPtr& object : {peer, local}) {
            const Outcome expected = OutcomeOf(*callee, row.steps, [&](std::vector<PathStep>& steps) { return OneByOne(object, steps); });
            const int exported = Get(peer, "Exported").toInt32();
            const int served = Get(peer, "Served").toInt32();
            const Outcome path = OutcomeOf(*callee, row.steps, [&](std::vector<PathStep>& steps) { return InvokePath(object, steps); });
            EXPECT_EQ(path, expected);
            if (object == peer) {
                EXPECT_EQ(Get(peer, "Served").toInt32() - served, 2) << "the path and this read";
            }
            EXPECT_EQ(Get(peer, "Exported").toInt32(), exported);
        }
    }
    EXPECT_EQ(CodeOf([&] { InvokePath(peer, {}); }), E_INVALIDARG);
    EXPECT_EQ(CodeOf([&] { InvokePath(peer, std::vector<PathStep>(kMaxPathSteps + 1, PathStep::Call("Child"))); }), E_INVALIDARG);
    EXPECT_EQ(CodeOf([&] { InvokePath(peer, {PathStep::Call("Twice", {Variant::Ref(1.0)}), PathStep::Get("Name")}); }), E_INVALIDARG);
    EXPECT_EQ(CodeOf([&] { InvokePath(peer, {PathStep::Call("Echo", {Variant()}).WithResultOf(0, 0)}); }), E_INVALIDARG);
    EXPECT_EQ(CodeOf([&] { InvokePath(peer, {PathStep::Get("Name"), PathStep::Call("Echo", {}).WithResultOf(0, 0)}); }), E_INVALIDARG);
    std::vector<PathStep> longest(kMaxPathSteps - 1, PathStep::Call("Child"));
    longest.push_back(PathStep::Get("Name"));
    EXPECT_EQ(InvokePath(peer, longest).toString(), "peer");
}

// Retries rejected calls after 99 ms, up to a limit.
class RetryUpTo : public MessageFilter {
public:
    explicit RetryUpTo(int limit) : limit_(limit) {}
    uint32_t HandleInComingCall(uint32_t, int64_t) override { return SERVERCALL_ISHANDLED; }
    int64_t RetryRejectedCall(int64_t, uint32_t) override { return ++retries > limit_ ? -1 : 99; }
    int retries = 0;

private:
    int limit_;
};

// A later step that its callee rejects is made again from that step, on the object it was called on, so
// that the steps before it run once; a path its callee's process rejects as a whole is made again whole.
TEST_F(CrossProcess, ARejectedMemberPathIsRetriedFromTheRejectedStep)
{
    const ObjectPtr peer = CreateObject(testpeer::kPeerProgId);
    const ObjectPtr local = std::make_shared<testpeer::PeerObject>();
    for (const ObjectPtr& object : {peer, local}) {
        const int exported = Get(peer, "Exported").toInt32();
        auto filter = std::make_shared<RetryUpTo>(3);
        FilterGuard retrying(filter);
        EXPECT_EQ(InvokePath(object, {PathStep::Call("Child"), PathStep::Call("Grudging")}).toString(), "peer");
        EXPECT_EQ(filter->retries, 1);
        EXPECT_EQ(Get(peer, "Exported").toInt32(), exported) << "the object of the rejected step was released";
        // A failure after the retried step names its step in the whole path.
        try {
            InvokePath(object, {PathStep::Call("Child"), PathStep::Call("Grudging"), PathStep::Get("Name")});
            ADD_FAILURE() << "a string has no members";
        } catch (const PathError& e) {
            EXPECT_EQ(e.hr(), E_POINTER);
            EXPECT_EQ(e.step(), 2u);
        }
        EXPECT_EQ(filter->retries, 2);
        // The steps after a rejected one still take the results of the steps before it.
        EXPECT_EQ(InvokePath(object, {PathStep::Call("Echo", {int32_t(5)}), PathStep::Call("Grudging").On(object),
                                      PathStep::Call("Echo", {Variant()}).On(object).WithResultOf(0, 0)})
                      .toInt32(),
                  5);
        EXPECT_EQ(filter->retries, 3);
        EXPECT_EQ(Get(peer, "Exported").toInt32(), exported);
    }
    auto filter = std::make_shared<RetryUpTo>(100);
    FilterGuard retrying(filter);
    Call(peer, "BeBusyFor", {int32_t(250)});
    EXPECT_EQ(InvokePath(peer, {PathStep::Call("Child"), PathStep::Get("Name")}).toString(), "peer");
    EXPECT_GE(filter->retries, 1);
    FilterGuard none(nullptr);
    Call(peer, "BeBusyFor", {int32_t(60000)});
    EXPECT_EQ(CodeOf([&] { InvokePath(peer, {PathStep::Call("Child"), PathStep::Get("Name")}); }), RPC_E_CALL_REJECTED);
}

// Path frames of a peer on the socket: a malformed one is answered E_INVALIDARG as a malformed call is,
// the connection serving on; the objects a path passes through are not exported.
TEST_F(CrossProcess, MalformedPathFramesAreAnsweredAsErrorsAndTheConnectionServesOn)
{
    Transport& t = Transport::Instance();
    const quint64 object = t.Pin(std::make_shared<testpeer::PeerObject>());
    QLocalSocket client;
    client.connectToServer(Transport::EndpointPath(t.Endpoint()));
    ASSERT_TRUE(client.waitForConnected(2000));
    struct Step {
        const char* member;
        quint8 kind;
        std::vector<std::pair<quint32, quint32>> earlier = {}; // (argument, step), each argument an empty one
    };
    const auto path = [](quint64 id, quint32 count, const std::vector<Step>& steps) {
        QByteArray body;
        OutStream s(&body);
        s << id << count;
        for (const Step& step : steps) {
            s << QString::fromLatin1(step.member) << step.kind << quint32(step.earlier.size());
            for (size_t i = 0; i < step.earlier.size(); ++i)
                s << quint8(Variant::Type::Empty);
            s << quint8(Variant::Type::Empty) << quint32(step.earlier.size());
            for (const auto& [argument, earlier] : step.earlier)
                s << argument << earlier;
        }
        return body;
    };
    const Step child{"Child", quint8(InvokeKind::Call)}, name{"Name", quint8(InvokeKind::Get)};
    // A step named for an object whose owner has no endpoint: this socket said no Hello, so it would be
    // taken for an object of this peer and called back here, where nobody answers.
    const QByteArray onNoEndpoint = [&] {
        QByteArray body;
        OutStream(&body).self() << object << quint32(1) << QStringLiteral("Name") << quint8(InvokeKind::Get) << quint32(0)
                                << quint8(Variant::Type::Object) << quint8(1) << QStringLiteral("") << quint64(1) << quint32(0);
        return body;
    }();
    const struct {
        const char* name;
        QByteArray body;
        HResult hr;
    } rows[] = {
        {"no step", path(object, 0, {}), E_INVALIDARG},
        {"more steps than a path takes", path(object, kMaxPathSteps + 1, std::vector<Step>(kMaxPathSteps + 1, child)), E_INVALIDARG},
        {"a kind of no call", path(object, 1, {{"Name", 7}}), E_INVALIDARG},
        {"fewer steps than it counts", path(object, 2, {child}), E_INVALIDARG},
        {"an object not known", path(object + 100, 2, {child, name}), RPC_E_INVALID_OBJECT},
        {"the result of a step not yet run", path(object, 2, {child, {"Echo", quint8(InvokeKind::Call), {{0, 1}}}}), E_INVALIDARG},
        {"an earlier result for an argument it has not", path(object, 2, {child, {"Echo", quint8(InvokeKind::Call), {{1, 0}}}}),
         E_INVALIDARG},
        {"a step on an object of no endpoint", onNoEndpoint, E_INVALIDARG},
        {"a path", path(object, 2, {child, name}), S_OK},
    };
    for (quint64 i = 0; i < std::size(rows); ++i)
        client.write(EncodeFrame({FrameType::CallPath, i + 1, rows[i].body}));
    QByteArray in;
    std::map<quint64, Frame> answers;
    ASSERT_TRUE(ServeUntil([&] {
        client.flush();
        client.waitForReadyRead(0);
        in += client.readAll();
        for (Frame f; TakeFrame(in, f);)
            answers[f.id] = f;
        return answers.size() == std::size(rows);
    }));
    for (quint64 i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const Frame& answer = answers[i + 1];
        InStream s(answer.body);
        if (rows[i].hr == S_OK) {
            ASSERT_EQ(answer.type, FrameType::Reply);
            quint8 type = 0;
            QString value;
            s >> type >> value;
            EXPECT_EQ(type, quint8(Variant::Type::String));
            EXPECT_EQ(value, "peer");
        } else {
            ASSERT_EQ(answer.type, FrameType::Error);
            qint32 hr = 0;
            s >> hr;
            EXPECT_EQ(hr, rows[i].hr);
        }
    }
    EXPECT_EQ(t.ExportedObjects(), 1) << "only the pinned object";
    EXPECT_EQ(t.CurrentLoad().Connections, 1);
    t.Unpin(object);
}

TEST_F(CrossProcess, ABusyServerIsRetriedUntilItServes)
{
    const ObjectPtr peer = CreateObject(testpeer::kPeerProgId);
    auto filter = std::make_shared<RetryBusyFilter>();
    {
        FilterGuard retrying(filter);
        Call(peer, "BeBusyFor", {int32_t(250)});
        EXPECT_EQ(Get(peer, "Name").toString(), "peer");
        EXPECT_GE(filter->retries, 1);
    }
    FilterGuard none(nullptr);
    Call(peer, "BeBusyFor", {int32_t(60000)});
    EXPECT_EQ(CodeOf([&] { Get(peer, "Name"); }), RPC_E_CALL_REJECTED);
}

// Gives a call up at its first ask while `giveUp` holds, else waits on; counts the asks and the ends.
class GiveUpFilter : public RetryBusyFilter {
public:
    int64_t ReplyOverdue(int64_t) override
    {
        if (!giveUp)
            return 100;
        ++asks;
        return -1;
    }
    void RetriesEnded() override { ++ends; }
    bool giveUp = true;
    int asks = 0, ends = 0;
};

TEST_F(CrossProcess, ACallWithoutAnAnswerIsGivenUpAndSoAreTheCallsAfterItUntilTheAnswerComes)
{
    const auto since = testsupport::OwnProcess::BootTicksNow();
    const ObjectPtr peer = CreateObject(testpeer::kPeerProgId);
    const auto held = testsupport::OwnProcess::StartedSince(Get(peer, "Pid").toInt64(), since);
    ASSERT_TRUE(held.Holds());
    auto filter = std::make_shared<GiveUpFilter>();
    FilterGuard giveUp(filter);
    ASSERT_TRUE(held.Signal(SIGSTOP));
    EXPECT_EQ(CodeOf([&] { Put(peer, "Name", "late"); }), RPC_E_TIMEOUT);
    EXPECT_EQ(filter->asks, 1);
    EXPECT_EQ(filter->ends, 1);
    // The peer answers nothing before the answer it owes: the next call fails at once, unasked.
    EXPECT_EQ(CodeOf([&] { Get(peer, "Name"); }), RPC_E_TIMEOUT);
    EXPECT_EQ(filter->asks, 1);

    filter->giveUp = false;
    ASSERT_TRUE(held.Signal(SIGCONT));
    // The late answer is dropped once it comes; the calls go through again, after the late one's work.
    EXPECT_TRUE(ServeUntil([&] { return CodeOf([&] { Get(peer, "Name"); }) == S_OK; }));
    EXPECT_EQ(Get(peer, "Name").toString(), "late");
}

TEST_F(CrossProcess, ADisconnectedClientsReferencesAreDropped)
{
    const ObjectPtr peer = CreateObject(testpeer::kPeerProgId);
    const qint64 pid = Get(peer, "Pid").toInt64();
    Transport::Instance().Reset(); // the connection goes without a single release
    EXPECT_TRUE(ServeUntil([&] { return ProcessGone(pid); }));
    EXPECT_EQ(CodeOf([&] { Get(peer, "Name"); }), RPC_E_DISCONNECTED);
}

TEST_F(CrossProcess, RunningObjectTableDropsTheEntryOfAKilledServer)
{
    QProcess server;
    server.start(AUTOMATION_TEST_PEER, {"--publish"});
    ASSERT_TRUE(server.waitForStarted());
    ASSERT_TRUE(server.waitForReadyRead(10000));
    ASSERT_EQ(server.readLine().trimmed(), "ready");

    {
        const ObjectPtr published = GetActiveObject(testpeer::kPublishedClass);
        EXPECT_EQ(Get(published, "Pid").toInt64(), server.processId());
        EXPECT_EQ(GetActiveObject(testpeer::kPublishedClass.toString()) != nullptr, true);
        EXPECT_EQ(ListRecords("rot").size(), 1);

        // Handed on to a third process, which calls it directly.
        const ObjectPtr third = CreateObject(testpeer::kPeerProgId);
        EXPECT_EQ(Call(third, "CallBack", {published, "Echo", "via a third process"}).toString(), "via a third process");
    }
    server.kill();
    server.waitForFinished();
    EXPECT_EQ(CodeOf([] { GetActiveObject(testpeer::kPublishedClass); }), MK_E_UNAVAILABLE);
    EXPECT_TRUE(ListRecords("rot").isEmpty());
}

TEST_F(CrossProcess, CallsToAKilledServerFailWithoutHanging)
{
    const auto since = testsupport::OwnProcess::BootTicksNow();
    const ObjectPtr peer = CreateObject(testpeer::kPeerProgId);
    const auto held = testsupport::OwnProcess::StartedSince(Get(peer, "Pid").toInt64(), since);
    EXPECT_FALSE(IsDisconnected(peer));
    ASSERT_TRUE(held.Signal(SIGKILL));
    // The event loop learns that the connection went, before any call finds out.
    EXPECT_TRUE(ServeUntil([&] {
        QCoreApplication::processEvents();
        return IsDisconnected(peer);
    }));
    EXPECT_EQ(CodeOf([&] { Get(peer, "Name"); }), RPC_E_DISCONNECTED);
    EXPECT_FALSE(IsDisconnected(nullptr));
}

TEST_F(CrossProcess, AServerThatNeverStartsFailsWithinTheActivationTimeout)
{
    const QUuid id = QUuid::createUuid();
    RegisterLocalServer("Test.NeverStarts", id, "/bin/true");
    os::VirtualClock clock;
    os::ScopedClock useClock(clock);
    SetActivationTimeoutMs(300);
    EXPECT_EQ(CodeOf([] { CreateObject("Test.NeverStarts"); }), CO_E_SERVER_EXEC_FAILURE);
    EXPECT_GE(clock.Elapsed(), 300);
    SetActivationTimeoutMs(20000);
    UnregisterClass(id);
}

TEST_F(CrossProcess, AServersCommandLineIsSplitByTheProcessRunnersRules)
{
    // The server writes the arguments it got, one a line, and never offers its class factory.
    const QString out = tree.file("args.txt");
    const QString server = tree.write(
        "my tools/server", ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + ".part' && mv '"
                            + out + ".part' '" + out + "'\n").toUtf8());
    QFile::setPermissions(server, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QUuid id = QUuid::createUuid();
    RegisterLocalServer("Test.Arguments", id, "\"" + server + "\" plain \"two words\" a\\\"b \"c\\\\\" d\\\\e");
    os::VirtualClock clock;
    os::ScopedClock useClock(clock);
    SetActivationTimeoutMs(300);
    EXPECT_EQ(CodeOf([] { CreateObject("Test.Arguments"); }), CO_E_SERVER_EXEC_FAILURE);
    SetActivationTimeoutMs(20000);
    UnregisterClass(id);
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(out) && waited.elapsed() < 10000)
        ::usleep(10000);
    ASSERT_TRUE(QFile::exists(out)) << "the server was not started";
    // Quotes group and are dropped, a backslash before a quote escapes it, two before a closing quote
    // give one; other backslashes stay; the activation switch comes last.
    EXPECT_EQ(tree.read("args.txt"), QByteArray("plain\ntwo words\na\"b\nc\\\nd\\\\e\n-Embedding\n"));
}

TEST_F(CrossProcess, RefusesAPeerOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start a peer under another uid";
    const QString setpriv = testsupport::FindTool("setpriv");
    if (setpriv.isEmpty())
        GTEST_SKIP() << "setpriv (util-linux) is not installed";
    if (!testsupport::OthersPassThrough(QFileInfo(tree.path()).absolutePath()))
        GTEST_SKIP() << "no temporary folder lets another user through (TMPDIR, /tmp, /var/tmp)";
    const QString socket = Transport::EndpointPath(Transport::Instance().Endpoint());

    // Let the other user reach the socket itself, so that only the uid check can refuse it.
    for (const QString& dir : {tree.path(), tree.runtimePath(), os::UserRuntimeDir(), RuntimeSubdir("endpoints")})
        ::chmod(QFile::encodeName(dir).constData(), 0711);
    ::chmod(QFile::encodeName(socket).constData(), 0777);

    auto intrude = [&](const QStringList& prefix) {
        QProcess p;
        QStringList args = prefix;
        args << AUTOMATION_TEST_PEER << "--intrude" << socket;
        p.start(args.takeFirst(), args);
        if (!p.waitForStarted())
            return -1;
        ServeUntil([&] { return p.waitForFinished(10); });
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    };
    EXPECT_EQ(intrude({"/usr/bin/env"}), 0) << "a peer of our own uid is served";
    EXPECT_EQ(Transport::Instance().RefusedPeers(), 0);
    EXPECT_EQ(intrude({setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"}), 3);
    EXPECT_EQ(Transport::Instance().RefusedPeers(), 1);
}

// Peers on the local socket, in a bounded loop: connections are limited per peer, unsolicited answers
// and oversized frames are not kept, a peer's buffers go with its connection, the endpoint stays.
TEST_F(CrossProcess, PeersAreBoundedInConnectionsFramesAndMemory)
{
    Transport& t = Transport::Instance();
    const QString path = Transport::EndpointPath(t.Endpoint());
    const int refusedBefore = t.RefusedPeers();
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (int i = 0; i < 60; ++i) {
        auto s = std::make_unique<QLocalSocket>();
        s->connectToServer(path);
        ASSERT_TRUE(s->waitForConnected(2000)) << i;
        clients.push_back(std::move(s));
        ASSERT_TRUE(ServeUntil([&] { return t.CurrentLoad().Connections + t.RefusedPeers() - refusedBefore == i + 1; }));
    }
    EXPECT_EQ(t.CurrentLoad().Connections, 16);
    EXPECT_EQ(t.RefusedPeers() - refusedBefore, 44);
    EXPECT_TRUE(t.CurrentLoad().Listening);
    EXPECT_TRUE(QFile::exists(path));

    // The first sixteen were taken.
    QByteArray unsolicited;
    for (quint64 id = 1000000; id < 1000500; ++id)
        unsolicited += EncodeFrame({FrameType::Reply, id, QByteArray(100, 'r')});
    // The clients live on this thread: each check hands on what the socket can take.
    const auto sent = [&](QLocalSocket& s) {
        s.flush();
        return s.bytesToWrite() == 0;
    };
    clients[0]->write(unsolicited);
    ASSERT_TRUE(ServeUntil([&] { return sent(*clients[0]) && t.CurrentLoad().BufferedBytes == 0; }));
    t.ServeIncomingFor(50);
    EXPECT_EQ(t.CurrentLoad().HeldReplies, 0);

    // A small frame type that declares 10 MB: refused on its header.
    QByteArray header;
    OutStream(&header).self() << quint32(10u << 20) << quint8(FrameType::Hello);
    clients[1]->write(header + QByteArray(1000, 'h'));
    clients[1]->flush();
    EXPECT_TRUE(ServeUntil([&] { return t.CurrentLoad().Connections == 15; }));

    // An unfinished call of 1 MB is freed when its peer goes.
    QByteArray call;
    OutStream(&call).self() << quint32(2u << 20) << quint8(FrameType::Call) << quint64(5);
    clients[2]->write(call + QByteArray(1 << 20, 'c'));
    ASSERT_TRUE(ServeUntil([&] { return sent(*clients[2]) && t.CurrentLoad().BufferedBytes >= (1 << 20); }));
    clients[2]->abort();
    EXPECT_TRUE(ServeUntil([&] { return t.CurrentLoad().BufferedBytes == 0 && t.CurrentLoad().Connections == 14; }));

    clients.clear();
    ASSERT_TRUE(ServeUntil([&] { return t.CurrentLoad().Connections == 0; }));
    QLocalSocket late;
    late.connectToServer(path);
    ASSERT_TRUE(late.waitForConnected(2000));
    EXPECT_TRUE(ServeUntil([&] { return t.CurrentLoad().Connections == 1; })) << "the endpoint still serves";
}

// A live owner's record outlasts a refusal (a full endpoint); a dead owner's, or one whose pid now
// belongs to a later process, is dropped.
TEST_F(CrossProcess, RecordsGoOnlyWithTheirOwners)
{
    QProcess owner;
    owner.start("sleep", {"30"});
    ASSERT_TRUE(owner.waitForStarted());
    const QString pid = QString::number(owner.processId());
    const QString tag = os::ProcessTag(owner.processId());
    ASSERT_FALSE(tag.isEmpty());
    const auto write = [&](const QString& name, const QString& ownerTag) {
        const QString path = RuntimeSubdir("test") + name;
        EXPECT_TRUE(WriteRecord(path, {{"pid", pid}, {"process", ownerTag}, {"endpoint", pid + "-00000000"}, {"time", "1"}}));
        return path;
    };
    const QString live = write("svc-live", tag);
    const QString reused = write("svc-reused", tag.section(':', 0, 0) + ":1:" + tag.section(':', 2));
    int offered = 0;
    const auto refuse = [&](const Record&) -> bool {
        ++offered;
        throw Error(CO_E_SERVER_EXEC_FAILURE, "refused connection");
    };
    EXPECT_FALSE(VisitLiveRecords("test", "svc", refuse));
    EXPECT_EQ(offered, 1) << "the record of the pid's later process is not offered";
    EXPECT_TRUE(QFile::exists(live)) << "a refusal does not drop a live owner's record";
    EXPECT_FALSE(QFile::exists(reused));
    EXPECT_FALSE(VisitLiveRecords("test", "svc", refuse));
    EXPECT_TRUE(QFile::exists(live));

    owner.kill();
    owner.waitForFinished();
    EXPECT_FALSE(VisitLiveRecords("test", "svc", refuse));
    EXPECT_EQ(offered, 2);
    EXPECT_FALSE(QFile::exists(live));
}

// A runtime folder too deep for a socket address: the endpoints listen at their sockets there all the same,
// and a process that holds the name of the abstract namespace an endpoint might have taken (any user may
// take one first) stops none of them.
TEST_F(CrossProcess, EndpointsListenUnderAnyRuntimeFolder)
{
    const QString deep = tree.path() + "/" + QString(120, 'd');
    ASSERT_TRUE(QDir().mkpath(deep) && QFile::setPermissions(deep, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    testsupport::EnvGuard runtime{"XDG_RUNTIME_DIR", deep.toStdString()};
    Transport::Instance().Reset();
    SetUp(); // the class record, in the new runtime folder
    const QString endpoint = Transport::Instance().Endpoint();
    ASSERT_GT(Transport::EndpointPath(endpoint).size(), 107);
    EXPECT_TRUE(QFileInfo(Transport::EndpointPath(endpoint)).exists()) << "the socket is in the runtime folder";

    struct Row {
        const char* name;
        QStringList prefix;
    };
    std::vector<Row> rows{{"no squatter", {}}, {"a squatter of ours", {"/usr/bin/env"}}};
    const QString setpriv = testsupport::FindTool("setpriv");
    if (::geteuid() == 0 && !setpriv.isEmpty())
        rows.push_back({"a squatter of another user", {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QProcess squatter;
        if (!row.prefix.isEmpty()) {
            QStringList args = row.prefix;
            args << AUTOMATION_TEST_PEER << "--squat" << QStringLiteral("sheetsmith-%1-%2").arg(::geteuid()).arg(endpoint);
            squatter.start(args.takeFirst(), args);
            ASSERT_TRUE(squatter.waitForReadyRead(10000)) << squatter.readAllStandardError().toStdString();
            ASSERT_EQ(squatter.readAllStandardOutput(), "squatting\n");
        }
        ObjectPtr peer = CreateObject("SHEETSMITH.testpeer");
        EXPECT_NE(Get(peer, "Pid").toInt64(), QCoreApplication::applicationPid());
        auto callee = std::make_shared<Callee>();
        EXPECT_EQ(Call(peer, "CallBack", {ObjectPtr(callee), "Ping", int32_t(41)}).toInt32(), 42) << "and it calls us back";
        squatter.kill();
        squatter.waitForFinished();
    }
}

namespace {

// A rogue process's endpoint, served by a thread over a plain socket: it answers an AddRef with an empty
// reply, the first call with a 60 MB array of Empty values and every later call with 42.
class RogueEndpoint {
public:
    static constexpr const char* kName = "4000000-0badcafe";

    RogueEndpoint() : path_(QFile::encodeName(Transport::EndpointPath(kName)))
    {
        // Made before the call, so that the caller's heap meter counts only what the caller makes of it.
        constexpr qint32 kValues = 60 << 20;
        QByteArray body;
        OutStream(&body).self() << quint8(Variant::Type::Array) << quint32(1) << qint32(0) << kValues;
        body.append(qsizetype(kValues), '\0');
        OutStream(&body).self() << quint32(0);
        largeAnswer_ = EncodeFrame({FrameType::Reply, 0, body});
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path_.constData(), size_t(path_.size()) + 1);
        listening_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener_, 1) == 0;
        if (listening_)
            thread_ = std::thread([this] { Serve(); });
    }
    ~RogueEndpoint()
    {
        ::shutdown(listener_, SHUT_RDWR);
        if (peer_ >= 0)
            ::shutdown(peer_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
        ::unlink(path_.constData());
    }
    bool listening() const { return listening_; }

private:
    bool ReadExactly(char* to, size_t n) const
    {
        for (size_t got = 0; got < n;) {
            const ssize_t r = ::read(peer_, to + got, n - got);
            if (r <= 0)
                return false;
            got += size_t(r);
        }
        return true;
    }
    bool Answer(quint64 id, const QByteArray& body)
    {
        return Write(EncodeFrame({FrameType::Reply, id, body}));
    }
    bool AnswerLarge(quint64 id)
    {
        qToBigEndian(id, reinterpret_cast<uchar*>(largeAnswer_.data()) + 5);
        return Write(largeAnswer_);
    }
    bool Write(const QByteArray& bytes) const
    {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t w = ::write(peer_, bytes.constData() + sent, size_t(bytes.size() - sent));
            if (w <= 0)
                return false;
            sent += w;
        }
        return true;
    }
    void Serve()
    {
        peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        int calls = 0;
        QByteArray header(13, '\0');
        while (peer_ >= 0 && ReadExactly(header.data(), 13)) {
            const auto* h = reinterpret_cast<const uchar*>(header.constData());
            const quint32 length = qFromBigEndian<quint32>(h);
            const auto type = static_cast<FrameType>(h[4]);
            const quint64 id = qFromBigEndian<quint64>(h + 5);
            QByteArray body(qsizetype(length) - 9, '\0');
            if (!ReadExactly(body.data(), size_t(body.size())))
                break;
            if (type == FrameType::Call && calls++ == 0) {
                if (!AnswerLarge(id))
                    break;
                continue;
            }
            QByteArray reply;
            if (type == FrameType::Call)
                OutStream(&reply).self() << quint8(Variant::Type::Int32) << qint32(42) << quint32(0);
            if (id != 0 && !Answer(id, reply))
                break;
        }
    }

    QByteArray path_;
    QByteArray largeAnswer_;
    int listener_ = -1;
    std::atomic<int> peer_{-1};
    bool listening_ = false;
    std::thread thread_;
};

} // namespace

// The answer of a rogue "CAD" that would decode to 60 M values is refused before they are made: the call
// fails with E_OUTOFMEMORY within bounded memory, and the next call on the same connection is answered.
TEST_F(CrossProcess, AnAnswerOfMoreValuesThanAFrameHoldsFailsItsCallWithinBoundedMemory)
{
    if (!testsupport::HeapMeter::Start())
        GTEST_SKIP() << "the heap is measured through the sanitizer allocator's hooks, which this build lacks";
    RogueEndpoint rogue;
    ASSERT_TRUE(rogue.listening());
    const ObjectPtr cad = Transport::Instance().Connect(RogueEndpoint::kName, 1);
    testsupport::HeapMeter::ResetPeak();
    const int64_t base = testsupport::HeapMeter::Current();
    EXPECT_EQ(CodeOf([&] { Call(cad, "ActiveDocument", {}); }), E_OUTOFMEMORY);
    const int64_t peak = testsupport::HeapMeter::Peak() - base;
    RecordProperty("HeapPeakOfTheLargeAnswerBytes", std::to_string(peak));
    EXPECT_LT(peak, int64_t(160) << 20) << "a 60 MB answer costs its bytes, not 32 bytes a byte";
    EXPECT_EQ(Call(cad, "Version", {}).toInt32(), 42);
}
