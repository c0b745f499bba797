// The edit run's questions on the window's stand-in: the summary before editing several rasters by
// the layout, the warnings and the selection, and the despeckle and threshold values asked for.
#include "mainwindow/edit/tests/EditorTest.h"

namespace {

// Puts the editor's own questions to scripted dialogs and checks what was shown and what came
// back. Answers have to be queued before the call that asks, since the question takes its answer
// from the queue while the call runs. One test goes through a table of settings for imgefConfirm,
// the other feeds values to the despeckle and threshold questions.
class EditQuestions : public EditorTest {};

TEST_F(EditQuestions, SummaryConfirmation)
{
    struct Case {
        const char* name;
        int effect;
        bool compact, warnings;
        int selected;
        const char* asked; // a word of the question, or none
    };
    const Case cases[] = {
        {"fill, compact", 1, true, true, 0, "wszystkich rastrów, co"},
        {"fill, full, selected", 1, false, true, 1, "zaznaczonych rastrów, co"},
        {"fill, full, none selected", 1, false, true, 0, nullptr},
        {"other, warnings off, full, two", 0, false, false, 2, "edycji zaznaczonych"},
        {"other, warnings off, full, one", 0, false, false, 1, nullptr},
        {"other, warnings off, compact", 4, true, false, 0, "edycji wszystkich"},
        {"other, warnings on", 0, false, true, 3, nullptr},
    };
    for (const char* n : {"a.bmp", "b.bmp", "c.bmp"})
        Listed(QString::fromLatin1(n));
    TRasterEditor& z = Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.compact = c.compact;
        options.ShowRasterEditingWarnings = c.warnings;
        host.listView->clearSelection();
        for (int i = 0; i < c.selected; ++i)
            host.listView->topLevelItem(i)->setSelected(true);
        const int before = int(dialogs.ShownDialogs().size());
        // Cancel is queued for every case: where the question comes, it must turn the result to
        // false.
        dialogs.Queue(ui::mrCancel);
        const bool answer = z.imgefConfirm(1, c.effect);
        const auto shown = dialogs.ShownDialogs();
        if (c.asked) {
            ASSERT_EQ(shown.size(), before + 1);
            EXPECT_TRUE(shown.back().text.contains(QString::fromUtf8(c.asked))) << shown.back().text.toStdString();
            EXPECT_EQ(shown.back().buttons, ui::mbYes | ui::mbCancel);
            EXPECT_FALSE(answer);
        } else {
            EXPECT_EQ(shown.size(), before);
            EXPECT_TRUE(answer);
            // The unused Cancel would otherwise answer the next case's question. The list of shown
            // dialogs starts anew as well, so before has to be read again in each pass.
            dialogs = ui::ScriptedPolicy{};
        }
        EXPECT_TRUE(z.imgefConfirm(2, c.effect));
    }
}

TEST_F(EditQuestions, QueriesRefuseValuesOutOfRange)
{
    Listed(QStringLiteral("plan.bmp"));
    TRasterEditor& z = Start();
    // 0 and 6 lie just outside the accepted range. Each refused value brings the question again,
    // so these three and the 4 make four dialogs.
    for (const char* v : {"0", "6", "x"})
        dialogs.Queue(ui::mrOk, QString::fromLatin1(v));
    dialogs.Queue(ui::mrOk, QStringLiteral("4"));
    z.DespeckleSettings();
    EXPECT_EQ(z.despeckleSize, 4);
    EXPECT_EQ(dialogs.ShownDialogs().size(), 4);
    // 101 is refused and 100 taken, so the upper limit is inclusive.
    for (const char* v : {"101", "text", "-1"})
        dialogs.Queue(ui::mrOk, QString::fromLatin1(v));
    dialogs.Queue(ui::mrOk, QStringLiteral("100"));
    EXPECT_TRUE(z.ThresholdQuery());
    EXPECT_EQ(z.thresholdValue, 100);
    dialogs.Queue(ui::mrCancel);
    EXPECT_FALSE(z.ThresholdQuery());
    EXPECT_EQ(z.thresholdValue, 100);
}

} // namespace
