/*
 * Exercises the input and message dialogs, the report window, the waits for a file and the small
 * message panel without a person or real waiting time. Answers are queued in a ScriptedPolicy
 * before the call that opens the dialog; an answer's act runs while that dialog is open and can
 * inspect or change it. The file waits read a virtual clock, so limits given in seconds are
 * checked against its elapsed milliseconds. Results seen inside an act are copied to locals and
 * compared after the call returns.
 */
#include "core/widgets/SmallMessage.h"
#include "core/widgets/VtLang.h"
#include "core/widgets/VtDialogs.h"
#include "core/widgets/Wait.h"
#include "core/widgets/txtreport.h"
#include "platform/os/Clock.h"
#include "platform/os/TempFolder.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Dispatcher.h"
#include "platform/ui/Tick.h"
#include "platform/ui/WaitGuard.h"
#include "testdata/support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using testsupport::TempTree;
using ui::ScriptedPolicy;

namespace {

// Shared fixture of the input, report and wait tests. Each guard is declared after the object it
// refers to, so it is destroyed first and does not outlive its policy or clock.
struct Scripted : ::testing::Test {
    ScriptedPolicy script;
    ui::ScopedDialogPolicy policy{script};
    ui::ScopedTickInterval tick{2};
    os::VirtualClock clock;
    os::ScopedClock clockGuard{clock};
};

// Text the wait window adds to its label once the limit has passed; the test below counts how
// often it occurs.
const QString kNotice = QString::fromUtf8("Limit czasu został przekroczony");

} // namespace

using InputDialogs = Scripted;

TEST_F(InputDialogs, QueriesAnswerOnlyOnOk)
{
    QString value = "stara";
    script.Queue(ui::mrOk, "nowa");
    EXPECT_TRUE(InputQueryDialog("Nazwa", "Podaj nazwę:", value));
    EXPECT_EQ(value, "nowa");

    // The answer carries a text as well as Cancel, to prove that a typed value is dropped and not
    // merely missing.
    script.Queue(ScriptedPolicy::Answer{ui::mrCancel, "porzucona", {}});
    EXPECT_FALSE(InputQueryDialog("Nazwa", "Podaj nazwę:", value));
    EXPECT_EQ(value, "nowa"); // unchanged on Cancel

    // OK on an emptied edit gives the same empty text as Cancel.
    script.Queue(ScriptedPolicy::Answer{ui::mrOk, {}, [](QDialog* d) {
                                            // Clears the edit by hand, because an empty answer
                                            // text leaves the preset in place, as the last query
                                            // shows by returning 500.
                                            static_cast<TVtInputQueryFrm*>(d)->Edit1->clear();
                                        }});
    EXPECT_EQ(InputQueryText("Skala", "Skala mapy:", "500"), "");
    script.Queue(ui::mrCancel);
    EXPECT_EQ(InputQueryText("Skala", "Skala mapy:", "500"), "");
    script.Queue(ui::mrOk);
    EXPECT_EQ(InputQueryText("Skala", "Skala mapy:", "500"), "500");

    const auto shown = script.ShownDialogs();
    // Two calls of InputQueryDialog and three of InputQueryText; cancelled ones are recorded too.
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown[0].kind, ui::DialogKind::Input);
    EXPECT_EQ(shown[0].text, QString::fromUtf8("Podaj nazwę:"));
    EXPECT_EQ(shown[0].value, "stara");
}

TEST_F(InputDialogs, MessageBoxHasOneButtonAndStaysInFront)
{
    QStringList visibleButtons;
    bool onTop = false;
    QString label;
    // The buttons have to be looked at while the box is open, since isVisible is false for the
    // children of a closed dialog.
    script.Queue(ScriptedPolicy::Answer{ui::mrOk, {}, [&](QDialog* d) {
                                            auto* f = static_cast<TVtInputQueryFrm*>(d);
                                            for (QPushButton* b : {f->BitBtn1, f->BitBtn2, f->BitBtn3})
                                                if (b->isVisible())
                                                    visibleButtons << b->text();
                                            onTop = f->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                                            label = f->Label1->text();
                                            // The message box is the input form with its edit
                                            // hidden.
                                            EXPECT_FALSE(f->Edit1->isVisible());
                                        }});
    ShowMessageDialog("Uwaga", "Plik & zapisany");
    EXPECT_EQ(visibleButtons, QStringList{"OK"});
    EXPECT_TRUE(onTop);
    EXPECT_EQ(label, "Plik & zapisany");
    // Enter and Esc close it.
    TVtInputQueryFrm form;
    // The form is shown without a modal loop here, so reject can be called directly and its effect
    // seen at once.
    form.show();
    form.reject();
    EXPECT_FALSE(form.isVisible());
}

