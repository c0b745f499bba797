// The link's message filter on the virtual clock: a CAD busy with "retry later" is called again every
// 99 ms until it serves the call, for at most 60 s; a call rejected outright fails at once.
#include "cadlink/tests/LinkTestSupport.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/uOLEMessageFilter.h"
#include "cadlink/CadCommands.h"

#include "cadsim/model/Faults.h"
#include "core/widgets/Wait.h"
#include "platform/automation/HResult.h"
#include "platform/ui/DialogService.h"

#include <QPushButton>
#include "platform/automation/Dispatch.h"

using namespace linktest;

namespace {

// Drives a simulated CAD whose calls are held up by faults, and checks how long the link's filter
// keeps trying, when it shows the wait window and how the call ends. Both fixtures register a
// filter derived from the real one before the simulator starts; a read of the CAD's Version then
// passes through it, and the derived class records what the base class answered. An answer of zero
// or more is a wait before another try, a negative one gives the call up. The waits advance the
// virtual clock, so elapsed times can be compared exactly. ReplyOverdue is instead asked directly,
// with elapsed times chosen by the test.
class CountingFilter final : public IOleMessageFilter {
public:
    int64_t RetryRejectedCall(int64_t elapsedMs, uint32_t rejectType) override
    {
        const int64_t wait = IOleMessageFilter::RetryRejectedCall(elapsedMs, rejectType);
        // A negative answer ends the call, so it is no retry: 99 is counted, -1 is not.
        if (wait >= 0)
            ++retries;
        return wait;
    }
    int retries = 0;
};

class Filter : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        // Registered before the simulator starts; the fixture holds the same object, so a test can
        // read its count after the call.
        automation::RegisterMessageFilter(filter);
        StartSim(QStringLiteral("autocad"));
    }
    // Turns the thrown automation error into its code, so that served and failed calls compare as
    // plain values.
    automation::HResult CallVersion()
    {
        try {
            automation::Get(Variant(sim->application()), QStringLiteral("Version"));
            return automation::S_OK;
        } catch (const automation::Error& e) {
            return e.hr();
        }
    }
    // With untilFreed set, the fault lasts until it is freed and ms does not limit it; the test of
    // the 60 s limit passes 0.
    void Busy(uint32_t type, int64_t ms, bool untilFreed = false)
    {
        cadsim::BusyFault f;
        f.rejectType = type;
        f.durationMs = ms;
        f.untilFreed = untilFreed;
        sim->faults().AddBusy(f);
    }
    std::shared_ptr<CountingFilter> filter = std::make_shared<CountingFilter>();
};

TEST_F(Filter, AnswersOfTheInterface)
{
    IOleMessageFilter f;
    EXPECT_EQ(f.HandleInComingCall(automation::CALLTYPE_TOPLEVEL, 0), automation::SERVERCALL_ISHANDLED);
    EXPECT_EQ(f.RetryRejectedCall(0, automation::SERVERCALL_RETRYLATER), 99);
    EXPECT_EQ(f.RetryRejectedCall(0, automation::SERVERCALL_REJECTED), -1);
    EXPECT_EQ(f.MessagePending(0, 0), 2u);
}

TEST_F(Filter, BusyForThreeSecondsIsServedAfterAboutThirtyRetries)
{
    // Tries fall at multiples of 99 ms: 30 * 99 = 2970 is still inside the busy time and 31 * 99 =
    // 3069 is past it, so 31 retries are expected, with one to spare on either side.
    Busy(automation::SERVERCALL_RETRYLATER, 3000);
    const int64_t before = clock.Elapsed();
    EXPECT_EQ(CallVersion(), automation::S_OK);
    EXPECT_GE(filter->retries, 30);
    EXPECT_LE(filter->retries, 32);
    EXPECT_EQ(clock.Elapsed() - before, filter->retries * 99);
}

TEST_F(Filter, RejectedOutrightFailsAtOnce)
{
    Busy(automation::SERVERCALL_REJECTED, 3000);
    const int64_t before = clock.Elapsed();
    EXPECT_EQ(CallVersion(), automation::RPC_E_CALL_REJECTED);
    EXPECT_EQ(filter->retries, 0);
    // An unmoved clock shows that the failure came without a wait, although the fault itself lasts
    // 3 s.
    EXPECT_EQ(clock.Elapsed(), before);
}

