// The resampling thread behind its progress window: finishing texts, progress positions, cancel, and the
// batch-mode wait that serves the thread's hand-overs.
#include "calibration/run/CalThread.h"

#include "calibration/tests/ResampleTestImages.h"
#include "platform/os/Clock.h"
#include "platform/ui/DialogService.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace resampletest;

namespace {

// Owns the bitmaps and the job that points at them, so it must outlive every run and must not be
// copied, or the copy's job would still point into the original.
struct Fixture {
    Bitmap source;
    Bitmap target;
    TCalJob job;
    Fixture(int w, int h, bool hausbrandt = false) : source(PositionCoded(w, h)), target(w, h, 24)
    {
        // Maps a target position to the source position one pixel right and down, so target (10,
        // 20) must show source (11, 21).
        const Mapping shift = [](double x, double y, double& sx, double& sy) { sx = x + 1, sy = y + 1; };
        int count = 0;
        const TFitPointArray points = GridPoints(shift, w, h, count, hausbrandt ? 0.8 : 0);
        job.Params.UseHausbrandt = hausbrandt;
        // A constructor cannot use the ASSERT macros, so a failed fit marks the test as failed but
        // construction continues.
        EXPECT_TRUE(FitNewToSource(2, 1.0, points, count, job.Params));
        job.Source = &source;
        job.Target = &target;
    }
};

TEST(CalThreadTest, SmallImageEndsWithTheFinishingTexts)
{
    os::VirtualClock clock;
    os::ScopedClock useClock(clock);
    ui::ScriptedPolicy policy;
    ui::ScopedDialogPolicy usePolicy(policy);
    Fixture f(40, 100);
    // The start is taken before the clock advances, so the run appears to have lasted 65000 ms,
    // shown as 0:01:05 without any real waiting.
    f.job.StartTick = clock.TickMs();
    clock.Advance(65000);
    TCalProgress form;
    form.max = 100;
    form.SetJob(&f.job);
    EXPECT_EQ(form.Run(false), TResampleResult::Done);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Zakończono kalibrację rastra!"));
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Kalibracja rastra zakończona pomyślnie. Czas: 0:01:05"));
    EXPECT_EQ(form.Button1->text(), QStringLiteral("OK"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.pos, 0); // one band: no progress step
    EXPECT_EQ(f.target.Pixel(10, 20), f.source.Pixel(11, 21));
    ASSERT_EQ(policy.ShownDialogs().size(), 1);
    EXPECT_EQ(policy.ShownDialogs()[0].formName, QStringLiteral("CalProgress"));
}

TEST(CalThreadTest, ProgressPositionsInPercent)
{
    TCalProgress form;
    form.max = 300;
    // The expected values equal the whole percentage less one, capped at 100: row 17 of 300 is 5
    // percent and gives 4, row 303 gives 101 - 1 = 100, and row 900 is cut to 100.
    const std::pair<int, int> cases[] = {{8, 1}, {17, 4}, {296, 97}, {299, 98}, {303, 100}, {900, 100}};
    for (const auto& [row, percent] : cases) {
        form.SetProgress(row);
        EXPECT_EQ(form.pos, percent) << row;
        EXPECT_EQ(form.ProgressBar1->value(), percent) << row;
    }
}

TEST(CalThreadTest, BatchModeWaitsAndServesTheHandOvers)
{
    // No modal loop runs the form here, so Run(true) itself has to serve what the thread hands
    // over while it waits; otherwise the position and the title would not change.
    ui::BatchPolicy policy;
    ui::ScopedDialogPolicy usePolicy(policy);
    Fixture f(60, 600);
    TCalProgress form;
    form.max = 600;
    form.SetJob(&f.job);
    EXPECT_EQ(form.Run(true), TResampleResult::Done);
    EXPECT_EQ(form.pos, 97); // the last band's row 588 arrived through the dispatcher
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Zakończono kalibrację rastra!"));
    EXPECT_FALSE(form.isVisible());
    // Source (59, 599) is the bottom right corner of the 60 by 600 image, so this match shows that
    // the last band was written too.
    EXPECT_EQ(f.target.Pixel(58, 598), f.source.Pixel(59, 599));
}

TEST(CalThreadTest, FailureIsReportedWithoutFinishingTexts)
{
    ui::BatchPolicy policy;
    ui::ScopedDialogPolicy usePolicy(policy);
    Fixture f(20, 20);
    // An 8-bit target makes the run fail, in contrast to the 24-bit one the fixture sets up.
    Bitmap eightBit(20, 20, 8);
    f.job.Target = &eightBit;
    // Both ways of waiting must report the failure, each on a new form so that the title starts
    // from its initial text.
    for (bool batch : {true, false}) {
        TCalProgress form;
        form.max = 20;
        form.SetJob(&f.job);
        EXPECT_EQ(form.Run(batch), TResampleResult::Failed);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Czekaj..."));
    }
}

TEST(CalThreadTest, TheButtonCancelsBetweenBands)
{
    ui::ScriptedPolicy policy;
    ui::ScopedDialogPolicy usePolicy(policy);
    Fixture f(1500, 1200, true); // slow: Hausbrandt weights for every pixel
    f.job.Params.EnableFastC = false;
    TCalProgress form;
    form.max = 1200;
    form.SetJob(&f.job);
    ui::ScriptedPolicy::Answer answer;
    // Clicks the button while Run is showing the form, so the request arrives with the thread at
    // work. The image must be slow enough that bands are still left at that moment.
    answer.act = [](QDialog* d) { static_cast<TCalProgress*>(d)->Button1->click(); };
    policy.Queue(answer);
    EXPECT_EQ(form.Run(false), TResampleResult::Cancelled);
    // The request stays readable after Run has returned, and the title keeps its waiting text
    // because a cancelled run sets no finishing texts.
    EXPECT_TRUE(form.CancelRequested());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Czekaj..."));
    EXPECT_EQ(f.target.Pixel(700, 1199), 0u); // the last band never ran
}

} // namespace
