// The real link in this process against cadsim programs in others: the link's folders in a temporary
// tree, the other processes' windows seen here, and the link and the programs taken down after.
#pragma once

#include "cadlink/tests/CadsimProcess.h"
#include "cadlink/tests/LinkTestSupport.h"

#include "platform/automation/PublishedWindows.h"

namespace linktest {

class ProgramLinkTest : public ::testing::Test, public LinkFolders {
protected:
    void SetUp() override
    {
        automation::RegisterPublishedWindowsProvider();
        ResetCadLinkState();
        SetDebugLogTarget(true, tree.file(QStringLiteral("link.log")));
        StartLink();
    }
    void TearDown() override
    {
        TakeDownLink();
        SetDebugLogTarget(false, {});
        for (auto& cad : cads)
            EndCad(cad.get());
        automation::Transport::Instance().Reset();
    }
    // A fresh link: the real backend and the test's host.
    void StartLink()
    {
        SetCadLinkHost(host);
        SetCadBackend(std::make_unique<CadLinkBackend>());
    }
    // Ends a cadsim program by its process (SIGTERM), whichever control object the table shows.
    static void EndCad(QProcess* cad)
    {
        if (cad && cad->state() != QProcess::NotRunning)
            cad->terminate();
        EndProcess(cad, false);
    }

    std::shared_ptr<TestHost> host = std::make_shared<TestHost>();
    std::vector<std::unique_ptr<QProcess>> cads;
};

} // namespace linktest
