// The calibration page's commands: the calibrate buttons start the run, the data menu's parameters,
// report and control-point files, and the method names taken from the method menu.
#include "mainwindow/tests/QtPrinting.h"
#include "mainwindow/tests/WindowTestSupport.h"
#include "calibration/run/CalSetup.h"
#include "core/widgets/txtreport.h"
#include "mainwindow/ZevEdu.h"
#include "platform/os/TextCodec.h"
#include "testdata/fakecad/FakeCad.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Three control points of the example scan (raster point in drawing units of one a pixel, design point).
constexpr double kPoints[3][4] = {{30.00, 30.00, 5501000.00, 6500000.00},
                                  {35.76, 249.92, 5501000.00, 6500200.00},
                                  {137.96, 27.17, 5501100.00, 6500000.00}};

// Each test scripts the answers to the dialogs it will cause, then calls Start and drives the
// window through its own buttons and menu items. The window is not built in SetUp, so a test can
// choose the start parameters or change global state first.
class CalibrationPage : public WindowTest {
protected:
    ui::ScriptedPolicy dialogs;
    // Built from dialogs, so it must stay declared after it: members are destroyed in reverse
    // order, and the policy then ends before the script it was given.
    ui::ScopedDialogPolicy policy{dialogs};
    FakeCad& fake = FakeCad::Install(cadAcad);
    QString scan = tree.file(QStringLiteral("scan.png"));
    std::unique_ptr<TZevEdu> w;

