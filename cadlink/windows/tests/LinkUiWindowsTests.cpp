// The link's boxes and queries as windows of the dialog service: the kind, the buttons, the caption
// and the position reach it unchanged, and its answers come back. The busy wait's window, and the wait
// without it where nobody can answer.
#include "cadlink/CadLinkUi.h"
#include "cadlink/windows/LinkUiWindows.h"

#include "core/widgets/Wait.h"
#include "platform/os/Clock.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Tick.h"

#include <QApplication>
#include <QMainWindow>
#include <gtest/gtest.h>

namespace {

// Sends two boxes and two input queries through the link's own functions, then compares what the
// dialog service was asked to show.
TEST(LinkUiWindows, BoxesAndQueriesGoThroughTheDialogService)
{
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy use(dialogs);
    // The link's interface is global to the process, so the one in place is kept and put back at
    // the end for the tests that follow.
    const auto before = SetCadLinkUi(std::make_shared<LinkUiWindows>());
    // The answers are used up in this order, one for each call below. The third brings a text
    // along with mrOk, as if it had been typed.
    dialogs.Queue(ui::mrYes);
    dialogs.Queue(ui::mrAbort);
    dialogs.Queue(ui::mrOk, QStringLiteral("plan_2"));
    dialogs.Queue(ui::mrCancel);

    EXPECT_EQ(linkui::MessageDlgPos(QStringLiteral("Pobrać moduł?"), linkui::MsgDlgType::Warning,
                                    linkui::mbYes | linkui::mbNo, 100, 100),
              linkui::mrYes);
    EXPECT_EQ(linkui::MessageDlg(QStringLiteral("Nie mogę zastąpić"), linkui::MsgDlgType::Error,
                                 linkui::mbYes | linkui::mbNo | linkui::mbAbort, QStringLiteral("Raster")),
              linkui::mrAbort);
    QString name = QStringLiteral("plan_");
    EXPECT_TRUE(linkui::InputQuery(QStringLiteral("Zapisuję raster"), QStringLiteral("Wpisz nową nazwę:"), name));
    EXPECT_EQ(name, QStringLiteral("plan_2"));
    // A cancelled query must leave the caller's text alone, so the name is still the one from the
    // query before.
    EXPECT_FALSE(linkui::InputQuery(QStringLiteral("Zapisuję raster"), QStringLiteral("Wpisz nową nazwę:"), name));
    EXPECT_EQ(name, QStringLiteral("plan_2"));

    const QList<ui::ScriptedPolicy::Shown> shown = dialogs.ShownDialogs();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0].type, ui::MsgDlgType::Warning);
    EXPECT_EQ(shown[0].buttons, ui::mbYes | ui::mbNo);
    EXPECT_EQ(shown[0].position, QPoint(100, 100));
    EXPECT_EQ(shown[1].type, ui::MsgDlgType::Error);
    EXPECT_EQ(shown[1].buttons, ui::mbYes | ui::mbNo | ui::mbAbort);
    EXPECT_EQ(shown[1].caption, QStringLiteral("Raster"));
    // The box without coordinates arrives as (-1, -1), the values that mean no position.
    EXPECT_EQ(shown[1].position, QPoint(-1, -1));
    EXPECT_EQ(shown[2].kind, ui::DialogKind::Input);
    EXPECT_EQ(shown[2].text, QStringLiteral("Wpisz nową nazwę:"));
    SetCadLinkUi(before);
}

// Looks through the top-level widgets, because the wait keeps its form in a local variable that a
// test cannot reach.
bool WaitWindowShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TWaitFrm*>(w) && w->isVisible())
            return true;
    return false;
}

