/*
 * Builds real main windows and checks them through their widgets, control point grid, batch runner
 * and stored settings. The fixture gives a test its own program path and a dialog policy that
 * records messages, so a message becomes a list entry that can be counted. Tests that need the
 * start-up sequence go through Started, then call show and FormActivate themselves, because
 * showing and activating are separate steps with their own effects. The others construct the
 * window directly and work on its calibration page. The last test leaves the fixture aside and
 * runs the built program as a process, fed by a second client process.
 */
#include "QtPrinting.h"
#include "cadlink/CadBackend.h"
#include "cadlink/CadLinkState.h"
#include "calibration/run/CalSetup.h"
#include "core/AppIniFile.h"
#include "core/LAMWcommon.h"
#include "core/MyUtls.h"
#include "core/_Funkcje.h"
#include "mainwindow/batch/language/DdeClient.h"
#include "mainwindow/ZevEdu.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QProcess>
#include <QThread>
#include <QPushButton>
#include "core/VtGridModel.h"
#include "platform/os/TempFolder.h"
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Records the messages shown; may act while one is shown, as a person's activation would.
struct RecordingPolicy : ui::DialogPolicy {
    QStringList texts;
    std::function<void()> whileShown;
    // The text is stored before the callback runs, so whileShown can read the current message as
    // texts.last(). A message raised from inside the callback comes back here and is appended
    // after it.
    ui::DialogAnswer Run(const ui::DialogRequest& request) override
    {
        texts << request.text;
        if (whileShown)
            whileShown();
        return {ui::SafeDefault(request.buttons), {}};
    }
};

// A main window with its own settings folder and program name.
class MainWindow : public WindowTest {
protected:
    // A one-command batch file. Passing its path to Started gives a window in batch mode, which
    // does not close at its first activation.
    QString batch = tree.write(QStringLiteral("batch.txt"), "kasujpunktydost\r\n");
    RecordingPolicy dialogs;
    // Declared after dialogs so that it is destroyed first, while the recorder it refers to still
    // exists.
    ui::ScopedDialogPolicy policy{dialogs};
    QStringList& errors = dialogs.texts;

    // The last part of this path, SheetsmithTest, is also the name under which the DDE test
    // reaches the window.
    void SetUp() override { SetAppProgramPath(tree.file(QStringLiteral("bin/SheetsmithTest"))); }
    // The base class cleans up first, while the program path still points into this test's folder;
    // only then is the path reset.
    void TearDown() override
    {
        WindowTest::TearDown();
        SetAppProgramPath(QString());
    }
    // Returns the window after FormShow but neither shown nor activated. The batch runner gets the
    // recorder before FormShow, so messages from start-up on are recorded too.
    std::unique_ptr<TZevEdu> Started(QStringList parameters)
    {
        auto w = std::make_unique<TZevEdu>(std::move(parameters));
        w->Batch().SetBatchDialogPolicy(&dialogs);
        w->FormShow();
        return w;
    }
    // Column comes before row, as in the grid itself; row 0 is the header and points start at row
    // 1.
    static QString Cell(TZevEdu& w, int column, int row)
    {
        return w.CalPage().CpGrid().Cells(column, row);
    }
    static void SetCell(TZevEdu& w, int column, int row, const QString& text)
    {
        w.CalPage().CpGrid().SetCells(column, row, text);
    }
};

TEST_F(MainWindow, ComponentsCarryTheirNamesAndClassTags)
{
    TZevEdu w({});
    EXPECT_EQ(ZevEdu, &w);
    const std::pair<const char*, const char*> expected[] = {
        {"calgrd", "TVtGrid"}, {"ChBHausbrandt", "TCheckBox"}, {"PageControl1", "TPageControl"},
        {"ListViewRas", "TListView"}, {"MenuItemOptimal", "TMenuItem"}, {"PopupMenuCalType", "TPopupMenu"},
        {"LabelSrc", "TLabel"}, {"TabSheet2", "TTabSheet"}};
    for (const auto& [name, tag] : expected) {
        QObject* c = w.Component(QString::fromLatin1(name));
        // Stops the test on a missing component, since the next line dereferences it.
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->property("classTag").toString(), QString::fromLatin1(tag)) << name;
    }
}

