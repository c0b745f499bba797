// The server object inside the CAD: the self-test once per InitCad on MicroStation V8, AutoCAD and
// IntelliCAD, a CAD without the server library, and the routine library's checks before anything is sent.
#include "cadlink/CadServerInCad.h"
#include "cadlink/tests/SharedServerSupport.h"

using namespace linktest;

namespace {

// Checks the server object's self-test and routine calls by what the simulated CAD's journal says
// reached it. ServerTestState carries the result between calls: -1 after InitCad, then 1 for a
// passed test or 0 for a failed one, and later calls rely on it until the next InitCad. An
// InProcessKeeper has to be alive for the CAD to find the server, so the test of a missing library
// leaves it out. The last test compares the Lisp texts and library paths without a CAD.
class ServerInCad : public LinkTest {
protected:
    // Counts the journal lines that contain the text, from the last Clear on.
    qsizetype Sent(const char* what) { return Journal().filter(QLatin1String(what)).size(); }
};

TEST_F(ServerInCad, SelfTestOncePerInitCad)
{
    struct Row {
        const char* profile;
        int32_t type;
        const char* sent; // what reaches the CAD for the test
    };
    const Row rows[] = {{"microstation-v8", cadUstn8, "CreateObjectInMicroStation"},
                        {"autocad", cadAcad, "lisp load"},
                        {"intellicad", cadIcad, "lisp load"}};
    for (const Row& r : rows) {
        // Lives for one row: its classes are registered before the CAD connects and withdrawn once
        // the row has reset the simulator and link.
        const InProcessKeeper keeper;
        Connect(r.profile, r.type);
        EXPECT_EQ(CadLink().connection.ServerTestState, -1) << r.profile;
        EXPECT_TRUE(hookplane::TestServerInCad()) << r.profile << "\n" << Std(Journal().join('\n'));
        // Answered from the stored state; the single journal entry checked below proves that the
        // CAD was not asked twice.
        EXPECT_TRUE(hookplane::TestServerInCad()) << r.profile;
        EXPECT_EQ(CadLink().connection.ServerTestState, 1) << r.profile;
        EXPECT_EQ(Sent(r.sent), 1) << r.profile << "\n" << Std(Journal().join(QLatin1Char(10)));
        EXPECT_FALSE(CadLink().connection.LinkOpen) << r.profile;
        // The next InitCad tests again.
        sim->journal().Clear();
        // InitCad puts the state back to untested; as the journal was cleared, the one entry
        // counted below belongs to the new test.
        ASSERT_EQ(InitCad(), 1);
        DisconnectCad();
        EXPECT_TRUE(hookplane::TestServerInCad()) << r.profile;
        EXPECT_EQ(Sent(r.sent), 1) << r.profile;
        sim.reset();
        ResetCadLinkState();
    }
}

TEST_F(ServerInCad, WithoutTheServerLibraryNothingIsCalled)
{
    Connect("microstation-v8", cadUstn8);
    EXPECT_FALSE(hookplane::TestServerInCad()) << Std(Journal().join(QLatin1Char(10)));
    EXPECT_EQ(CadLink().connection.ServerTestState, 0);
    // The failed self-test may have left its own entry, so the journal is emptied to show what the
    // routine call alone sends.
    sim->journal().Clear();
    EXPECT_FALSE(hookplane::RunServerDllFunc({}, QStringLiteral("hpDumpProc"), QStringLiteral("dump.txt")));
    EXPECT_EQ(Sent("CreateObjectInMicroStation"), 0) << "no second attempt";
    EXPECT_EQ(Sent("RunHpDllFunc"), 0);
}

TEST_F(ServerInCad, RoutineLibraryChecksComeBeforeTheCall)
{
    const InProcessKeeper keeper;
    Connect("microstation-v8", cadUstn8);
    // A base path without its ending: the library looked for is this plus "64.so", so the plain
    // .so written next does not count.
    const QString base = tree.file(QStringLiteral("lib/SheetsmithLib"));
    tree.write(QStringLiteral("lib/SheetsmithLib.so"), "not the 64-bit library");
    EXPECT_FALSE(hookplane::RunServerDllFunc(base, QStringLiteral("hpDumpProc"), QStringLiteral("dump.txt")))
        << "only the library the server loads counts";
    // With the right file in place, the two refusals below come from the arguments: a double quote
    // in the routine name, then the path C:\dump.txt.
    tree.write(QStringLiteral("lib/SheetsmithLib64.so"), "library");
    EXPECT_FALSE(hookplane::RunServerDllFunc(base, QStringLiteral("hpDump\"Proc"), QStringLiteral("dump.txt")));
    EXPECT_FALSE(hookplane::RunServerDllFunc(base, QStringLiteral("hpDumpProc"), QStringLiteral("C:\\dump.txt")));
    EXPECT_EQ(Sent("RunHpDllFunc"), 0);
}

TEST_F(ServerInCad, TextsAndBasePaths)
{
    // Backslashes are doubled for Lisp: C:\t\1 is sent as C:\\t\\1, since Lisp would read a single
    // \t as a tab.
    EXPECT_EQ(hookplane::ServerSelfTestLisp(22, 12, QStringLiteral("C:\\t\\1")),
              QStringLiteral("(vl-load-com) (setq hpapp (vlax-create-object \"HookplaneSvr.HpApplication\")) (vlax-invoke-method "
                             "hpapp 'Test (vlax-get-Acad-Object) 22 12 \"C:\\\\t\\\\1\") (vlax-release-object hpapp)"));
    EXPECT_EQ(hookplane::ServerRoutineLisp(0, 21, QStringLiteral("C:\\p\\XLib"), QStringLiteral("hpDumpProc"), QStringLiteral("a b")),
              QStringLiteral("(vl-load-com) (setq hpapp (vlax-create-object \"HookplaneSvr.HpApplication\")) (vlax-invoke-method "
                             "hpapp 'RunHpDllFunc (vlax-get-Acad-Object) 0 21 \"C:\\\\p\\\\XLib\" \"hpDumpProc\" \"a b\") "
                             "(vlax-release-object hpapp)"));
    const QFileInfo program(QCoreApplication::applicationFilePath());
    // An empty name gives the program's own path plus "Lib", so /opt/x/tool becomes
    // /opt/x/toolLib; a bare name is placed beside the program and an absolute path is kept.
    EXPECT_EQ(hookplane::RoutineLibraryBase({}), program.absolutePath() + u'/' + program.completeBaseName() + QStringLiteral("Lib"));
    EXPECT_EQ(hookplane::RoutineLibraryBase(QStringLiteral("Other")), program.absolutePath() + QStringLiteral("/Other"));
    EXPECT_EQ(hookplane::RoutineLibraryBase(QStringLiteral("/opt/x/Other")), QStringLiteral("/opt/x/Other"));
}

} // namespace
