// The real link in the test process against the cadsim program in another: the link's folders in a
// temporary tree and its log there; after each test the link taken down and the program ended.
#pragma once

#include "cadlink/tests/CadsimProcess.h"
#include "cadlink/tests/LinkTestSupport.h"

#include "platform/automation/PublishedWindows.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

namespace linktest {

class CadsimProcessTest : public ::testing::Test, public LinkFolders {
protected:
    void SetUp() override
    {
        automation::RegisterPublishedWindowsProvider();
        ResetCadLinkState();
        SetDebugLogTarget(true, tree.file(QStringLiteral("link.log")));
        SetCadLinkHost(host);
        SetCadBackend(std::make_unique<CadLinkBackend>());
    }
    void TearDown() override
    {
        TakeDownLink();
        SetDebugLogTarget(false, {});
        EndProcess(cad.get(), true);
        automation::Transport::Instance().Reset();
    }
    QString JournalText() const { return automation::Get(CadsimControl(), QStringLiteral("Journal")).toString(); }
    QString LogText() const { return QString::fromUtf8(tree.read(QStringLiteral("link.log"))); }

    std::shared_ptr<TestHost> host = std::make_shared<TestHost>();
    std::unique_ptr<QProcess> cad;
};

} // namespace linktest