TEST_F(MainWindow, BatchModeStartUp)
{
    auto w = Started({batch});
    EXPECT_FALSE(w->QuitOnActivate());
    EXPECT_EQ(w->CadTypeValue(), 0);
    EXPECT_EQ(w->CadName(), QStringLiteral("(nieokreślony CAD)"));
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(" (tryb wsadowy)"))) << w->windowTitle().toStdString();
    // These entries must be gone from the name lookup altogether, not merely hidden or disabled.
    for (const char* gone : {"MenuItemInversionSrc", "MenuItemUndoDest", "MenuItemSep2Src", "MenuReadCP", "N1", "N2",
                             "MenuAddPointsByClickingAtDrawing", "Czytajzpliku1", "MenuItemZoomCPraster",
                             "MenuItemZoomCPdesign", "Iddonajwikszejodchyki1", "N5"})
        EXPECT_EQ(w->Component(QString::fromLatin1(gone)), nullptr) << gone;
    for (const char* kept : {"MenuItemSaveGeorefSrc", "MenuItemExportDest", "Zapiszdopliku1", "Raport1", "Oblicz1", "N3",
                             "Nowedane1", "MenuItemFindCPraster"})
        EXPECT_NE(w->Component(QString::fromLatin1(kept)), nullptr) << kept;
    EXPECT_EQ(w->Find<QMenu>(QStringLiteral("Punktykalibracji1"))->actions().size(), 5);
    for (const char* disabled : {"ButtonLoadRaster", "SBtnGenSiatki", "SBtnFastGridCal"})
        EXPECT_FALSE(w->Find<QWidget>(QString::fromLatin1(disabled))->isEnabled()) << disabled;
    // The window has to be shown first: Qt reports children of a hidden window as not visible, so
    // the checks below would pass whatever start-up did.
    w->show();
    for (const char* hidden : {"W1", "O1", "W2", "O2", "ButtonFurtherCal"})
        EXPECT_FALSE(w->Find<QWidget>(QString::fromLatin1(hidden))->isVisible()) << hidden;
}