// Runs one wait for each row, with or without a person, and checks its answer, its virtual length
// and whether a window came up.
TEST(LinkUiWindows, TheBusyWaitShowsItsWindowOnlyWhereAPersonCanBreakIt)
{
    constexpr int64_t kHour = 3600 * 1000;
    struct Row {
        const char* name;
        bool person;
        int busyAsks; // asks answered busy before the CAD is idle; -1: never idle
        bool abort;   // the person presses the break button
        bool answer;
        int64_t minMs; // the virtual time the wait took
        int64_t maxMs;
    };
    // Ten busy asks 700 ms apart put the eleventh at 10 * 700 = 7000 ms. A CAD never idle is given
    // up after 12000 ms, plus at most one interval of 700. With a person the window polls by a Qt
    // timer, which does not move the virtual clock, hence 0.
    const Row rows[] = {
        {"batch, never idle: gives up after the quiet time", false, -1, false, false, 12000, 12000 + 700},
        {"batch, idle at the eleventh ask", false, 10, false, true, 7000, 7000},
        {"a person, idle at the fourth ask: the window closes itself", true, 3, false, true, 0, 0},
        {"a person aborts a CAD never idle", true, -1, true, false, 0, 0},
    };
    const auto before = SetCadLinkUi(std::make_shared<LinkUiWindows>());
    ui::ScopedTickInterval fast(2);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        os::VirtualClock clock;
        os::ScopedClock useClock(clock);
        ui::BatchPolicy batch;
        ui::ScriptedPolicy person;
        // Both policies are made for every row but one is in force, so the person's record stays
        // empty in the batch rows.
        ui::ScopedDialogPolicy use(row.person ? static_cast<ui::DialogPolicy&>(person) : batch);
        if (row.abort)
            person.Queue(ui::mrAbort);
        int asked = 0;
        bool windowSeen = false;
        // Besides answering, this function watches from inside the wait, the one place where the
        // test's code runs while a window may be up.
        const auto busy = [&] {
            windowSeen = windowSeen || WaitWindowShown();
            if (!row.person && windowSeen)
                return false; // a window nobody can break would never end
            // Ends a wait that would not end by itself: the failure is recorded, and answering
            // idle lets the test go on.
            if (clock.Elapsed() > kHour || asked > 10000) {
                ADD_FAILURE() << "still busy after " << clock.Elapsed() << " ms, " << asked << " asks";
                return false;
            }
            ++asked;
            // With busyAsks at 3, asks 1 to 3 are busy and the fourth is idle; -1 stays busy until
            // the wait is given up or broken.
            return row.busyAsks < 0 || asked <= row.busyAsks;
        };
        EXPECT_EQ(LinkUi().WaitWhileBusy(QStringLiteral("Komunikacja z AutoCAD ..."),
                                         QStringLiteral("Program AutoCAD nie odpowiedział."), 700, busy),
                  row.answer);
        if (!row.person) {
            EXPECT_FALSE(windowSeen) << "a window nobody can break";
        }
        EXPECT_GE(clock.Elapsed(), row.minMs);
        EXPECT_LE(clock.Elapsed(), row.maxMs);
        const QList<ui::ScriptedPolicy::Shown> shown = person.ShownDialogs();
        EXPECT_EQ(shown.size(), row.person ? 1 : 0);
        for (const ui::ScriptedPolicy::Shown& s : shown) {
            EXPECT_EQ(s.formName, QStringLiteral("WaitFrm"));
            EXPECT_EQ(s.buttons, ui::mbAbort);
        }
    }
    SetCadLinkUi(before);
}

// Messages to other programs go from the main form, also before it is shown.
TEST(LinkUiWindows, TheApplicationWindowIsTheMainFormShownOrNot)
{
    LinkUiWindows windows;
    // There is no main form yet. This relies on no other QMainWindow being alive in the test
    // program.
    EXPECT_EQ(windows.ApplicationWindow(), os::WindowHandle(0));
    QMainWindow main;
    const os::WindowHandle hidden = windows.ApplicationWindow();
    EXPECT_NE(hidden, os::WindowHandle(0));
    EXPECT_EQ(hidden, os::WindowHandle(main.winId()));
    // Asking for the handle may create the native window but must not bring the form onto the
    // screen.
    EXPECT_FALSE(main.isVisible());
}

} // namespace
