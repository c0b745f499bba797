// A person at the screen and the cadsim program stopped (SIGSTOP) while the link in this process calls
// it: the call gets no answer, the wait window shows after a second, its break ends the operation as a
// failed one, and the operations after it fail at once while the CAD owes its answer.
#include "cadlink/tests/CadsimProcessTest.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/uOLEMessageFilter.h"

#include "core/widgets/Wait.h"
#include "platform/ui/DialogService.h"
#include "testdata/support/OwnProcess.h"

#include <QPushButton>
#include <csignal>

using namespace linktest;

namespace {

// Breaks the wait as soon as its window shows, and notes when that was.
class BreakingFilter final : public IOleMessageFilter {
public:
    int64_t ReplyOverdue(int64_t elapsedMs) override
    {
        const int64_t wait = IOleMessageFilter::ReplyOverdue(elapsedMs);
        TWaitFrm* window = WaitWindow();
        if (window && window->isVisible() && !broke) {
            shownAt = elapsedMs;
            broke = true;
            window->BitBtn1->click();
        }
        return wait;
    }
    bool broke = false;
    int64_t shownAt = -1;
};

class StoppedCad : public CadsimProcessTest {
protected:
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy useDialogs{dialogs};
};

TEST_F(StoppedCad, APersonBreaksTheWaitAndTheOperationFails)
{
    StartCadsim(cad, "ACAD", tree.write(QStringLiteral("script.txt"), "document C:\\dwg\\plan.dwg\n"), nullptr, {}, CadsimGroup::Own);
    CadLinkStateForSetup().platform.CadType = cadAcad;
    ASSERT_EQ(InitCad(), 1);
    DisconnectCad();
    auto filter = std::make_shared<BreakingFilter>();
    automation::RegisterMessageFilter(filter);
    const auto held = testsupport::OwnProcess::Child(cad->processId());
    ASSERT_TRUE(held.Signal(SIGSTOP));
    const struct Resume {
        const testsupport::OwnProcess& cad;
        ~Resume() { cad.Signal(SIGCONT); }
    } resume{held};

    EXPECT_EQ(GetCadVersion(), 0.0f);
    EXPECT_TRUE(filter->broke) << "no wait window";
    EXPECT_GE(filter->shownAt, IOleMessageFilter::kWaitWindowAfterMs);
    EXPECT_EQ(filter->WaitWindow(), nullptr);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    EXPECT_TRUE(LogText().contains(QStringLiteral("the call is cancelled by the user"))) << Std(LogText());
    // The CAD still owes that answer: the next operation fails at once, without a window.
    filter->broke = false;
    EXPECT_EQ(GetCadVersion(), 0.0f);
    EXPECT_FALSE(filter->broke);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
}

} // namespace