TEST_F(MainWindow, WithoutCadAndBatchFileTheFirstActivationCloses)
{
    auto w = Started({});
    EXPECT_TRUE(w->QuitOnActivate());
    w->show();
    w->FormActivate();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(MainWindow, BatchFileRunsOnceAndAModalBoxCannotStartItAgain)
{
    const QString file = tree.write(QStringLiteral("b.txt"), "foo\r\nbar\r\n");
    auto w = Started({file});
    // Activates the window again from inside each message, while the batch run is still in
    // progress.
    dialogs.whileShown = [&] { w->FormActivate(); }; // as an activation by a box would
    w->show();
    w->FormActivate();
    w->FormActivate();
    // One message for foo and one for bar. A restart from the nested activations or from the
    // second direct one would push both counts above two.
    EXPECT_EQ(errors.size(), 2);
    EXPECT_EQ(w->Batch().FailedCommands(), 2);
    EXPECT_TRUE(w->Batch().Flags().BatchPath.isEmpty());
}

TEST_F(MainWindow, DdeRequestsDuringARunWaitForIt)
{
    auto w = Started({batch});
    w->show();
    QStringList order;
    dialogs.whileShown = [&] {
        // A failure text is the command, a carriage return and the reason, so "nonsense\rNieznane
        // polecenie" yields "nonsense".
        const QString line = dialogs.texts.last().section(u'\r', 0, 0);
        order << line;
        // Only the first message sends more lines; without this test every later message would
        // queue them again. The line starting with an apostrophe and the blank one must leave no
        // trace in the order.
        if (order.size() == 1)
            w->Batch().commandExecuteMacro(QStringLiteral("second\r\n'skipped\r\n\r\nthird"));
        order << QStringLiteral("after ") + line;
    };
    w->Batch().commandExecuteMacro(QStringLiteral("first"));
    // Had the request run inside the first message, "second" would stand before "after first".
    EXPECT_EQ(order, (QStringList{QStringLiteral("first"), QStringLiteral("after first"), QStringLiteral("second"),
                                  QStringLiteral("after second"), QStringLiteral("third"), QStringLiteral("after third")}));
}

TEST_F(MainWindow, DdeServerTakesLinesFromTheClient)
{
    auto w = Started({batch});
    w->show();
    ASSERT_TRUE(SendSheetsmithCommands(QStringLiteral("SheetsmithTest"), {QStringLiteral("ustawtransformacje afiniczna"),
                                                                          QStringLiteral("nonsense")}));
    EXPECT_EQ(w->CalPage().SelectedCalMethod(), cmGeneralAffine);
    EXPECT_FALSE(w->Find<QCheckBox>(QStringLiteral("ChBHausbrandt"))->isChecked());
    // Comparing the whole list also proves that the valid first line showed no message.
    EXPECT_EQ(errors, QStringList{QStringLiteral("nonsense\rNieznane polecenie")});
}

TEST_F(MainWindow, NextFreeCpRow)
{
    TZevEdu w({});
    TVtGridModel& grid = w.CalPage().CpGrid();
    EXPECT_EQ(w.CalPage().NextFreeCpRow(false), 1) << "empty table";
    EXPECT_EQ(w.CalPage().NextFreeCpRow(true), 1);
    w.CalPage().InvertRowUsed(3); // only the mark: still empty
    EXPECT_EQ(w.CalPage().NextFreeCpRow(false), 1);
    SetCell(w, 1, 4, QStringLiteral("p"));
    // The search continues below the last filled row and ignores gaps: rows 1 to 3 are still
    // empty, yet the answer is 5. It also makes that row current.
    EXPECT_EQ(w.CalPage().NextFreeCpRow(false), 5);
    EXPECT_EQ(w.CalPage().CurrentCpRow(), 5);
    // Filling a single cell of the bottom row is enough to leave no free row. With false the
    // answer is then -1; with true a row is added.
    SetCell(w, 8, grid.RowCount() - 1, QStringLiteral("1"));
    w.CalPage().SetCurrentCpRow(2);
    EXPECT_EQ(w.CalPage().NextFreeCpRow(false), -1);
    EXPECT_EQ(w.CalPage().CurrentCpRow(), 2) << "the current row stays";
    // Taken before the call because the grid grows: its count goes from last + 1 to last + 2.
    const int last = grid.RowCount() - 1;
    EXPECT_EQ(w.CalPage().NextFreeCpRow(true), last + 1);
    EXPECT_EQ(grid.RowCount(), last + 2);
}

TEST_F(MainWindow, PutCpRowNeverRunsOutOfRows)
{
    TZevEdu w({});
    TVtGridModel& grid = w.CalPage().CpGrid();
    w.CalPage().ClearCpTable();
    w.CalPage().SetCurrentCpRow(1);
    // Each call writes the current row and moves one down, so i = 11 lands in row 12 with 5000 +
    // 11 = 5011 in column 4, and row 13 is left as the free one.
    for (int i = 0; i < 12; ++i)
        w.CalPage().PutCpRowPixels(10.25 + i, 20, 5000 + i, 6000);
    EXPECT_EQ(grid.RowCount(), 14) << "the header, twelve points and a free row";
    EXPECT_EQ(w.CalPage().CurrentCpRow(), 13);
    EXPECT_EQ(TextToFloat(Cell(w, 2, 1)), 10.25);
    EXPECT_EQ(TextToFloat(Cell(w, 4, 12)), 5011) << "no group separator";
    EXPECT_TRUE(Cell(w, 1, 1).isEmpty()) << "the point number stays";
}

TEST_F(MainWindow, CalcDevDisplay)
{
    TZevEdu w({});
    // Row 2 is blank and must be skipped: read as zero it would become the minimum instead of
    // 0.25. Rows 3 and 5 share the maximum of 2.
    const char* deviations[] = {"0.5", "", "2", "1", "2", "0.25"};
    for (int r = 1; r <= 6; ++r)
        SetCell(w, 8, r, QString::fromLatin1(deviations[r - 1]));
    w.CalPage().CalcDevDisplay();
    EXPECT_EQ(w.CalPage().dmax, 2);
    EXPECT_EQ(w.CalPage().dmaxrow, 3) << "ties keep the upper row";
    EXPECT_EQ(w.CalPage().dmin, 0.25);

    w.CalPage().ClearCpTable();
    w.CalPage().CalcDevDisplay();
    EXPECT_EQ(w.CalPage().dmax, 0);
    EXPECT_EQ(w.CalPage().dmin, 0);
    // The row number outlives its deviation, so dmaxrow alone does not tell whether the table
    // holds one.
    EXPECT_EQ(w.CalPage().dmaxrow, 3) << "kept when no row has a deviation";
}

// Arguments are the deviation, the smallest and the largest. The scale is not linear: 2 lies
// halfway between 1 and 3 but takes off only a quarter, 255 - 64 = 191.
TEST(DeviationTint, WhiteForTheSmallestRedForTheLargest)
{
    EXPECT_EQ(DeviationTint(1, 1, 3), 255);
    EXPECT_EQ(DeviationTint(3, 1, 3), 0);
    EXPECT_EQ(DeviationTint(2, 1, 3), 191) << "a quarter of 255 (63.75) rounds to 64";
}

TEST_F(MainWindow, TableIsPaintedWithMarksAndTints)
{
    TZevEdu w({});
    SetCell(w, 8, 1, QStringLiteral("1"));
    SetCell(w, 8, 2, QStringLiteral("3"));
    w.CalPage().InvertRowUsed(2);
    // Sets the smallest and largest deviation, 1 and 3, before the cells are painted. The test
    // passes when painting completes.
    w.CalPage().CalcDevDisplay();
    w.resize(800, 600);
    w.show();
    w.grab(); // paints every visible cell through the drawing hook
}

TEST_F(MainWindow, MethodMenuMapping)
{
    TZevEdu w({});
    for (int code : {0, 1, 2, 3, 4, 5, 7, 8, 6}) {
        w.CalPage().SetSelectedCalMethod(code);
        EXPECT_EQ(w.CalPage().SelectedCalMethod(), code);
    }
    w.CalPage().SetSelectedCalMethod(1);
    w.CalPage().SetSelectedCalMethod(9);
    EXPECT_EQ(w.CalPage().SelectedCalMethod(), cmOrthogonalAffine) << "an unknown code changes nothing";
    w.CalPage().UncheckCalMethods();
    // No checked method reads back as cmOptimal.
    EXPECT_EQ(w.CalPage().SelectedCalMethod(), cmOptimal);

    auto* box = w.Find<QCheckBox>(QStringLiteral("ChBHausbrandt"));
    auto* button = w.Find<QToolButton>(QStringLiteral("ButtonCalType"));
    box->setChecked(true);
    // This method disables the box but keeps its tick, so the user's choice is there again when
    // cmHelmert enables it.
    w.CalPage().SetSelectedCalMethod(cmOnlyMove);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(box->isChecked());
    w.CalPage().SetSelectedCalMethod(cmHelmert);
    EXPECT_TRUE(box->isEnabled());

    button->setFixedWidth(100); // ten characters
    w.CalPage().SetSelectedCalMethod(cmGeneralAffine);
    // Seven letters and three dots make the ten characters; the tooltip keeps the full name.
    EXPECT_EQ(button->text(), QStringLiteral("afinicz..."));
    EXPECT_EQ(button->toolTip(), QStringLiteral("afiniczna (general affine)"));
    button->setFixedWidth(400);
    // The caption is fitted when a method is set, so the same method is set again after the width
    // changes.
    w.CalPage().SetSelectedCalMethod(cmGeneralAffine);
    EXPECT_EQ(button->text(), QStringLiteral("afiniczna (general affine)"));
}

TEST_F(MainWindow, CheckZeroRotation)
{
    auto w = Started({batch});
    EXPECT_TRUE(w->CalPage().CheckZeroRotation(0, 0));
    // Tiny rotations of either sign count as zero and stay silent. Beyond the tolerance either
    // argument alone causes a refusal with one message.
    EXPECT_TRUE(w->CalPage().CheckZeroRotation(1e-6, -1e-6));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(w->CalPage().CheckZeroRotation(0.1, 0));
    EXPECT_FALSE(w->CalPage().CheckZeroRotation(0, 0.1));
    EXPECT_EQ(errors.size(), 2);
}

TEST_F(MainWindow, CloseWritesSettingsAndRemovesATemporaryReport)
{
    const QString tempReport = os::PrivateTempDir() + QStringLiteral("report.txt");
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(tempReport).open(QIODevice::WriteOnly);
    const QString keptReport = tree.write(QStringLiteral("reports/report.txt"), "r");
    for (const QString& report : {tempReport, keptReport}) {
        auto w = Started({batch});
        w->show();
        w->CalPage().SetSelectedCalMethod(cmBicubic);
        w->CalPage().SetHausbrandt(false);
        w->options.MapScaleDenominator = 2500;
        w->Batch().Flags().ReportPath = report;
        w->close();
    }
    EXPECT_FALSE(QFile::exists(tempReport));
    EXPECT_TRUE(QFile::exists(keptReport));
    // The fallback values here and below differ from the expected ones, so a setting that was not
    // written fails the test.
    EXPECT_EQ(AppIniReadInteger(QStringLiteral("setup"), QStringLiteral("RecentCalMethod"), -1), 8);
    EXPECT_FALSE(AppIniReadBool(QStringLiteral("setup"), QStringLiteral("RecentCalMethodHausbrandt"), true));
    EXPECT_EQ(AppIniReadInteger(QStringLiteral("options"), QStringLiteral("MapScaleDenominator"), -1), 2500);
    auto again = Started({batch});
    EXPECT_EQ(again->CalPage().SelectedCalMethod(), cmBicubic);
}

TEST_F(MainWindow, CloseFreesTheSettingsWindowAndRunsTheSilentUpdateCheck)
{
    QStringList tried;
    SetConnectionProbe([] { return true; });
    // Records the address and reports failure, so nothing is downloaded. It holds a reference to
    // tried and therefore must be replaced before that list goes out of scope.
    const UrlDownloader previous = SetUrlDownloader([&](const QString& url, const QString&, qint64) {
        tried << url;
        return false;
    });
    auto w = Started({batch});
    CalSetupWindow();
    w->close();
    SetUrlDownloader(previous);
    EXPECT_EQ(CalState().CalSetupForm, nullptr);
    EXPECT_FALSE(tried.isEmpty()) << "a first close finds the check due";
    EXPECT_TRUE(errors.isEmpty()) << "the silent check shows nothing: " << errors.join(" | ").toStdString();
    // The check is noted in the settings even though its download failed.
    EXPECT_NE(AppIniReadString(QStringLiteral("Updates"), QStringLiteral("RecentCheckAge"), QString()), QString());
}

// The program itself: a batch file that leaves it running, then lines over DDE, the last closing it.
TEST(Program, BatchThenDdeLinesThenClose)
{
    testsupport::TempTree tree;
    const QString batch = tree.write(QStringLiteral("b.txt"), "pokaztabelke\r\n");
    QProcess program;
    PrepareProgram(program, tree);
    program.start(QStringLiteral(SHEETSMITH_EXE), {batch});
    ASSERT_TRUE(program.waitForStarted());
    bool sent = false;
    // The program may not be listening yet, so the client is started again, with 100 ms between
    // tries, until it exits with 0.
    for (int i = 0; i < 100 && !sent; ++i) {
        QProcess client;
        client.setProcessEnvironment(program.processEnvironment());
        // The unknown command goes first because zamknij ends the program; its failure must still
        // show in the exit code.
        client.start(QStringLiteral(SHEETSMITH_DDE_EXE), {QStringLiteral("Sheetsmith"), QStringLiteral("nieznane"), QStringLiteral("zamknij")});
        client.waitForFinished(10000);
        sent = client.exitCode() == 0;
        if (!sent)
            QThread::msleep(100);
    }
    ASSERT_TRUE(sent);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 1) << "a failed line makes the exit status";
    EXPECT_TRUE(QString::fromUtf8(program.readAllStandardError()).contains(QStringLiteral("Nieznane polecenie")));
}

} // namespace
