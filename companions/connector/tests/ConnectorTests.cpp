// The connector's class in process: the shared server looked up afresh, the keeper's start and the
// retries on the clock seam, forwarding, and routine calls in the connector's own process.
#include "companions/connector/HookplaneSvrCon_Impl.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/os/Clock.h"
#include "server/HookplaneSvr_Impl.h"
#include "server/HookplaneSvr_TLB.h"
#include "server/CadAppList.h"
#include "server/tests/ServerTestSupport.h"

#include <gtest/gtest.h>

using namespace automation;

namespace {

class Connector : public ::testing::Test {
protected:
    void SetUp() override { hookplane::ClearCadAppList(); }
    void TearDown() override
    {
        if (published)
            RevokeActiveObject(published);
        hookplane::ReleaseSharedServer();
        hookplane::SetKeeperPath({});
        hookplane::ClearCadAppList();
    }
    void Publish()
    {
        server = std::make_shared<hookplane::THpApplication>();
        published = RegisterActiveObject(server, hookplane::kHpApplicationClass);
    }

    testsupport::TempTree tree;
    os::VirtualClock clock;
    os::ScopedClock scoped{clock};
    Variant connector{ObjectPtr(std::make_shared<hookplane::THpConApplication>())};
    ObjectPtr server;
    uint32_t published = 0;
};

TEST_F(Connector, WithoutKeeperTheSharedServerIsAnIntegerZeroAtOnce)
{
    hookplane::SetKeeperPath(tree.file("HookplaneSvrTray"));
    const Variant answer = Get(connector, "HpSvrObj");
    EXPECT_EQ(answer.type(), Variant::Type::Int32);
    EXPECT_EQ(answer.toInt32(), 0);
    EXPECT_EQ(clock.Elapsed(), 0);
    Call(connector, "AddCadApp", {Variant(), 0.0, int32_t(12)}); // nothing to forward to: still S_OK
}

TEST_F(Connector, AKeeperThatNeverPublishesCostsThreeWaits)
{
    // A keeper program that ends without publishing anything.
    const QString keeper = servertest::WriteRecorder(tree, "HookplaneSvrTray");
    hookplane::SetKeeperPath(keeper);
    EXPECT_EQ(Get(connector, "HpSvrObj").toInt32(), 0);
    EXPECT_EQ(clock.Elapsed(), 4000);
    EXPECT_EQ(servertest::WaitForLines(tree.file("calls.txt"), 1), "\n"); // started once, without arguments
}

TEST_F(Connector, CallsReachTheSharedServer)
{
    Publish();
    const ObjectPtr cad = std::make_shared<hookplane::THpApplication>(); // any object stands for the CAD
    Call(connector, "AddCadApp", {Variant(cad), 22.0, int32_t(12)});
    Call(connector, "AddCadApp", {Variant(cad), 8.0, int32_t(21)});
    const Variant shared = Get(connector, "HpSvrObj");
    EXPECT_EQ(shared.toObject(), server);
    EXPECT_EQ(Get(shared, "CadAppCount").toInt32(), 2);
    EXPECT_EQ(Get(shared, "CadAppItemType", {int32_t(1)}).toInt32(), 21);
    EXPECT_EQ(Get(shared, "CadAppItemIUnk", {int32_t(0)}).toObject(), cad);
    // A failing forwarded call is swallowed; RunHpApp registers through the shared server too.
    Call(connector, "RunHpApp", {Variant(cad), 1.0, int32_t(12), QStringLiteral("nobody")});
    EXPECT_EQ(Get(shared, "CadAppCount").toInt32(), 3);
    EXPECT_EQ(clock.Elapsed(), 0);
}

TEST_F(Connector, RoutineLibraryIsLoadedAsGiven)
{
    const QString file = QStringLiteral(TEST_ROUTINES_FILE);
    const QString log = tree.file("routine.log");
    Call(connector, "RunHpDllFunc", {Variant(), 7.0, int32_t(2), file, QStringLiteral("hpCount"), log});
    const QString base = file.left(file.size() - 5); // "...TestRoutines64.so" less "64.so"
    Call(connector, "RunHpDllFunc", {Variant(), 7.0, int32_t(2), base, QStringLiteral("hpCount"), log});
    EXPECT_EQ(tree.read("routine.log"), QByteArray("1 7 2 none\n"));
    try {
        Call(connector, "RunHpDllFunc", {Variant(), 7.0, int32_t(2), file, QStringLiteral("hpFail"), log});
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.hr(), static_cast<HResult>(0x80041234u));
        EXPECT_EQ(e.source(), QString::fromLatin1(hookplane::kConnectorProgId));
    }
}

} // namespace
