// The whole start-up of the main window beside a simulated CAD that is busy when the program starts:
// the link's wait window shows after a second, and a break ends the busy call as a failed one.
#include "WindowTestSupport.h"
#include "cadlink/CadBackend.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/backend/CadLinkBackend.h"
#include "cadlink/windows/LinkUiWindows.h"
#include "cadsim/Simulator.h"
#include "cadsim/model/Faults.h"
#include "cadsim/model/Profile.h"
#include "core/widgets/Wait.h"
#include "mainwindow/ZevEdu.h"
#include "platform/os/Clock.h"
#include "platform/os/DebugLog.h"
#include "platform/os/TextCodec.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Tick.h"

#include <QApplication>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A virtual clock that looks at the wait window at every wait of the program's thread and presses its
// break button once the busy call has waited `breakAtMs`.
class WatchingClock final : public os::Clock {
public:
    QDateTime Now() override { return clock_.Now(); }
    int64_t TickMs() override { return clock_.TickMs(); }
    void SleepMs(int64_t ms) override
    {
        if (QThread::currentThread() == qApp->thread())
            Look();
        clock_.SleepMs(ms);
    }
    int64_t Elapsed() { return clock_.Elapsed(); }

    int64_t breakAtMs = -1;
    int64_t firstShownAt = -1;
    bool broke = false;

private:
    void Look()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* wait = qobject_cast<TWaitFrm*>(w);
            if (!wait || !wait->isVisible())
                continue;
            if (firstShownAt < 0)
                firstShownAt = clock_.Elapsed();
            if (breakAtMs >= 0 && clock_.Elapsed() >= breakAtMs && !broke) {
                broke = true;
                wait->BitBtn1->click();
            }
        }
    }

    os::VirtualClock clock_;
};

// A person who waits: while a window that waits for the CAD's answer file is up, each of its one-second
// ticks is a second of the virtual clock (the busy CAD gets free and answers); after two minutes the
// person gives up. Every window and box is recorded and answered by the scripted policy.
class PatientPolicy final : public ui::DialogPolicy {
public:
    PatientPolicy(ui::ScriptedPolicy& boxes, WatchingClock& clock) : boxes_(boxes), clock_(clock) {}
    ui::DialogAnswer Run(const ui::DialogRequest& request) override
    {
        if (auto* wait = qobject_cast<TWaitFrm*>(request.form))
            QObject::connect(wait->Timer1, &QTimer::timeout, wait, [this, wait] {
                clock_.SleepMs(1000);
                if (clock_.Elapsed() > kGiveUpMs && wait->isVisible())
                    wait->BitBtn1->click();
            });
        return boxes_.Run(request);
    }

private:
    static constexpr int64_t kGiveUpMs = 120000;
    ui::ScriptedPolicy& boxes_;
    WatchingClock& clock_;
};

// What the start-up left: the link's state, the boxes it showed and whether the window runs.
struct Outcome {
    bool linkOpen;
    int32_t cadType;
    QStringList boxes;
    bool visible;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << "link " << o.linkOpen << ", CAD " << o.cadType << ", visible " << o.visible << ", boxes ["
        << o.boxes.join(QStringLiteral(" | ")).toStdString() << "]";
}

class StartupBusyCad : public WindowTest {
protected:
    testsupport::EnvGuard machine{"SHEETSMITH_MACHINE_DIR", tree.file(QStringLiteral("machine")).toStdString()};
    testsupport::EnvGuard common{"SHEETSMITH_COMMON_FILES_DIR", tree.file(QStringLiteral("common")).toStdString()};
    ui::ScriptedPolicy dialogs;
    WatchingClock clock;
    PatientPolicy patient{dialogs, clock};
    ui::ScopedDialogPolicy policy{patient};
    os::ScopedClock useClock{clock};
    // The wait windows' ticks come at once: they count virtual seconds, not real ones.
    ui::ScopedTickInterval ticks{1};

    void SetUp() override { SetDebugLogTarget(true, tree.file(QStringLiteral("link.log"))); }
    void TearDown() override
    {
        SetCadBackend(nullptr);
        sim.reset();
        SetDebugLogTarget(false, {});
        WindowTest::TearDown();
    }

    // AutoCAD simulated in process with one drawing, busy from now on as the fault says.
    void StartCad(const cadsim::BusyFault& busy)
    {
        QString why;
        std::optional<cadsim::Profile> profile =
            cadsim::FindProfile(QStringLiteral("ACAD"), QStringLiteral("autocad"), &why);
        ASSERT_TRUE(profile) << why.toStdString();
        // A break falls back to DDE, whose loads the link cannot trust its folder for: this CAD does.
        profile->variables.insert(QStringLiteral("SECURELOAD"), Variant(int32_t(0)));
        sim = std::make_unique<cadsim::Simulator>(*profile);
        ASSERT_TRUE(sim->RunScript(QStringLiteral("document C:\\dwg\\plan.dwg"), &why)) << why.toStdString();
        sim->Start(tree.file(QStringLiteral("install")));
        sim->faults().AddBusy(busy);
        // The link shows its waits through the windows the program installs at start.
        InstallCadLinkUi();
        SetCadBackend(std::make_unique<CadLinkBackend>());
    }
    Outcome StartWindow()
    {
        TZevEdu w({QStringLiteral("ACAD")});
        w.FormShow();
        w.show();
        QApplication::processEvents();
        QStringList boxes;
        for (const ui::ScriptedPolicy::Shown& s : dialogs.ShownDialogs())
            boxes << s.text;
        return {CadLink().connection.LinkOpen, CadLink().platform.CadType, boxes, w.isVisible()};
    }
    QString Log() const
    {
        QString text;
        os::ReadTextFile(tree.file(QStringLiteral("link.log")), text);
        return text;
    }

    std::unique_ptr<cadsim::Simulator> sim;
};

cadsim::BusyFault BusyFor(int64_t ms)
{
    cadsim::BusyFault f;
    f.durationMs = ms;
    return f;
}

TEST_F(StartupBusyCad, TheWaitWindowShowsAfterASecondAndABreakEndsTheCallAsAFailedOne)
{
    clock.breakAtMs = 1500;
    StartCad(BusyFor(5000));
    const Outcome broken = StartWindow();
    EXPECT_TRUE(clock.broke) << "no wait window while the CAD was busy";
    EXPECT_GE(clock.firstShownAt, 1000);
    EXPECT_LT(clock.firstShownAt, 1200);
    EXPECT_LT(clock.Elapsed(), 5000) << "the start-up waited for the CAD after the break";
    EXPECT_TRUE(Log().contains(QStringLiteral("the call is cancelled by the user"))) << Log().toStdString();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TWaitFrm*>(w) && w->isVisible()) << "the wait window stays";

    // The same start-up beside a CAD that refuses the calls outright.
    SetCadBackend(nullptr);
    ResetCadLinkState();
    dialogs = ui::ScriptedPolicy();
    cadsim::BusyFault refused = BusyFor(5000);
    refused.rejectType = 1; // SERVERCALL_REJECTED: fails at once
    StartCad(refused);
    const Outcome failed = StartWindow();
    EXPECT_EQ(broken, failed);
    EXPECT_TRUE(broken.visible);
}

TEST_F(StartupBusyCad, ACadBusyForLessThanASecondShowsNoWaitWindow)
{
    StartCad(BusyFor(500));
    const Outcome served = StartWindow();
    EXPECT_EQ(clock.firstShownAt, -1);
    EXPECT_TRUE(served.visible);
    EXPECT_TRUE(served.linkOpen || served.cadType != cadNone) << "the start-up did not reach the CAD";
}

} // namespace
