// The link without windows: every box answers what a person who does nothing would answer and is
// logged, queries are cancelled, the busy waits give up, and none of it reaches the dialog service
// (the wait for a file without its window: core/tests/WindowlessMessagesTests.cpp).
#include "cadlink/tests/LinkTestSupport.h"

#include "cadlink/CadLinkUi.h"
#include "cadlink/CadMessages.h"
#include "cadlink/uOLEMessageFilter.h"
#include "cadsim/model/Faults.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/HResult.h"

using namespace linktest;

namespace {

class Windowless : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        windows_ = SetCadLinkUi(std::make_shared<CadLinkUi>());
    }
    void TearDown() override
    {
        SetCadLinkUi(windows_);
        LinkTest::TearDown();
    }
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy useDialogs{dialogs};

private:
    std::shared_ptr<CadLinkUi> windows_;
};

TEST_F(Windowless, BoxesGiveTheSafeAnswerAndAreLogged)
{
    using namespace linkui;
    struct Row {
        MsgDlgButtons buttons;
        int answer;
    };
    const Row rows[] = {
        {mbOK, mrOk},
        {mbYes | mbNo, mrNo},
        {mbYes | mbNo | mbAbort, mrNo},
        {mbYes | mbNo | mbCancel, mrCancel},
        {mbAbort, mrAbort},
        {mbYes, mrYes},
    };
    for (const Row& row : rows)
        EXPECT_EQ(MessageDlg(QStringLiteral("Question"), MsgDlgType::Warning, row.buttons), row.answer) << row.buttons;
    EXPECT_EQ(MessageDlgPos(QStringLiteral("Placed"), MsgDlgType::Warning, mbYes | mbNo, 100, 100), mrNo);
    ShowCadWarning(QStringLiteral("msgNoSuchKey"), QStringLiteral("Uwaga#13druga linia"));

    QString name = QStringLiteral("plan_");
    EXPECT_FALSE(InputQuery(QStringLiteral("Zapisuję raster"), QStringLiteral("Wpisz nową nazwę:"), name));
    EXPECT_EQ(name, QStringLiteral("plan_"));

    EXPECT_TRUE(dialogs.ShownDialogs().isEmpty());
    EXPECT_EQ(MissingInOrder(LogLines(), {QStringLiteral("\"Question\": 1"), QStringLiteral("\"Placed\": 7"),
                                          QStringLiteral("\"Uwaga"), QStringLiteral("cancelled")},
                             false),
              QString());
}

TEST_F(Windowless, TheBusyWaitGivesUpWithoutBlocking)
{
    int asked = 0;
    EXPECT_FALSE(LinkUi().WaitWhileBusy(QStringLiteral("Komunikacja"), {}, 700, [&] { return ++asked, true; }));
    EXPECT_TRUE(LinkUi().WaitWhileBusy(QStringLiteral("Komunikacja"), {}, 700, [] { return false; }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dialogs.ShownDialogs().isEmpty());
}

TEST_F(Windowless, ABusyCadShowsNoWindowAndTheCallStillEndsAtTheLimit)
{
    auto filter = std::make_shared<IOleMessageFilter>();
    automation::RegisterMessageFilter(filter);
    StartSim(QStringLiteral("autocad"));
    cadsim::BusyFault busy;
    busy.untilFreed = true;
    sim->faults().AddBusy(busy);
    const int64_t before = clock.Elapsed();
    try {
        automation::Get(Variant(sim->application()), QStringLiteral("Version"));
        ADD_FAILURE() << "the busy CAD answered";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.hr(), automation::RPC_E_CALL_REJECTED);
    }
    EXPECT_GE(clock.Elapsed() - before, IOleMessageFilter::kRetryLimitMs);
    EXPECT_EQ(filter->WaitWindow(), nullptr);
    automation::RegisterMessageFilter(nullptr);
}

} // namespace