TEST_F(Filter, NeverFreedGivesUpAfterSixtySeconds)
{
    Busy(automation::SERVERCALL_RETRYLATER, 0, true);
    const int64_t before = clock.Elapsed();
    EXPECT_EQ(CallVersion(), automation::RPC_E_CALL_REJECTED);
    const int64_t waited = clock.Elapsed() - before;
    EXPECT_GE(waited, 60000);
    // 606 waits make 59994 ms, just short of the limit, and the 607th makes 60093: the overshoot
    // stays below one retry delay.
    EXPECT_LT(waited, 60000 + 99);
    EXPECT_TRUE(MissingInOrder(LogLines(), {QStringLiteral("the call is cancelled")}).isEmpty());

    // The operation over such a CAD answers its failure.
    CadLinkStateForSetup().platform.CadType = cadAcad;
    // The fault was never freed, so this operation meets the same busy CAD; 0.0 is its answer on
    // failure.
    EXPECT_EQ(GetCadVersion(), 0.0f);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
}

// A call that the CAD does not answer: after a second a person gets the wait window and waits until
// the answer or the break; where nobody can break it, the call is given up after the quiet time.
TEST_F(Filter, ACallWithoutAnAnswerWaitsAsABusyOne)
{
    {
        SCOPED_TRACE("nobody to break the wait");
        ui::BatchPolicy batch;
        ui::ScopedDialogPolicy noPerson(batch);
        IOleMessageFilter f;
        EXPECT_EQ(f.ReplyOverdue(0), IOleMessageFilter::kWaitWindowAfterMs);
        // The answer is how long to wait before asking again: with no window to show, that is the
        // whole rest of the quiet time.
        EXPECT_EQ(f.ReplyOverdue(1000), hookplane::kQuietWaitMs - 1000);
        EXPECT_EQ(f.WaitWindow(), nullptr);
        EXPECT_LT(f.ReplyOverdue(hookplane::kQuietWaitMs), 0);
        EXPECT_TRUE(MissingInOrder(LogLines(), {QStringLiteral("nobody to break the wait: the call is given up")}, false).isEmpty());
    }
    {
        SCOPED_TRACE("a person");
        // The batch policy ended with the block above, so this new filter finds a person who can
        // be shown a window.
        IOleMessageFilter f;
        EXPECT_EQ(f.ReplyOverdue(0), IOleMessageFilter::kWaitWindowAfterMs);
        EXPECT_EQ(f.ReplyOverdue(1000), IOleMessageFilter::kRetryDelayMs);
        ASSERT_NE(f.WaitWindow(), nullptr);
        EXPECT_TRUE(f.WaitWindow()->isVisible());
        // No limit while the person can break the wait.
        EXPECT_EQ(f.ReplyOverdue(10 * 60 * 1000), IOleMessageFilter::kRetryDelayMs);
        f.WaitWindow()->BitBtn1->click();
        // The click is acted on when the filter is next asked; 600000 + 99 gives the 600099 ms of
        // the log line below.
        EXPECT_LT(f.ReplyOverdue(10 * 60 * 1000 + 99), 0);
        // No real call runs here to end the wait, so the test ends it itself before it looks for
        // the window to be gone.
        f.RetriesEnded();
        EXPECT_EQ(f.WaitWindow(), nullptr);
        EXPECT_TRUE(MissingInOrder(LogLines(), {QStringLiteral("No answer from the CAD for 600099 ms: the call is cancelled by the user")}, false)
                        .isEmpty());
    }
}

TEST_F(Filter, TheBackendRegistersItsFilterAndRevokesItAtTheEnd)
{
    SetCadBackend(std::make_unique<CadLinkBackend>());
    EXPECT_NE(dynamic_cast<IOleMessageFilter*>(automation::CurrentMessageFilter().get()), nullptr);
    // Taking the backend away must leave no filter at all, not bring back the one SetUp
    // registered.
    SetCadBackend(nullptr);
    EXPECT_EQ(automation::CurrentMessageFilter(), nullptr);
}

} // namespace

