// The detection window counting its ticks, its break button leading through the platform choice to
// the window search, and the window that says that no CAD runs, with its settings button.
#include "cadlink/CadDetection.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/CadObjects.h"
#include "cadlink/CadSettings.h"
#include "cadlink/tests/SharedServerSupport.h"
#include "cadlink/windows/Hookplanedetect.h"
#include "cadlink/windows/LinkWindows.h"
#include "cadsim/model/Faults.h"
#include "core/widgets/RUrllabel.h"
#include "core/widgets/TarnwellApplication.h"
#include "platform/ui/Tick.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QProgressBar>
#include <QPushButton>

using namespace linktest;

namespace {

// Runs the link's windows on a virtual clock, with 1 ms ticks and scripted answers in place of a
// person. The order of the members matters: scopedClock and scoped refer to clock and boxes, so
// they are declared after them and destroyed before them.
class LinkWindows : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        // The link gets the same host object that the tests call directly, so windows opened by
        // either way share one detect_ pointer.
        SetCadLinkHost(windows);
        BuildEnabledPlatforms({2, 1, 12, 11, 21, 41, 31, 60});
    }
    QStringList Shown() const
    {
        // Form names in the order of showing, so that a test can compare the whole path through
        // the windows and notice an extra one.
        QStringList names;
        for (const auto& s : boxes.ShownDialogs())
            names << s.formName;
        return names;
    }

    std::shared_ptr<LinkWindowsHost> windows = std::make_shared<LinkWindowsHost>();
    os::VirtualClock clock;
    os::ScopedClock scopedClock{clock};
    ui::ScopedTickInterval fastTicks{1};
    ui::ScriptedPolicy boxes;
    ui::ScopedDialogPolicy scoped{boxes};
};

// No CAD is simulated and no answer is queued, so the form has to reach mrOk by its own ticks.
TEST_F(LinkWindows, DetectionWindowCountsItsTicksWithoutACad)
{
    hookplane::DetectionTicks ticks;
    THookplanedetectFrm form(ticks);
    ui::DialogRequest request;
    request.closesItself = true;
    EXPECT_EQ(ui::ShowModal(form, request), ui::mrOk);
    EXPECT_EQ(ticks.Ticks(), 18);
    EXPECT_EQ(form.glProgress1->value(), 99);
    EXPECT_EQ(CadLink().platform.CadType, cadNone);
    // The timer must be stopped as well, or it would go on ticking after the count has ended.
    EXPECT_FALSE(form.Timer1->isActive());
}

// Follows a detection that is broken off: the break opens the platform choice, cancelling the
// choice leads on to the search by window, and that search finds the simulated AutoCAD.
TEST_F(LinkWindows, BreakThenCancelLeadsToTheWindowSearch)
{
    const InProcessKeeper keeper;
    StartSim(UnreachableProfile("autocad", QStringLiteral("AutoCAD 2018 - [Drawing1.dwg]")));
    // The script presses the form's own button and answers mrNone, so the form ends through its
    // break code and not through a result from the script.
    boxes.Queue(ui::ScriptedPolicy::Answer{ui::mrNone, {}, [](QDialog* form) {
                                                static_cast<THookplanedetectFrm*>(form)->BitBtn1->click();
                                            }});
    boxes.Queue(ui::mrCancel); // the platform choice
    EXPECT_TRUE(windows->DetectCadPlatform());
    // The exact list also shows that the window search after the cancelled choice opens no further
    // window.
    EXPECT_EQ(Shown(), (QStringList{"HookplanedetectFrm", "HookplaneselectFrm"}));
    EXPECT_EQ(CadLink().platform.CadType, cadAcad) << "registered through its window";
    EXPECT_TRUE(CadLink().connection.ServerSuppliedApp);
}

