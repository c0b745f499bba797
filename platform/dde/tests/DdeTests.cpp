#include "platform/automation/Dispatch.h"
#include "platform/automation/MessageFilter.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/automation/RuntimeFolder.h"
#include "platform/automation/Transport.h"
#include "platform/dde/Dde.h"
#include "platform/dde/tests/peer/DdeTestPeer.h"
#include "testdata/support/HeapMeter.h"
#include "testdata/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

namespace {

class Dde : public ::testing::Test {
protected:
    void TearDown() override { automation::Transport::Instance().Reset(); }

    // Starts the peer and waits for its "ready".
    static bool StartPeer(QProcess& peer, const QStringList& args)
    {
        peer.start(DDE_TEST_PEER, args);
        return peer.waitForStarted(240000) && peer.waitForReadyRead(240000) && peer.readLine().trimmed() == "ready";
    }

    testsupport::TempTree tree;
    testsupport::EnvGuard noXdg{"XDG_RUNTIME_DIR", std::nullopt};
};

} // namespace

TEST_F(Dde, ExecutesInProcessWithAndWithoutWaiting)
{
    QStringList executed;
    dde::Server server("Sheetsmith");
    server.AddTopic("command", [&](const QString& c) {
        executed << c;
        return c != "bad";
    });
    server.Register();

    dde::Conversation conv;
    EXPECT_FALSE(conv.Open("Sheetsmith", "other"));
    EXPECT_FALSE(conv.Open("Nobody", "command"));
    ASSERT_TRUE(conv.Open("SHEETSMITH", "Command"));
    EXPECT_TRUE(conv.Execute("load a.tif", true));
    EXPECT_FALSE(conv.Execute("bad", true));
    EXPECT_TRUE(conv.Execute("later", false));
    EXPECT_EQ(executed, QStringList({"load a.tif", "bad"})); // the unwaited one runs from the event loop
    QCoreApplication::processEvents();
    EXPECT_EQ(executed.last(), "later");

    conv.Close();
    EXPECT_FALSE(conv.Execute("closed", true));
    server.Unregister();
    EXPECT_FALSE(conv.Open("Sheetsmith", "command"));
}

