// The server object inside the cadsim program: the server module registered as installed, loaded by the
// CAD into its own process for the self-test and the routine, which tells the CAD what it received.
#include "cadlink/CadServerInCad.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/tests/ProgramLinkTest.h"

#include "server/HookplaneSvr_TLB.h"

#include <QFileInfo>
#include <dlfcn.h>

using namespace linktest;

namespace {

class ServerInCadProgram : public ProgramLinkTest {
protected:
    void SetUp() override
    {
        // Registered from its folder, as the keeper does at its start; it stays loaded here.
        void* module = ::dlopen(SERVER_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << ::dlerror();
        ASSERT_EQ(reinterpret_cast<hookplane::TDllRegisterServer>(::dlsym(module, hookplane::kRegisterEntry))(), automation::S_OK);
        ProgramLinkTest::SetUp();
    }
    static QString JournalText() { return automation::Get(CadsimControl(), QStringLiteral("Journal")).toString(); }
};

TEST_F(ServerInCadProgram, SelfTestAndRoutineRunInsideEachFamily)
{
    // The routine library as the CAD side installs it: base name + "64.so".
    const QString base = QStringLiteral(CAD_ROUTINES_FILE).chopped(int(qstrlen(hookplane::kRoutineLibrarySuffix)));
    struct Row {
        const char* family;
        const char* variant;
        int32_t type;
        const char* told; // the member the routine tells the CAD through
    };
    for (const Row& r : {Row{"USTN", "microstation-v8", cadUstn8, "ShowStatus"}, Row{"ACAD", nullptr, cadAcad, "Prompt"},
                         Row{"ICAD", nullptr, cadIcad, "Prompt"}}) {
        SCOPED_TRACE(r.family);
        cads.emplace_back();
        StartCadsim(cads.back(), r.family, tree.write(QStringLiteral("script.txt"), "document C:\\dwg\\plan.dwg\nvariable SECURELOAD 0\n"),
                    r.variant);
        CadLinkStateForSetup().platform.CadType = r.type;
        ASSERT_EQ(InitCad(), 1);
        DisconnectCad();
        EXPECT_EQ(CadLink().connection.ServerTestState, -1);
        EXPECT_TRUE(hookplane::TestServerInCad()) << Std(JournalText());
        EXPECT_EQ(CadLink().connection.ServerTestState, 1);
        EXPECT_FALSE(CadLink().connection.LinkOpen);

        const CadLinkScope link;
        EXPECT_TRUE(RunServerDllFunc(base, QStringLiteral("hpDumpProc"), QStringLiteral("dump.txt")));
        const QString told = QStringLiteral("hpDumpProc %1 %2 dump.txt").arg(CadLink().platform.CadVersion).arg(r.type);
        const QStringList lines = JournalText().split(QLatin1Char('\n')).filter(told);
        ASSERT_EQ(lines.size(), 1) << Std(JournalText());
        EXPECT_TRUE(lines[0].contains(QLatin1String(r.told))) << Std(lines[0]);

        // Only the library the server loads counts: nothing reaches the CAD for a base without it.
        EXPECT_FALSE(RunServerDllFunc(tree.file(QStringLiteral("none/SheetsmithLib")), QStringLiteral("hpDumpProc"),
                                      QStringLiteral("dump.txt")));
        EXPECT_EQ(JournalText().split(QLatin1Char('\n')).filter(told).size(), 1);
        EndCad(cads.back().get());
        TakeDownLink();
        StartLink();
    }
}

} // namespace