// A probe of a busy CAD serves messages while it waits; the next tick and the break button wait for it.
TEST_F(LinkWindows, ABusyCadsProbeIsNotOverlappedByTheNextTickOrTheBreak)
{
    // Puts platform 12, which is cadAcad, at the head of the preferred order, so that the first
    // probe meets the simulated CAD. The values hpPlatform1 to hpPlatform8 must be in the registry
    // before LoadCadSettings reads them.
    const int32_t order[8] = {12, 2, 1, 11, 21, 41, 31, 60};
    for (int n = 0; n < 8; ++n)
        ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane"), QStringLiteral("hpPlatform%1").arg(n + 1),
                                 QString::number(order[n])));
    LoadCadSettings();
    StartSim(QStringLiteral("autocad"));
    hookplane::DetectionTicks ticks;
    THookplanedetectFrm form(ticks);
    // The form is never shown here, so the ticks are made by hand. Ten of them pass without a
    // probe, and the eleventh is the one that asks the CAD.
    for (int n = 0; n < 10; ++n)
        form.Timer1Timer(); // the waiting ticks
    ASSERT_EQ(ticks.Ticks(), 10);

    // Busy for 3 s: the probe's retries serve messages, where this runs.
    sim->faults().AddBusy({cadsim::BusyFault::Scope::All, {}, 2, 3000, false});
    // The start values differ from what is expected later, so a callback that never ran cannot
    // pass for a good result.
    bool ran = false, timerActive = true;
    int ticksThen = -1;
    int32_t typeAfterBreak = -1;
    qsizetype shownThen = -1;
    // A zero timer fires as soon as messages are served. Nothing else in this test runs an event
    // loop before the checks, so the callback runs inside the probe and sees the state in the
    // middle of the tick.
    QTimer::singleShot(0, &form, [&] {
        ran = true;
        timerActive = form.Timer1->isActive();
        ticksThen = ticks.Ticks();
        shownThen = Shown().size();
        // The break comes while the probe is still waiting. It may only be noted now: the platform
        // read right after the click must still be the one being probed.
        form.BitBtn1->click();
        typeAfterBreak = CadLink().platform.CadType;
    });
    boxes.Queue(ui::mrCancel); // the platform choice, once the probe is over
    // The difference is taken on the virtual clock, so the 3000 ms of the busy CAD cost the test
    // no such time.
    const int64_t before = clock.Elapsed();
    form.Timer1->start(); // the probing tick comes from the running timer
    form.Timer1Timer();
    ASSERT_TRUE(ran) << "the probe served no messages";
    EXPECT_GE(clock.Elapsed() - before, 3000) << "the probe waited for the busy CAD";
    EXPECT_FALSE(timerActive) << "no tick inside a tick";
    EXPECT_EQ(ticksThen, 11) << "only the probing tick has begun";
    EXPECT_EQ(typeAfterBreak, cadAcad) << "the break does not change the platform under the probe";
    // The list was one window shorter during the probe, so the platform choice opened after the
    // callback had read it.
    EXPECT_EQ(shownThen, Shown().size() - 1) << "the choice came after the probe";
    EXPECT_EQ(Shown().last(), QStringLiteral("HookplaneselectFrm"));
    // Still 11: the noted break took the place of a twelfth tick.
    EXPECT_EQ(ticks.Ticks(), 11);
    EXPECT_EQ(CadLink().platform.CadType, cadNone) << "the break acted after the tick";
    EXPECT_EQ(form.result(), ui::mrCancel);
    EXPECT_FALSE(form.Timer1->isActive());
}

TEST_F(LinkWindows, ThePlatformChoiceListsTheEnabledPreferredPlatforms)
{
    BuildEnabledPlatforms({12, 21});
    // The expected names follow the order of PreferredPlatforms, reduced to the two enabled codes,
    // so the test holds whichever of 12 and 21 is preferred.
    QStringList expected;
    for (int32_t code : CadLink().settings.PreferredPlatforms)
        if (code == 12 || code == 21)
            expected << PlatformLongName(code);
    QStringList listed;
    boxes.Queue(ui::ScriptedPolicy::Answer{ui::mrOk, {}, [&](QDialog* form) {
                                                auto* f = static_cast<THookplaneselectFrm*>(form);
                                                for (int i = 0; i < f->ListBox1->count(); ++i)
                                                    listed << f->ListBox1->item(i)->text();
                                                // Nothing is selected yet, so there is nothing to
                                                // accept.
                                                EXPECT_FALSE(f->BitBtn1->isEnabled());
                                                f->ListBox1->setCurrentRow(1);
                                            }});
    EXPECT_TRUE(windows->ShowSelectPlatform());
    EXPECT_EQ(listed, expected);
    // Row 1 is the second of the two names. Comparing long names avoids having to know which code
    // stands there.
    EXPECT_EQ(PlatformLongName(CadLink().platform.CadType), expected.value(1));
}

