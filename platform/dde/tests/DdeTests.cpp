#include "platform/automation/Dispatch.h"
#include "platform/automation/MessageFilter.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/automation/RuntimeFolder.h"
#include "platform/automation/Transport.h"
#include "platform/dde/Dde.h"
#include "platform/dde/tests/peer/DdeTestPeer.h"
#include "testdata/support/HeapMeter.h"
#include "testdata/support/OwnProcess.h"
#include "testdata/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A registered server of this process whose topic keeps each command it is given.
struct RecordingServer {
    RecordingServer(const QString& service, const QString& topic) : server(service)
    {
        server.AddTopic(topic, [this](const QString& c) {
            executed << c;
            return true;
        });
        server.Register();
    }
    dde::Server server;
    QStringList executed;
};

class Dde : public ::testing::Test {
protected:
    void TearDown() override { automation::Transport::Instance().Reset(); }

    // Starts the peer and waits for its "ready".
    static bool StartPeer(QProcess& peer, const QStringList& args)
    {
        peer.start(DDE_TEST_PEER, args);
        return peer.waitForStarted(240000) && peer.waitForReadyRead(240000) && peer.readLine().trimmed() == "ready";
    }

    // Serves the event loop until `done` answers true; the bound only ends a test whose peer never acts.
    static bool ServeUntil(const std::function<bool()>& done)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return done();
    }

    testsupport::TempTree tree;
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
    RecordingServer server("Ustn", "keyin");
    const QStringList& executed = server.executed;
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
    testsupport::InOwnProcessGroup(cad); // it is stopped below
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
    QFile(gate + "3").open(QIODevice::WriteOnly);
    ASSERT_TRUE(flood.waitForFinished(240000));
    EXPECT_EQ(flood.exitCode(), 0) << flood.readAllStandardError().toStdString();
    EXPECT_LE(executed, 256);
    EXPECT_LE(executedBytes, qint64(16) << 20);
    const int waited = executed;
    // The peer's execute waits while this process waits for the peer: it is posted, and runs after the call.
    EXPECT_TRUE(automation::Call(cadObject, "Execute", {"Sheetsmith", "command", "after", false}).toBool());
    EXPECT_TRUE(ServeUntil([&] { return executed == waited + 1; })) << "the process serves its peers afterwards";
    cad.kill();
    cad.waitForFinished();
}

// Wherever the runtime folder lies (the endpoint's socket path about the size a socket address holds,
// or a folder of 200 characters), this process and its peers serve and reach each other, over DDE and
// by automation.
TEST_F(Dde, ProcessesServeAndReachEachOtherUnderAnyRuntimeFolder)
{
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString suffix = QStringLiteral("/sheetsmith/endpoints/%1-00000000").arg(pid);
    struct Row {
        const char* name;
        qsizetype folderLength = 0, socketPathLength = 0;
    };
    for (const Row& row : {Row{"socket path of 105 bytes", 0, 105}, Row{"of 106", 0, 106}, Row{"of 107", 0, 107},
                           Row{"of 108", 0, 108}, Row{"runtime folder of 200 characters", 200, 0}}) {
        SCOPED_TRACE(row.name);
        const qsizetype folderLength = row.folderLength ? row.folderLength : row.socketPathLength - suffix.size();
        const QString base = tree.path() + "/";
        ASSERT_GT(folderLength, base.size());
        const QString folder = base + QString(folderLength - base.size(), QLatin1Char('d'));
        ASSERT_TRUE(QDir().mkpath(folder) && QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        testsupport::EnvGuard runtime{"XDG_RUNTIME_DIR", folder.toStdString()};
        automation::Transport::Instance().Reset();
        const QString endpoint = automation::Transport::Instance().Endpoint();
        if (row.socketPathLength) {
            ASSERT_EQ(automation::Transport::EndpointPath(endpoint).toUtf8().size(), row.socketPathLength);
        }

        RecordingServer server("Sheetsmith", "command");
        const QStringList& executed = server.executed;
        QProcess client, ddeServer;
        ASSERT_TRUE(StartPeer(client, {"--client"}));
        ASSERT_TRUE(StartPeer(ddeServer, {"Ustn", "keyin", tree.file("keyins.txt")}));

        // By automation to the peer, and from it over DDE back here (served once the call has ended).
        const Variant peer = automation::GetActiveObject(ddetest::kClientClass);
        EXPECT_TRUE(automation::Call(peer, "Execute", {"Sheetsmith", "command", "from the peer", false}).toBool());
        ServeUntil([&] { return !executed.isEmpty(); });
        EXPECT_EQ(executed, QStringList{"from the peer"});

        // Over DDE to the other peer.
        dde::Conversation conv;
        ASSERT_TRUE(conv.Open("Ustn", "keyin"));
        EXPECT_TRUE(conv.Execute("place line", true));
        EXPECT_EQ(tree.read("keyins.txt"), "place line\n");
        QFile::remove(tree.file("keyins.txt"));
        conv.Close();

        for (QProcess* p : {&client, &ddeServer}) {
            p->kill();
            p->waitForFinished();
        }
    }
}

// A server in a pid namespace of its own (as in a container) is reached from here, where its pid means
// another process, and its record stays.
TEST_F(Dde, AServerInItsOwnPidNamespaceIsReachedFromOutsideAndKeepsItsRecord)
{
    const QString unshare = testsupport::FindTool("unshare");
    if (unshare.isEmpty())
        GTEST_SKIP() << "unshare is needed to start a process in a pid namespace of its own";
    QStringList options;
    QByteArray refusal;
    for (const QStringList& tried : {QStringList{"--pid", "--fork", "--kill-child"},
                                     QStringList{"--user", "--map-root-user", "--pid", "--fork", "--kill-child"}}) {
        QProcess probe;
        probe.start(unshare, tried + QStringList{"true"});
        if (probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
            options = tried;
            break;
        }
        refusal = probe.readAllStandardError();
    }
    if (options.isEmpty())
        GTEST_SKIP() << "the kernel refuses a new pid namespace: " << refusal.toStdString();

    QProcess server;
    server.start(unshare, options + QStringList{DDE_TEST_PEER, "AutoCAD.R20.DDE", "SYSTEM", tree.file("executed.txt")});
    ASSERT_TRUE(server.waitForStarted(240000) && server.waitForReadyRead(240000) && server.readLine().trimmed() == "ready")
        << server.readAllStandardError().toStdString();
    const QStringList records = automation::ListRecords("dde");
    ASSERT_EQ(records.size(), 1);
    const QString tag = automation::ReadRecord(records[0])->value("process");
    EXPECT_EQ(tag.section(':', 0, 0), "1") << "the pid as its own namespace numbers it";

    dde::Conversation conv;
    ASSERT_TRUE(conv.Open("AutoCAD.R20.DDE", "SYSTEM"));
    EXPECT_TRUE(conv.Execute("_line", true));
    EXPECT_EQ(tree.read("executed.txt"), "_line\n");
    conv.Close();
    EXPECT_EQ(automation::ListRecords("dde"), records) << "the record of a process judged elsewhere stays";
    dde::Conversation again;
    EXPECT_TRUE(again.Open("AutoCAD.R20.DDE", "SYSTEM")) << "and every later client finds it";

    server.kill(); // unshare, whose child ends with it
    server.waitForFinished();
}