using ReportWindow = Scripted;

TEST_F(ReportWindow, SavesUtf8ThroughTheSaveDialog)
{
    TempTree tree;
    // Created with new and not deleted here, because the window frees itself on closing; the
    // QPointer turns null when that happens.
    auto* report = new TtxtreportF;
    QPointer<TtxtreportF> alive(report);
    report->SetReportText(QString::fromUtf8("Raport kalibracji\nŁódź 1.25"));
    report->show();
    // The name has no extension, so the file must arrive as raport.txt.
    script.Queue(ui::mrOk, tree.file("raport"));
    report->BtnSave->click();
    EXPECT_TRUE(report->isVisible()); // shown again
    // The single line feed becomes CR LF, and a line end is added after the last line.
    EXPECT_EQ(tree.read("raport.txt"), QString::fromUtf8("Raport kalibracji\r\nŁódź 1.25\r\n").toUtf8());
    ASSERT_EQ(script.ShownDialogs().size(), 1);

    // A refused save is reported and the window comes back.
    script.Queue(ui::mrOk, tree.file("no/such/folder/r.txt"));
    report->BtnSave->click();
    EXPECT_TRUE(report->isVisible());
    // One dialog from the first save, then the second save dialog and the error message after it.
    ASSERT_EQ(script.ShownDialogs().size(), 3);
    EXPECT_EQ(script.ShownDialogs()[2].type, ui::MsgDlgType::Error);
    report->BtnOK->click();
    // deleteLater only posts an event, and no event loop runs here to handle it, so it is
    // delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()); // closing frees it
}