    void SetUp() override
    {
        // The tests work on a copy in the scratch tree, so files written beside the scan do not
        // land among the examples. QFile::copy refuses an existing target, so the tree must not
        // hold a scan.png yet.
        ASSERT_TRUE(QFile::copy(QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/scan.png"), scan));
    }
    void TearDown() override
    {
        // A report window is a top-level widget that outlives the click that opened it, and one
        // left over would be found by the next test's ReportWindow. topLevelWidgets returns a list
        // by value, so deleting inside the loop does not disturb the iteration.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<TtxtreportF*>(top))
                delete top;
        w.reset();
        FreeCalSetupWindow();
        WindowTest::TearDown();
    }
    TZevEdu& Start(QStringList parameters = {})
    {
        // The new window is constructed before the assignment destroys the one held so far. A test
        // that starts several windows therefore resets w itself between them, so that two are not
        // alive together.
        w = std::make_unique<TZevEdu>(parameters);
        w->FormShow();
        return *w;
    }
    void LoadSourceWithPoints(TCalMethod method)
    {
        // A failing ASSERT leaves this helper but not the calling test, which goes on with
        // whatever was loaded so far.
        ASSERT_TRUE(w->Batch().LoadSourceRaster(scan, 0, 0, 0, 0, true));
        for (const auto& p : kPoints)
            ASSERT_TRUE(w->CalPage().PutCpRow(p[0], p[1], p[2], p[3]));
        // Method and Hausbrandt correction are set explicitly, so the results do not depend on
        // settings kept from elsewhere.
        w->Batch().SelectCalMethod(method);
        w->CalPage().SetHausbrandt(false);
    }
    // The settings window confirmed, the progress window left to end by itself, then the save dialog.
    void Confirm(const QString& saveAs)
    {
        // The answers are taken in the order the windows appear, and those windows open inside the
        // click or command. All three must be queued before the run starts.
        dialogs.Queue(ui::mrOk);
        dialogs.Queue(ui::ScriptedPolicy::Answer{ui::mrNone, {}, {}});
        dialogs.Queue(ui::mrOk, saveAs);
    }
    // Gives null when the window has no action of that name, which the batch mode cases rely on.
    // Needs a window from Start.
    QAction* Item(const char* name) const { return w->Find<QAction>(QLatin1String(name)); }
    // Opens the data menu's enabling as the menu does before it shows, then runs the item.
    void RunDataItem(const char* name)
    {
        w->CalPage().Punktykalibracji1Popup();
        // QAction::trigger does nothing on a disabled action, so without this check a wrongly
        // disabled item would show up later as a puzzling missing result.
        ASSERT_TRUE(Item(name)->isEnabled()) << name;
        Item(name)->trigger();
    }
    static TtxtreportF* ReportWindow()
    {
        // Hidden report windows are passed over, and null means that no report is on screen.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* r = qobject_cast<TtxtreportF*>(top); r && r->isVisible())
                return r;
        return nullptr;
    }
};

// Position, extent and pixel size of a raster, compared exactly: two runs over the same table have
// no reason to differ even in the last digit.
struct Placement {
    double x, y, dimx, dimy;
    int width, height;
    bool operator==(const Placement&) const = default;
};
// Copies the values, so a placement can still be compared after a later run has put another raster
// in the window.
Placement PlacementOf(const TRas& r) { return {r.x, r.y, r.dimx, r.dimy, r.Width, r.Height}; }

TEST_F(CalibrationPage, TheCalibrateButtonsRunTheCalibrationAsTheBatchCommandDoes)
{
    TZevEdu& z = Start();
    auto* kalibruj = z.Find<QPushButton>(QStringLiteral("BitBtnKalibr"));
    auto* warp = z.Find<QToolButton>(QStringLiteral("ButtonWarp"));
    // A click on a disabled Qt button has no effect, so both clicks must leave the list of shown
    // dialogs empty.
    kalibruj->click();
    warp->click();
    EXPECT_TRUE(dialogs.ShownDialogs().isEmpty()) << "disabled without a source raster";

    LoadSourceWithPoints(cmGeneralAffine);
    const QString out = tree.file(QStringLiteral("by_button.tif"));
    Confirm(out);
    kalibruj->click();

    // Nothing pending means the run showed all three windows that Confirm had answered.
    EXPECT_EQ(dialogs.Pending(), 0);
    PRas dst = z.DestinationRaster();
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(dst->FilePath, out);
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_TRUE(RasterListCaptions(z).contains(QStringLiteral("by_button.tif")));
    EXPECT_EQ(z.Find<QLabel>(QStringLiteral("LabelDst"))->text(), out);
    // A general affine has six coefficients and three points give six equations, so no residual is
    // left over for column 8.
    for (int row = 1; row <= 3; ++row)
        EXPECT_EQ(z.CalPage().CpGrid().Cells(8, row), QStringLiteral("0.000")) << "three points fit a general affine exactly";
    const Placement byButton = PlacementOf(*dst);

    // The same table through the batch language's entry gives the same raster.
    const QString again = tree.file(QStringLiteral("by_command.tif"));
    Confirm(again);
    // An empty string is the answer of a run without an error.
    ASSERT_EQ(z.Batch().Calibrate(cmodeCalibrate), QString());
    ASSERT_NE(z.DestinationRaster(), nullptr);
    EXPECT_EQ(z.DestinationRaster()->FilePath, again);
    EXPECT_EQ(PlacementOf(*z.DestinationRaster()), byButton);
    EXPECT_EQ(QFileInfo(again).size(), QFileInfo(out).size());
}

TEST_F(CalibrationPage, ARefusedRunIsShownOnce)
{
    TZevEdu& z = Start();
    ASSERT_TRUE(z.Batch().LoadSourceRaster(scan, 0, 0, 0, 0, true));
    z.Find<QToolButton>(QStringLiteral("ButtonWarp"))->click();
    // Exactly one message: the button handler must not repeat what the run has already told. The
    // ASSERT also guards the indexing below.
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1);
    EXPECT_EQ(dialogs.ShownDialogs()[0].text, QString::fromUtf8("Brak punktów dostosowania!"));
    EXPECT_EQ(dialogs.ShownDialogs()[0].buttons, ui::mbOK | ui::mbHelp);
    EXPECT_EQ(z.DestinationRaster(), nullptr);
}

TEST_F(CalibrationPage, DataMenuItemsFollowTheSourceTheDestinationAndTheReport)
{
    // The file items follow the source alone. The report item needs a source, from which a report
    // can be made, or a destination together with its report: with a destination but no report
    // path it stays disabled.
    struct Case {
        const char* name;
        bool batch, source, destination, report;
        bool fileItems, raport;
    };
    const Case cases[] = {
        {"nothing", false, false, false, false, false, false},
        {"a source", false, true, false, false, true, true},
        {"a source, a destination and a report", false, true, true, true, true, true},
        {"a destination and its report", false, false, true, true, false, true},
        {"a destination without a report", false, false, true, false, false, false},
        {"a report without a destination", false, false, false, true, false, false},
        {"batch mode, a source", true, true, false, false, true, true},
        {"batch mode, a destination and its report", true, false, true, true, false, true},
    };
    const QString report = tree.write(QStringLiteral("report.txt"), "old report\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The calibration state is global and is carried from one case to the next, so it is
        // cleared before the new window starts.
        CalState() = TCalibrationState{};
        // A batch file among the parameters puts the window in batch mode, where the read item is
        // removed altogether.
        TZevEdu& z =
            Start(c.batch ? QStringList{tree.write(QStringLiteral("batch.txt"), "kasujpunktydost\r\n")} : QStringList{});
        if (c.source) {
            ASSERT_TRUE(z.Batch().LoadSourceRaster(scan, 0, 0, 0, 0, true));
        }
        if (c.destination) {
            // A bare raster with a path is enough for the enabling. It is handed to the window and
            // not deleted here.
            PRas dst = new TRas;
            dst->FilePath = scan;
            z.SetDstRas(dst);
        }
        CalState().ReportPath = c.report ? report : QString();
        z.CalPage().Punktykalibracji1Popup();
        for (const char* name : {"Czytajzpliku1", "Zapiszdopliku1", "Oblicz1"}) {
            QAction* item = Item(name);
            if (c.batch && QByteArray(name) == "Czytajzpliku1") {
                EXPECT_EQ(item, nullptr) << "removed in batch mode, stays removed";
                continue;
            }
            ASSERT_NE(item, nullptr) << name;
            EXPECT_EQ(item->isEnabled(), c.fileItems) << name;
        }
        EXPECT_EQ(Item("Raport1")->isEnabled(), c.raport);
        // Closes this case's window before Start builds the next one.
        w.reset();
    }
}

TEST_F(CalibrationPage, TheReadItemIsCaptionedByTheOption)
{
    TZevEdu& z = Start();
    // The caption is chosen when the menu is about to show, so each change of the option needs
    // another popup call before the text is checked.
    z.options.ReadCPUseLastEditingLayer = false;
    z.CalPage().Punktykalibracji1Popup();
    EXPECT_EQ(Item("MenuReadCP")->text(), QString::fromUtf8("Pobierz z zaznaczonych elementów"));
    z.options.ReadCPUseLastEditingLayer = true;
    z.CalPage().Punktykalibracji1Popup();
    EXPECT_EQ(Item("MenuReadCP")->text(), QString::fromUtf8("Pobierz z ostatniej edytowanej warstwy"));
}

TEST_F(CalibrationPage, AChangedMethodCaptionNamesTheMethodInTheMessageAndTheReport)
{
    TZevEdu& z = Start();
    EXPECT_EQ(CalMethodName(cmHelmert), QString::fromUtf8("przez podobieństwo (Helmert)"));
    // CalMethodName takes the name from the menu item while a window exists. Renaming one item
    // must change that method's name and leave the others, here bicubic, as they were.
    Item("MenuItemHelmert")->setText(QStringLiteral("similarity (Helmert)"));
    EXPECT_EQ(CalMethodName(cmHelmert), QStringLiteral("similarity (Helmert)"));
    EXPECT_EQ(CalMethodName(cmBicubic), QString::fromUtf8("wielomianowa 3 stopnia (bicubic)"));
    LoadSourceWithPoints(cmHelmert);

    // Computes the parameters without writing a raster, so no save dialog has to be scripted.
    RunDataItem("Oblicz1");
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1);
    EXPECT_EQ(dialogs.ShownDialogs()[0].type, ui::MsgDlgType::Information);
    EXPECT_TRUE(dialogs.ShownDialogs()[0].text.startsWith(QStringLiteral("Metoda transformacji: similarity (Helmert).\r\n")))
        << dialogs.ShownDialogs()[0].text.toStdString();
    EXPECT_EQ(z.DestinationRaster(), nullptr) << "parameters only";