TEST_F(Dde, ExecutesInAnotherProcessAndForgetsAKilledServer)
{
    const QString log = tree.file("executed.txt");
    QProcess server;
    ASSERT_TRUE(StartPeer(server, {"AutoCAD.R20.DDE", "SYSTEM", log}));

    dde::Conversation conv;
    EXPECT_FALSE(conv.Open("AutoCAD.R20.DDE", "keyin"));
    ASSERT_TRUE(conv.Open("autocad.r20.dde", "system"));
    EXPECT_TRUE(conv.Execute("(command \"_zoom\" \"_e\")", true));
    EXPECT_TRUE(conv.Execute("nowait", false));
    EXPECT_FALSE(conv.Execute("fail", true)); // answered after the unwaited one: one connection keeps order
    EXPECT_EQ(tree.read("executed.txt"), "(command \"_zoom\" \"_e\")\nnowait\nfail\n");

    EXPECT_FALSE(conv.ServerGone());
    server.kill();
    server.waitForFinished();
    // The event loop learns that the server went; the bound guards only against a hang.
    QElapsedTimer waited;
    waited.start();
    while (!conv.ServerGone() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(conv.ServerGone());
    EXPECT_FALSE(conv.Execute("gone", true));
    EXPECT_FALSE(conv.Open("AutoCAD.R20.DDE", "SYSTEM"));
    EXPECT_TRUE(automation::ListRecords("dde").isEmpty());
}

TEST_F(Dde, AServerBlockedInACallServesDdeAfterTheCall)
{
    QStringList executed;
    dde::Server server("Ustn");
    server.AddTopic("keyin", [&](const QString& c) {
        executed << c;
        return true;
    });
    server.Register();
    QProcess client;
    ASSERT_TRUE(StartPeer(client, {"--client"}));

    // The peer's DDE request reaches this process while it waits for the peer's answer: it waits too.
    const Variant peer = automation::GetActiveObject(ddetest::kClientClass);
    EXPECT_TRUE(automation::Call(peer, "Execute", {"USTN", "KEYIN", "place line", false}).toBool());
    EXPECT_TRUE(executed.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(executed, QStringList{"place line"});
    client.kill();
    client.waitForFinished();
}

namespace {

// The message filter of a call into a stopped CAD: while the call waits it opens the flooding peer's
// gates in turn, measures the heap after each part of the flood, and at the end lets the CAD go on.
class StoppedCadWatch : public automation::MessageFilter {
public:
    StoppedCadWatch(QString gate, QString answers, qint64 cad) : gate_(std::move(gate)), answers_(std::move(answers)), cad_(cad) {}

    uint32_t HandleInComingCall(uint32_t, int64_t) override { return automation::SERVERCALL_ISHANDLED; }
    int64_t RetryRejectedCall(int64_t, uint32_t) override { return -1; }
    int64_t ReplyOverdue(int64_t elapsedMs) override
    {
        const int answered = Lines();
        if (step_ == 0) {
            base_ = testsupport::HeapMeter::Current();
            Touch(gate_);
            step_ = 1;
        } else if (step_ == 1 && answered == 1) {
            afterPosts = testsupport::HeapMeter::Current() - base_;
            testsupport::HeapMeter::ResetPeak();
            base_ = testsupport::HeapMeter::Current();
            Touch(gate_ + "2");
            step_ = 2;
        } else if (step_ == 2 && answered == 2) {
            bigFramePeak = testsupport::HeapMeter::Peak() - base_;
            ::kill(static_cast<pid_t>(cad_), SIGCONT);
            step_ = 3;
        }
        // The bound only ends a test whose peer never acts.
        return elapsedMs < 300000 ? 20 : -1;
    }

    int64_t afterPosts = -1;
    int64_t bigFramePeak = -1;

private:
    int Lines() const
    {
        QFile f(answers_);
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    }
    static void Touch(const QString& file)
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
    }

    QString gate_, answers_;
    qint64 cad_;
    int step_ = 0;
    int64_t base_ = 0;
};

} // namespace

// A peer floods this process with posted executes and a call frame that decodes to 60 M values while it
// waits for a stopped CAD: what waits is bounded, the rest refused with its error, and the heap stays
// within bounds; afterwards the process answers again.
TEST_F(Dde, AFloodDuringAStoppedCadsCallIsRefusedWithinBoundedMemory)
{
    if (!testsupport::HeapMeter::Start())
        GTEST_SKIP() << "the heap is measured through the sanitizer allocator's hooks, which this build lacks";
    int executed = 0;
    qint64 executedBytes = 0;
    dde::Server server("Sheetsmith");
    server.AddTopic("command", [&](const QString& c) {
        ++executed;
        executedBytes += c.size() * 2;
        return true;
    });
    server.Register();
    QProcess cad, flood;
    ASSERT_TRUE(StartPeer(cad, {"--client"}));
    const Variant cadObject = automation::GetActiveObject(ddetest::kClientClass);
    const QString gate = tree.file("gate"), answers = tree.file("answers.txt");
    flood.start(DDE_TEST_PEER, {"--flood", automation::Transport::EndpointPath(automation::Transport::Instance().Endpoint()),
                                gate, answers});
    ASSERT_TRUE(flood.waitForStarted(240000));

    auto watch = std::make_shared<StoppedCadWatch>(gate, answers, cad.processId());
    const auto before = automation::RegisterMessageFilter(watch);
    ASSERT_EQ(::kill(static_cast<pid_t>(cad.processId()), SIGSTOP), 0);
    const Variant answered = automation::Call(cadObject, "Execute", {"Nobody", "none", "x", false});
    automation::RegisterMessageFilter(before);
    EXPECT_FALSE(answered.toBool());
    ASSERT_TRUE(flood.waitForFinished(240000));
    EXPECT_EQ(flood.exitCode(), 0) << flood.readAllStandardError().toStdString();

    const QList<QByteArray> lines = tree.read("answers.txt").trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "4 8007000e") << "the execute past the bound is answered E_OUTOFMEMORY";
    EXPECT_EQ(lines[1], "4 8007000e") << "the frame is refused before its values are made";
    RecordProperty("HeapAfterPostsBytes", std::to_string(watch->afterPosts));
    RecordProperty("HeapPeakOfTheLargeFrameBytes", std::to_string(watch->bigFramePeak));
    EXPECT_LT(watch->afterPosts, int64_t(48) << 20) << "1000 posts of 1 MB wait in bounded memory";
    EXPECT_LT(watch->bigFramePeak, int64_t(160) << 20) << "a 60 MB frame costs its bytes, not 32 bytes a byte";

    QCoreApplication::processEvents();
    EXPECT_GT(executed, 0) << "what waited runs after the call";
    EXPECT_LE(executed, 256);
    EXPECT_LE(executedBytes, qint64(16) << 20);
    const int waited = executed;
    // The peer's execute waits while this process waits for the peer: it is posted, and runs after the call.
    EXPECT_TRUE(automation::Call(cadObject, "Execute", {"Sheetsmith", "command", "after", false}).toBool());
    QCoreApplication::processEvents();
    EXPECT_EQ(executed, waited + 1) << "the process serves its peers afterwards";
    cad.kill();
    cad.waitForFinished();
}