TEST_F(ReportWindow, EditWritesTheFixedPrivateFileAndOpensIt)
{
    TempTree tree;
    QStringList opened;
    // OpenDocument is a static hook shared by the whole process. It is put back before the first
    // assertion that could leave the test early.
    auto previous = TtxtreportF::OpenDocument;
    TtxtreportF::OpenDocument = [&](const QString& file, const QString&) { opened << file; };
    for (const char* text : {"pierwszy", "drugi"}) {
        auto* report = new TtxtreportF;
        report->SetReportText(text);
        report->show();
        report->BtnEdit->click();
        EXPECT_FALSE(report->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TtxtreportF::OpenDocument = previous;
    ASSERT_EQ(opened.size(), 2);
    // Both windows used the same path, so the second text has replaced the first.
    EXPECT_EQ(opened[0], opened[1]);
    EXPECT_TRUE(opened[0].startsWith(os::PrivateTempDir()));
    EXPECT_TRUE(opened[0].endsWith("-raport.txt"));
    QFile f(opened[1]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The whole content is compared, so text left over from the first round would show up.
    EXPECT_EQ(f.readAll(), "drugi\r\n"); // the former edit's file overwritten without asking
}

using FileWait = Scripted;

TEST_F(FileWait, ExistingFileAndContentStates)
{
    TempTree tree;
    const QString there = tree.write("there.tmp", "x");
    const QString empty = tree.write("empty.tmp", "");
    // State 1 asks for the file alone, state 2 for a file with content; the answer is the state
    // reached, or 0 when the wait gives up.
    EXPECT_EQ(WaitForFile(there, 1, "info", 0, 5, ""), 1);
    EXPECT_EQ(WaitForFile(there, 2, "info", 1, 5, ""), 2);
    EXPECT_TRUE(script.ShownDialogs().isEmpty()); // no window for a file already there
    // An empty file never counts for state 2; with options 2 the wait gives up after limit - 1 seconds.
    EXPECT_EQ(WaitForFile(empty, 2, "info", 2, 5, ""), 0);
    // A limit of 5 less 1 gives 4000 ms on the virtual clock; the next check allows up to 700 ms
    // more for the last round.
    EXPECT_GE(clock.Elapsed(), 4000);
    EXPECT_LT(clock.Elapsed(), 4000 + 700 + 1);
    EXPECT_TRUE(script.ShownDialogs().isEmpty());
    EXPECT_FALSE(ui::WaitRunning());
}

TEST_F(FileWait, OptionsZeroShowsTheWindowAtOnceAndAbortAnswersZero)
{
    TempTree tree;
    // The window is translated first; the caller's text wins over the file's label entry.
    GlobalLanguage().SetLanguageFile(tree.write(
        "en.lng", "[Translations]\nWaitFrm.Info.Caption=Operation running\nWaitFrm.BitBtn1.Caption=Abort\n"));
    bool waitFlagged = false;
    QString label, button;
    // The act records what the open window shows; the Abort result then ends the wait, as the file
    // is not created.
    script.Queue(ScriptedPolicy::Answer{ui::mrAbort, {}, [&](QDialog* d) {
                                            waitFlagged = ui::WaitRunning();
                                            label = static_cast<TWaitFrm*>(d)->Info->text();
                                            button = static_cast<TWaitFrm*>(d)->BitBtn1->text();
                                        }});
    EXPECT_EQ(WaitForFile(tree.file("never.tmp"), 1, "Czekam na CAD", 0, 30, ""), 0);
    // Reset before the checks, so that a failing assertion cannot leave the English texts to later
    // tests.
    GlobalLanguage().SetLanguageFile(QString());
    EXPECT_EQ(label, "Czekam na CAD");
    EXPECT_EQ(button, "Abort");
    EXPECT_LT(clock.Elapsed(), 100); // no silent phase
    ASSERT_EQ(script.ShownDialogs().size(), 1);
    EXPECT_EQ(script.ShownDialogs()[0].text, "Czekam na CAD");
    EXPECT_TRUE(waitFlagged);
}

TEST_F(FileWait, OptionsOneOpensOffScreenThenShowsTheNoticeOnce)
{
    TempTree tree;
    const QString file = tree.file("late.tmp");
    int leftWhileSilent = 0;
    int leftAfterLimit = 0;
    QString label;
    QString caption;
    ScriptedPolicy::Answer answer;
    answer.act = [&](QDialog* d) {
        auto* w = static_cast<TWaitFrm*>(d);
        // Read before the limit is reached, while the window is open but still placed off the
        // screen.
        leftWhileSilent = w->x();
        // Goes three counts past the limit, so that a notice appended on every tick would occur
        // more than once in the label.
        ui::WaitUntil([&] { return w->ftime >= w->flimit + 3; });
        leftAfterLimit = w->x();
        label = w->Info->text();
        caption = w->windowTitle();
        tree.write("late.tmp", "done"); // the next tick finds it
    };
    // No result is set in the answer: the window has to close by itself when it finds the file,
    // and the call then returns 2.
    script.Queue(answer);
    EXPECT_EQ(WaitForFile(file, 2, "Czekam", 1, 3, ""), 2);
    // A limit of 3 gives a silent phase of 3 - 1 = 2 seconds before the window opens.
    EXPECT_GE(clock.Elapsed(), 2000); // the silent phase ran on the clock
    EXPECT_EQ(leftWhileSilent, TWaitFrm::kOffScreenLeft);
    EXPECT_NE(leftAfterLimit, TWaitFrm::kOffScreenLeft);
    EXPECT_TRUE(label.startsWith("Czekam " + kNotice));
    EXPECT_EQ(label.count(kNotice), 1);
    EXPECT_EQ(caption, QGuiApplication::applicationDisplayName());
}

TEST_F(FileWait, InfoTwoReplacesTheLabelAndALimitOfOneEndsTheSilentPhaseAtOnce)
{
    TempTree tree;
    QString label;
    ScriptedPolicy::Answer answer;
    answer.act = [&](QDialog* d) {
        auto* w = static_cast<TWaitFrm*>(d);
        ui::WaitUntil([&] { return w->ftime >= 2; });
        label = w->Info->text();
        // An empty file is enough here, since the wait asks for state 1.
        tree.write("f.tmp", "");
    };
    script.Queue(answer);
    EXPECT_EQ(WaitForFile(tree.file("f.tmp"), 1, "Czekam", 1, 1, "Nadal czekam"), 1);
    // The silent phase lasts 1 - 1 = 0 seconds, so the clock has hardly moved.
    EXPECT_LE(clock.Elapsed(), 10); // one silent round only
    EXPECT_EQ(label, "Nadal czekam");
}

namespace {

// The virtual clock, writing a file once a given time has passed.
struct WritingClock final : os::Clock {
    os::VirtualClock clock;
    // Negative means that no write is due, either because none was asked for or because it has
    // been done.
    int64_t atMs = -1;
    QString file;
    QDateTime Now() override { return clock.Now(); }
    int64_t TickMs() override { return clock.TickMs(); }
    // Time passes first and the file appears afterwards, as if another program had written it
    // during the sleep.
    void SleepMs(int64_t ms) override
    {
        clock.SleepMs(ms);
        if (atMs >= 0 && clock.Elapsed() >= atMs) {
            // Cleared before writing, so the file is written at most once, even if it cannot be
            // opened.
            atMs = -1;
            QFile f(file);
            if (f.open(QIODevice::WriteOnly))
                f.write("done");
        }
    }
};

} // namespace

TEST(FileWaitInBatch, NobodyToBreakTheWindowSoTheWaitEndsWhereItsNoticeWouldShow)
{
    ui::BatchPolicy batch;
    ui::ScopedDialogPolicy policy{batch};
    TempTree tree;
    struct Row {
        int options;
        int writtenAtMs; // -1: never
        int answer;
    };
    // With a limit of 3 the silent phase and the window's count take 2000 ms each. Options 1 has
    // both, so a file written at 3000 is still found; options 0 has the window's part alone, and
    // 1000 falls within it.
    for (const Row& row : {Row{1, -1, 0}, Row{0, -1, 0}, Row{1, 3000, 2}, Row{0, 1000, 2}}) {
        // Joins both values into one number for the failure message: options 1 and 3000 give
        // 103000.
        SCOPED_TRACE(row.options * 100000 + row.writtenAtMs);
        WritingClock clock;
        os::ScopedClock clockGuard{clock};
        // A name per row, such as late-1-3000.tmp, so that a file written for one row cannot
        // satisfy another.
        clock.file = tree.file(QStringLiteral("late-%1-%2.tmp").arg(row.options).arg(row.writtenAtMs));
        clock.atMs = row.writtenAtMs;
        EXPECT_EQ(WaitForFileInWindow(clock.file, 2, "Czekam", row.options, 3, ""), row.answer);
        if (row.answer == 0) { // the silent phase, then as long as the window would count to its notice
            EXPECT_GE(clock.clock.Elapsed(), row.options == 1 ? 4000 : 2000);
        }
        EXPECT_LT(clock.clock.Elapsed(), 7000);
        EXPECT_FALSE(ui::WaitRunning());
    }
}

TEST(SmallMessage, OnePanelAtATime)
{
    ShowSmallMessage("Wczytywanie...");
    ASSERT_NE(SmallMessageFrm, nullptr);
    QPointer<TSmallMessageFrm> first(SmallMessageFrm);
    EXPECT_EQ(SmallMessageFrm->Panel1->text(), "Wczytywanie...");
    ShowSmallMessage("Zapisywanie...");
    // No events are delivered in between, so the first panel must be deleted at once and not by
    // deleteLater.
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(SmallMessageFrm->isVisible());
    HideSmallMessage();
    EXPECT_EQ(SmallMessageFrm, nullptr);
    // Hiding with no panel open must do nothing.
    HideSmallMessage();
}