    RunDataItem("Raport1");
    QString text;
    ASSERT_TRUE(os::ReadTextFile(CalState().ReportPath, text));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n similarity (Helmert)\r\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromUtf8("podobieństwo")));
    TtxtreportF* shown = ReportWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Raport"));
    // The file has CR LF line ends while toPlainText gives bare line feeds, so the text is split
    // and joined again before the comparison.
    EXPECT_EQ(shown->Memo1->toPlainText(), os::SplitLines(text).join(u'\n'));
    EXPECT_EQ(shown->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(dialogs.ShownDialogs().size(), 1) << "the report run shows nothing";

    w.reset();
    EXPECT_EQ(CalMethodName(cmHelmert), QString::fromUtf8("przez podobieństwo (Helmert)")) << "no menu: the default";
}

TEST_F(CalibrationPage, ANewReportRemovesTheEarlierOne)
{
    Start();
    LoadSourceWithPoints(cmHelmert);
    RunDataItem("Raport1");
    // Taken as a copy, since the second run puts its own path in the state.
    const QString first = CalState().ReportPath;
    ASSERT_TRUE(QFileInfo(first).isFile());
    RunDataItem("Raport1");
    const QString second = CalState().ReportPath;
    ASSERT_TRUE(QFileInfo(second).isFile());
    EXPECT_NE(second, first);
    EXPECT_FALSE(QFileInfo::exists(first)) << "the earlier report left in the temporary folder";
}