// Runs the no-CAD window under two language names. The expected texts are Polish both times, as
// the test changes only the language's name; the support page is what follows that name.
TEST_F(LinkWindows, NoCadWindowTextsAndItsSettingsButton)
{
    CadLinkStateForSetup().platform.CadName = QStringLiteral("AutoCAD");
    QApplication::setApplicationDisplayName(QStringLiteral("Sheetsmith"));
    for (const char* language : {"Polski", "English"}) {
        AppLanguageName() = QLatin1String(language);
        QString text, url, quit, settings;
        // After mrOk the link goes on to the settings, so each pass needs a second answer. Two
        // passes make the four windows listed at the end.
        boxes.Queue(ui::ScriptedPolicy::Answer{ui::mrOk, {}, [&](QDialog* form) {
                                                    auto* f = static_cast<THookplanerunerrFrm*>(form);
                                                    text = f->Label1->text();
                                                    url = f->UrllabelSupport->URL();
                                                    quit = f->BitBtn1->text();
                                                    settings = f->BitBtn2->text();
                                                }});
        boxes.Queue(ui::mrCancel); // the settings window
        hookplane::ShowNoCadDialog();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Program AutoCAD w tej chwili nie jest uruchomiony\n"))) << Std(text);
        EXPECT_TRUE(text.contains(QStringLiteral("Uruchom AutoCAD, otwórz plik rysunkowy\ni ponownie uruchom program Sheetsmith.")))
            << Std(text);
        // A placeholder left over would mean that the CAD's or the program's name was not filled
        // in.
        EXPECT_FALSE(text.contains(QStringLiteral("%s")));
        EXPECT_EQ(url, SupportPage(QLatin1String(language)));
        EXPECT_EQ(quit, QStringLiteral("Zakończ"));
        EXPECT_EQ(settings, QStringLiteral("Ustawienia CAD..."));
    }
    EXPECT_NE(SupportPage(QStringLiteral("Polski")), SupportPage(QStringLiteral("English")));
    EXPECT_EQ(Shown(), (QStringList{"HookplanerunerrFrm", "HookplanecplFrm", "HookplanerunerrFrm", "HookplanecplFrm"}))
        << "\"Ustawienia CAD...\" opens the settings";
}

TEST_F(LinkWindows, QuitOpensNothingFurther)
{
    // One answer for one window: after Cancel the settings must not follow, unlike after mrOk in
    // the test above.
    boxes.Queue(ui::mrCancel);
    hookplane::ShowNoCadDialog();
    EXPECT_EQ(Shown(), QStringList{"HookplanerunerrFrm"});
}

// "Pomoc techniczna..." opens the maker's page as the site constant spells it, scheme and all.
TEST_F(LinkWindows, TheSupportLinkOpensTheMakersPageAsItStands)
{
    QString target;
    boxes.Queue(ui::ScriptedPolicy::Answer{ui::mrCancel, {}, [&](QDialog* form) {
                                                target = static_cast<THookplanerunerrFrm*>(form)->UrllabelSupport->Target();
                                            }});
    AppLanguageName() = QStringLiteral("Polski");
    hookplane::ShowNoCadDialog();
    EXPECT_EQ(Std(target), Std(QLatin1String(kMakerWebSite) + QStringLiteral("/pomoc-techniczna")));
    EXPECT_TRUE(TRUrllabel::IsOpenableTarget(target));
}

TEST_F(LinkWindows, NothingIsShownInBatchMode)
{
    // No answers are queued, since each call has to return false before it makes a form.
    CadLinkStateForSetup().platform.BatchMode = true;
    EXPECT_FALSE(windows->DetectCadPlatform());
    EXPECT_FALSE(windows->ShowSelectPlatform());
    EXPECT_FALSE(windows->ShowNoCadWindow());
    EXPECT_TRUE(boxes.ShownDialogs().isEmpty());
}

} // namespace
