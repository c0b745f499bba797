#include "platform/automation/Dispatch.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/automation/RuntimeFolder.h"
#include "platform/automation/Transport.h"
#include "platform/dde/Dde.h"
#include "platform/dde/tests/peer/DdeTestPeer.h"
#include "testdata/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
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