namespace {

// Notes at each retry whether the wait window shows; breaks it once the call has waited breakAtMs.
class WatchingFilter final : public IOleMessageFilter {
public:
    int64_t RetryRejectedCall(int64_t elapsedMs, uint32_t rejectType) override
    {
        // The base class goes first, as it is what opens the window; the checks below then see the
        // state of this same retry.
        const int64_t wait = IOleMessageFilter::RetryRejectedCall(elapsedMs, rejectType);
        TWaitFrm* window = WaitWindow();
        if (window && window->isVisible() && firstShownAt < 0)
            firstShownAt = elapsedMs;
        // The base class has already answered this retry, so the click takes effect at the next
        // one; broke keeps it to a single click.
        if (window && window->isVisible() && breakAtMs >= 0 && elapsedMs >= breakAtMs && !broke) {
            broke = true;
            window->BitBtn1->click();
        }
        return wait;
    }
    // A negative value means that nobody breaks the wait.
    int64_t breakAtMs = -1;
    // Stays -1 until a retry has seen the window visible.
    int64_t firstShownAt = -1;
    bool broke = false;
};

class BusyWindow : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        automation::RegisterMessageFilter(filter);
        StartSim(QStringLiteral("autocad"));
        cadsim::BusyFault f;
        // Long enough for the window to show after its second, and far below the 60 s limit.
        f.durationMs = 5000;
        sim->faults().AddBusy(f);
    }
    automation::HResult CallVersion()
    {
        try {
            automation::Get(Variant(sim->application()), QStringLiteral("Version"));
            return automation::S_OK;
        } catch (const automation::Error& e) {
            return e.hr();
        }
    }
    std::shared_ptr<WatchingFilter> filter = std::make_shared<WatchingFilter>();
};

TEST_F(BusyWindow, ShowsAfterASecondAndGoesWhenTheCallIsServed)
{
    EXPECT_EQ(CallVersion(), automation::S_OK);
    EXPECT_GE(filter->firstShownAt, IOleMessageFilter::kWaitWindowAfterMs);
    // Retries come every 99 ms, so the first one at or past 1000 ms is 11 * 99 = 1089, less than
    // one delay late.
    EXPECT_LT(filter->firstShownAt, IOleMessageFilter::kWaitWindowAfterMs + IOleMessageFilter::kRetryDelayMs);
    EXPECT_EQ(filter->WaitWindow(), nullptr);
}

TEST_F(BusyWindow, ABreakCancelsTheCallAsTheLimitDoes)
{
    filter->breakAtMs = 1500;
    const int64_t before = clock.Elapsed();
    EXPECT_EQ(CallVersion(), automation::RPC_E_CALL_REJECTED);
    EXPECT_TRUE(filter->broke);
    // The first retry past 1500 ms is at 16 * 99 = 1584, where the click happens; the next, at
    // 1683, cancels the call, within the bound of 1698.
    EXPECT_LT(clock.Elapsed() - before, 1500 + 2 * IOleMessageFilter::kRetryDelayMs);
    EXPECT_EQ(filter->WaitWindow(), nullptr);
    EXPECT_TRUE(MissingInOrder(LogLines(), {QStringLiteral("the call is cancelled by the user")}).isEmpty());
    // Once the CAD serves a call, the next busy call waits again.
    filter->breakAtMs = -1;
    // Less than 2 s of the 5 s have passed on the virtual clock, so the fault is ended by hand.
    sim->faults().Free();
    EXPECT_EQ(CallVersion(), automation::S_OK);
}

TEST_F(BusyWindow, AnOperationOverABrokenCallEndsAsAFailedOne)
{
    // The CAD busy for 5 s when the start-up asks its version: the person breaks the wait at 1.5 s.
    filter->breakAtMs = 1500;
    CadLinkStateForSetup().platform.CadType = cadAcad;
    const int64_t before = clock.Elapsed();
    EXPECT_EQ(GetCadVersion(), 0.0f);
    EXPECT_TRUE(filter->broke);
    // Ending before the 5 s are over shows that the break stopped the operation, not the CAD
    // becoming free.
    EXPECT_LT(clock.Elapsed() - before, 5000);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    EXPECT_EQ(filter->WaitWindow(), nullptr);
}

} // namespace
