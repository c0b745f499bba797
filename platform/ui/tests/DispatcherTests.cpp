#include "platform/ui/Dispatcher.h"
#include "platform/ui/WaitGuard.h"

#include <QAction>
#include <QPushButton>
#include <atomic>
#include <gtest/gtest.h>

TEST(Dispatcher, WorkerClosuresRunOnTheUiThreadInOrderWhileItWaits)
{
    QList<int> seen;
    std::atomic<bool> allOnUi{true};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        for (int i = 0; i < 50; ++i)
            ui::PostToUi([&, i] {
                allOnUi = allOnUi && ui::IsUiThread();
                seen << i;
            });
    }));
    worker->start();
    ui::WaitForThread(*worker);
    ASSERT_EQ(seen.size(), 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(seen[i], i);
    EXPECT_TRUE(allOnUi);
    EXPECT_FALSE(ui::WaitRunning());
}

TEST(Dispatcher, PostingOnTheUiThreadIsQueued)
{
    bool ran = false;
    ui::PostToUi([&] { ran = true; });
    EXPECT_FALSE(ran);
    ui::WaitUntil([&] { return ran; });
    EXPECT_TRUE(ran);
}

TEST(CommandGuard, CommandsAreOffWhileAWaitRuns)
{
    QAction calibrate;
    QAction disabledBefore;
    disabledBefore.setEnabled(false);
    QPushButton button;
    ui::CommandGuard guard;
    guard.Guard(&calibrate);
    guard.Guard(&disabledBefore);
    guard.Guard(&button);

    bool ran = false;
    {
        ui::WaitScope outer;
        {
            ui::WaitScope inner;
            EXPECT_TRUE(ui::WaitRunning());
        }
        EXPECT_FALSE(calibrate.isEnabled());
        EXPECT_FALSE(button.isEnabled());
        EXPECT_FALSE(ui::CommandGuard::Run([&] { ran = true; }));
        guard.SetCommandEnabled(&disabledBefore, true); // takes effect after the wait
        EXPECT_FALSE(disabledBefore.isEnabled());
    }
    EXPECT_FALSE(ran);
    EXPECT_TRUE(calibrate.isEnabled());
    EXPECT_TRUE(button.isEnabled());
    EXPECT_TRUE(disabledBefore.isEnabled());
    EXPECT_TRUE(ui::CommandGuard::Run([&] { ran = true; }));
    EXPECT_TRUE(ran);
}
