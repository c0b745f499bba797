// Binding to a CAD registered with the shared server: the command line's switches against a shared
// registry that holds simulated CADs.
#include "cadlink/CadBinding.h"
#include "cadlink/tests/SharedServerSupport.h"

using namespace linktest;

namespace {

class Binding : public LinkTest {
protected:
    // Three registrations of the running simulated AutoCAD, versions 20, 21 and 22.
    void Register()
    {
        // The same application goes in three times and only the version tells the entries apart:
        // /hpsvr:1 must give 21 and /hpsvr:2 must give 22.
        for (double version : {20.0, 21.0, 22.0})
            keeper.Add(sim->application(), version, cadAcad);
    }

    InProcessKeeper keeper;
};

TEST_F(Binding, SwitchTable)
{
    struct Row {
        const char* name;
        QStringList parameters;
        int32_t cadType;
        int32_t cadVersion;
        bool supplied;
        bool connected;
        int useVba = -1; // -1: not looked at (the platform's set-up decides)
        bool automation = true;
    };
    // Each scan meets a full list, so a row that binds nothing does so because of its switches:
    // had the scan not stopped at /cad:abc, the valid /hpsvr:0 after it would have given version
    // 20.
    const Row rows[] = {
        {"the index switch in capitals binds the third entry", {"/HPSVR:2"}, cadAcad, 22, true, true},
        {"the recent switch in small letters is no switch", {"/recenthpapp"}, cadNone, 0, false, false},
        {"the newest entry, then platform 12", {"/RecentHpApp", "/cad:12"}, cadAcad, 22, true, true},
        {"letters after /cad: stop the scan", {"/cad:abc", "/hpsvr:0"}, cadNone, 0, false, false},
        {"/cadnousevba alone does nothing", {"/cadnousevba"}, cadNone, 0, false, false, 1},
        {"an index out of range binds nothing", {"/hpsvr:7"}, cadNone, 0, false, false},
        {"a word for the index binds nothing", {"/hpsvr:x"}, cadNone, 0, false, false},
        {"the overrides act with /cad:", {"/CADNOUSEVBA", "/cad:12", "/cadddde"}, cadAcad, 0, false, true, 0, false},
        {"short parameters are skipped", {"/cad", "/hpsvr:1"}, cadAcad, 21, true, true},
    };
    StartSim(QStringLiteral("autocad"));
    for (const Row& r : rows) {
        // An entry's object can be handed out only once, so resetting the state is not enough. The
        // list is emptied and filled again, or a later row would find its entry and still not be
        // connected.
        ResetCadLinkState();
        hookplane::ClearCadAppList();
        Register();
        hookplane::BindCadFromArguments(r.parameters);
        const CadLinkState& s = CadLink();
        EXPECT_EQ(s.platform.CadType, r.cadType) << r.name;
        // The version is compared only when the server supplied the CAD; the 0 in the other rows
        // is not looked at.
        if (r.supplied) {
            EXPECT_EQ(s.platform.CadVersion, r.cadVersion) << r.name;
        }
        EXPECT_EQ(s.connection.ServerSuppliedApp, r.supplied) << r.name;
        EXPECT_EQ(s.connection.CadConnected, r.connected) << r.name;
        if (r.useVba >= 0) {
            EXPECT_EQ(s.settings.hpUseVbaMacro, r.useVba == 1) << r.name;
        }
        // Only a row that expects automation off is checked; the default true asserts nothing.
        if (!r.automation) {
            EXPECT_FALSE(s.settings.useaxauto) << r.name;
        }
        // Being bound is not being linked: LinkOpen stays false even in the rows where
        // CadConnected is true.
        EXPECT_FALSE(s.connection.LinkOpen) << r.name;
    }
}

TEST_F(Binding, AnEntryHandedOutTwiceIsNotConnected)
{
    StartSim(QStringLiteral("autocad"));
    Register();
    hookplane::BindCadFromArguments({QStringLiteral("/hpsvr:2")});
    ASSERT_TRUE(CadLink().connection.CadConnected);
    // Only the link's state is reset; the registration stays, with its object already given away.
    // The second binding therefore still reports the server and the type, but has no object to
    // connect to.
    ResetCadLinkState();
    hookplane::BindCadFromArguments({QStringLiteral("/hpsvr:2")});
    EXPECT_TRUE(CadLink().connection.ServerSuppliedApp);
    EXPECT_EQ(CadLink().platform.CadType, cadAcad);
    EXPECT_FALSE(CadLink().connection.CadConnected) << "an empty object counts as not connected";
    EXPECT_FALSE(CadLink().connection.LinkOpen);
}

TEST_F(Binding, WithoutASharedServerNothingIsBound)
{
    keeper.Withdraw();
    EXPECT_EQ(hookplane::BindRecentServerCad(), 0);
    hookplane::BindCadFromArguments({QStringLiteral("/hpsvr:0")});
    EXPECT_EQ(CadLink().platform.CadType, cadNone);
    EXPECT_FALSE(CadLink().connection.ServerSuppliedApp);
}

} // namespace