TEST_F(CalibrationPage, TheReportOfTheDestinationIsShownWithoutANewRun)
{
    // No source is loaded, so a new report could not be calculated and the item can be enabled
    // only by the destination and its report.
    TZevEdu& z = Start();
    PRas dst = new TRas;
    dst->FilePath = scan;
    z.SetDstRas(dst);
    const QString report = tree.write(QStringLiteral("report.txt"), "RAPORT\r\nkept\r\n");
    CalState().ReportPath = report;
    RunDataItem("Raport1");
    ASSERT_NE(ReportWindow(), nullptr);
    // The final line end of the file must not become an empty third line in the window.
    EXPECT_EQ(ReportWindow()->Memo1->toPlainText(), QStringLiteral("RAPORT\nkept"));
    EXPECT_EQ(tree.read(QStringLiteral("report.txt")), "RAPORT\r\nkept\r\n");
    EXPECT_EQ(CalState().ReportPath, report);
}

TEST_F(CalibrationPage, ControlPointFilesThroughTheDataMenu)
{
    TZevEdu& z = Start();
    LoadSourceWithPoints(cmHelmert);
    // Given without an extension, so that the save has to add one.
    const QString file = tree.file(QStringLiteral("points"));
    dialogs.Queue(ui::mrOk, file);
    RunDataItem("Zapiszdopliku1");
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1);
    EXPECT_EQ(dialogs.ShownDialogs()[0].kind, ui::DialogKind::SaveFile);
    EXPECT_EQ(dialogs.ShownDialogs()[0].caption, QStringLiteral("Zapisywanie pliku..."));
    ASSERT_TRUE(QFile::exists(file + QStringLiteral(".kal"))) << "the default extension";
    // Raster Y is stored in whole pixels; the other columns as they stand.
    const auto kept = [&z] {
        QStringList cells;
        for (int row = 1; row <= 3; ++row)
            for (int col : {2, 4, 5})
                cells << z.CalPage().CpGrid().Cells(col, row);
        return cells;
    };
    const QStringList written = kept();

    // Empties the table, so the rows compared at the end can come only from the file.
    z.CalPage().ClearCpTable();
    dialogs.Queue(ui::mrCancel);
    RunDataItem("Czytajzpliku1");
    EXPECT_TRUE(z.CalPage().CpGrid().Cells(4, 1).isEmpty()) << "cancelled: nothing read";
    dialogs.Queue(ui::mrOk, file + QStringLiteral(".kal"));
    RunDataItem("Czytajzpliku1");
    EXPECT_EQ(dialogs.ShownDialogs().last().caption, QStringLiteral("Otwieranie pliku..."));
    EXPECT_EQ(kept(), written);
}

} // namespace
