/*
 * Runs procedures through RunInThread and RunInThreadEx while a scripted policy plays the user in
 * the progress window. A test queues its window action with WhenShown before starting the run,
 * because the run call returns only after the procedure has ended. The procedure and the window
 * action talk through locals captured by reference; those touched by both sides during the run are
 * atomic, while plain ones are read after it.
 */
#include "core/widgets/VtThread.h"
#include "core/vtDebug.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Dispatcher.h"
#include "platform/ui/Tick.h"
#include "platform/ui/WaitGuard.h"
#include "testdata/support/TestSupport.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>
#include <stdexcept>

using ui::ScriptedPolicy;

namespace {

// Offscreen, scripted, with a fast window tick.
struct WorkerFixture : ::testing::Test {
    ui::ScopedTickInterval tick{5};
    // Declared before policy, which is built from it and so must also be destroyed first.
    ScriptedPolicy script;
    ui::ScopedDialogPolicy policy{script};
    T100PointerArray params{};

    // Queues an action that runs inside the shown progress window.
    void WhenShown(std::function<void(TVtThreadFrm*)> act)
    {
        // The action is copied into the answer, but what it captures by reference must outlive the
        // run. The cast is unchecked, so the next dialog shown must be the progress window.
        script.Queue(ScriptedPolicy::Answer{ui::mrNone, {}, [act](QDialog* d) { act(static_cast<TVtThreadFrm*>(d)); }});
    }
};

void PauseMs(int ms)
{
    QThread::msleep(ms);
}

} // namespace

TEST_F(WorkerFixture, QuickReturnAnswersTrueAndHandsBackResults)
{
    int result = 0;
    // The slot holds the address of the local, so the 42 written by the procedure lands in result
    // directly.
    params[0] = &result;
    bool waitRan = false;
    const bool ok = RunInThread(
        [&](P100PointerArray p) {
            *static_cast<int*>((*p)[0]) = 42;
            waitRan = true;
        },
        &params, QString());
    EXPECT_TRUE(ok);
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(waitRan);
    EXPECT_EQ(ThreadFrm(), nullptr);
    EXPECT_FALSE(ui::WaitRunning());
    // Even a procedure that ends at once gets its window shown once.
    ASSERT_EQ(script.ShownDialogs().size(), 1);
    EXPECT_EQ(script.ShownDialogs()[0].caption, "Proszę czekać"); // empty caption keeps the designed one
}

TEST_F(WorkerFixture, BreakWithABreakProcedureWaitsForTheProcedure)
{
    std::atomic<bool> returned{false};
    QString caption;
    bool secondRunRefused = false;
    bool commandsOff = false;
    WhenShown([&](TVtThreadFrm* form) {
        caption = form->windowTitle();
        EXPECT_FALSE(form->ProgressBar2->isHidden()); // marquee until the first position
        // The procedure sets its values from another thread, so the window is polled until they
        // arrive.
        ui::WaitUntil([&] { return form->ProgressBar1->value() == 50; });
        EXPECT_FALSE(form->ProgressBar1->isHidden());
        EXPECT_TRUE(form->ProgressBar2->isHidden());
        ui::WaitUntil([&] { return form->Label1->text() == "Szukanie..."; });
        secondRunRefused = !RunInThread([](P100PointerArray) {}, nullptr, "druga");
        commandsOff = ui::WaitRunning();
        form->ButtonBreak->click();
        EXPECT_FALSE(form->ButtonBreak->isEnabled());
        EXPECT_TRUE(returned.load()); // the break waited for the procedure
    });
    const bool ok = RunInThread(
        [&](P100PointerArray) {
            SetThreadProgress(50);
            SetThreadCaption("Szukanie...");
            // Only the break procedure passed below ends this loop: the click sets the request,
            // the loop leaves, and the click returns after returned is set.
            while (!BreakRequested())
                PauseMs(1);
            SetThreadProgress(99); // progress while winding down cannot block
            returned = true;
        },
        &params, "Szukanie plików", [] { SetBreakRequested(true); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(caption, "Szukanie plików");
    EXPECT_TRUE(secondRunRefused);
    EXPECT_TRUE(commandsOff);
    EXPECT_FALSE(BreakRequested());
}

TEST_F(WorkerFixture, BreakWithoutABreakProcedureWaitsUntilTheProcedureEnds)
{
    std::atomic<int> rounds{0};
    std::atomic<bool> interruptionSeen{false};
    WhenShown([&](TVtThreadFrm* form) {
        ui::WaitUntil([&] { return rounds.load() > 0; });
        form->reject(); // Esc presses break
        form->reject(); // a second press does nothing
        // The first press must block until the last round: i = 29 stores 30, so a smaller number
        // means that the break came back early.
        EXPECT_EQ(rounds.load(), 30);
    });
    const bool ok = RunInThread(
        [&](P100PointerArray) {
            rounds = 1;
            // Hold the first round until the break has been pressed, so the press always meets a running
            // procedure; the remaining rounds never poll the break request.
            for (int waited = 0; waited < 10000 && !QThread::currentThread()->isInterruptionRequested(); ++waited)
                PauseMs(1);
            interruptionSeen = QThread::currentThread()->isInterruptionRequested();
            for (int i = 1; i < 30; ++i) {
                rounds = i + 1;
                PauseMs(1);
            }
        },
        &params, QString());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(interruptionSeen);
    EXPECT_FALSE(BreakRequested());
}

TEST_F(WorkerFixture, AnExceptionInTheWorkerAnswersFalseAndIsLogged)
{
    testsupport::TempTree tree;
    const QString log = tree.file("Sheetsmith.log");
    SetDebugLogTarget(true, log);
    const bool ok = RunInThread([](P100PointerArray) { throw std::runtime_error("disk gone"); }, &params, QString());
    // Logging is turned off before the checks, so later tests do not write into this test's file.
    SetDebugLogTarget(false, QString());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(tree.read("Sheetsmith.log").contains("disk gone"));
}

TEST_F(WorkerFixture, StayOnTopWindowHasNoOwner)
{
    bool onTop = false;
    QWidget* parent = nullptr;
    WhenShown([&](TVtThreadFrm* form) {
        onTop = form->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        parent = form->parentWidget();
    });
    EXPECT_TRUE(RunInThreadEx([](P100PointerArray) { PauseMs(5); }, &params, QString(), {}, true));
    // parent starts out null, so this check is also the proof that the action ran.
    EXPECT_TRUE(onTop);
    EXPECT_EQ(parent, nullptr);
}

TEST(VtThreadOutsideARun, SettersDoNothing)
{
    SetThreadProgress(10);
    SetThreadCaption("x");
    EXPECT_FALSE(BreakRequested());
    EXPECT_FALSE(ThreadProgressShown());
}
