// The control-point table's context menu against the simulated AutoCAD in process: the zooms centre
// the CAD's view on a row's point, the finds take the row of a clicked point, and the row commands,
// the largest deviation and renumbering act on a table of five rows.
#include "mainwindow/tests/WindowTestSupport.h"
#include "cadlink/CadLink.h"
#include "cadlink/backend/CadLinkBackend.h"
#include "cadsim/Simulator.h"
#include "cadsim/model/Profile.h"
#include "mainwindow/ZevEdu.h"
#include "platform/os/Clock.h"
#include "platform/ui/DialogService.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

// The scan (640 x 480 pixels) placed two drawing units a pixel, its lower-left corner here.
constexpr double kNorth0 = 5600000, kEast0 = 7500000;

// Five rows: number, raster column and row, design northing and easting, used. Row 3 is not used and
// lies where the find clicks; rows 4 and 5 are as far from that click, one on each side.
struct Row {
    const char* number;
    const char* column;
    const char* row;
    const char* north;
    const char* east;
    bool used;
};
// The cells are texts as typed, not numbers: row B has a decimal comma and row E has no raster
// cells. From the find's click at 5600450, 7500450 row C is 0 away, while D (5600440) and E
// (5600460) are both 10 away.
const Row kRows[5] = {
    {"A", "10.4", "20.6", "5600100.25", "7500100.75", true},
    {"B", "100,5", "200.5", "5600200", "7500300", true},
    {"C", "300", "300", "5600450", "7500450", false},
    {"D", "301", "300", "5600440", "7500450", true},
    {"E", "", "", "5600460", "7500450", true},
};

class TableMenu : public WindowTest {
protected:
    testsupport::EnvGuard machine{"SHEETSMITH_MACHINE_DIR", tree.file(QStringLiteral("machine")).toStdString()};
    testsupport::EnvGuard common{"SHEETSMITH_COMMON_FILES_DIR", tree.file(QStringLiteral("common")).toStdString()};
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy policy{dialogs};
    os::VirtualClock clock;
    os::ScopedClock useClock{clock};
    std::unique_ptr<cadsim::Simulator> sim;
    std::unique_ptr<TZevEdu> w;
    QString scan = tree.file(QStringLiteral("scan.png"));

    void SetUp() override
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/scan.png"), scan));
        QString why;
        const std::optional<cadsim::Profile> profile = cadsim::FindProfile(QStringLiteral("ACAD"), QStringLiteral("autocad"), &why);
        ASSERT_TRUE(profile) << why.toStdString();
        sim = std::make_unique<cadsim::Simulator>(*profile);
        ASSERT_TRUE(sim->RunScript(QStringLiteral("document C:\\dwg\\plan.dwg"), &why)) << why.toStdString();
        sim->Start(tree.file(QStringLiteral("install")));
        // The backend is in place before the window that uses it is built; TearDown takes the two
        // down the other way round.
        SetCadBackend(std::make_unique<CadLinkBackend>());
        w = std::make_unique<TZevEdu>(QStringList{QStringLiteral("ACAD")});
        w->FormShow();
        ASSERT_EQ(w->CadTypeValue(), cadAcad);
        // The height comes before the width: 480 rows x 2 units give 960 of northing, 640 columns
        // x 2 units give 1280 of easting.
        ASSERT_TRUE(w->Batch().LoadSourceRaster(scan, kNorth0, kEast0, 960, 1280, false));
        const TRas& r = *w->SourceRaster();
        ASSERT_EQ((std::array{r.Width, r.Height}), (std::array{640, 480}));
        ASSERT_EQ((std::array{r.dimx, r.dimy}), (std::array{960.0, 1280.0}));

        TVtGridModel& grid = w->CalPage().CpGrid();
        // Row 0 is the heading, so five points need six rows and point i sits in row i + 1.
        grid.SetRowCount(6);
        for (int i = 0; i < 5; ++i) {
            const Row& row = kRows[i];
            // Cell 0 stays empty; number, raster column, raster row, northing and easting fill
            // columns 1 to 5, and the tests address them by these indexes.
            grid.SetRows(i + 1, {QString(), QString::fromLatin1(row.number), QString::fromLatin1(row.column),
                                 QString::fromLatin1(row.row), QString::fromLatin1(row.north), QString::fromLatin1(row.east)});
            // InvertRowUsed toggles, so this relies on a freshly filled row counting as used.
            if (!row.used)
                w->CalPage().InvertRowUsed(i + 1);
        }
    }
    // The window goes first, while the backend and the simulator it may still call exist; then the
    // backend is unset and the simulator freed.
    void TearDown() override
    {
        w.reset();
        SetCadBackend(nullptr);
        sim.reset();
        WindowTest::TearDown();
    }
    // The menu item, or the tool button, clicked; the zooms are switched by the enabling rules, not
    // looked at here.
    void Run(const char* item) const
    {
        // Looked up as a button first and as an action second, so one helper serves both kinds of
        // name. Enabling comes before the click, because a disabled button ignores click().
        if (auto* button = w->Find<QAbstractButton>(QLatin1String(item))) {
            button->setEnabled(true);
            button->click();
        } else {
            QAction* action = w->Find<QAction>(QLatin1String(item));
            ASSERT_NE(action, nullptr) << item;
            action->setEnabled(true);
            action->trigger();
        }
        QCoreApplication::processEvents();
    }
    // A reference into the live drawing, so it shows the view after the latest command; a test
    // that compares with an earlier view must copy the centre first.
    const cadsim::View& View() const { return sim->drawing().Active()->view; }
    QStringList Column(int col) const
    {
        QStringList cells;
        for (int r = 1; r < w->CalPage().CpGrid().RowCount(); ++r)
            cells << w->CalPage().CpGrid().Cells(col, r);
        return cells;
    }
};

// A raster point is measured from the lower-left corner, with rows counted downwards. Row 1 holds
// "10.4" and "20.6", taken as pixel (10, 21): north 5600000 + (480 - 21) * 2 = 5600918, east
// 7500000 + 10 * 2 = 7500020.
TEST_F(TableMenu, TheZoomsCentreTheViewOnTheCurrentRowsPoint)
{
    const struct {
        const char* name;
        const char* item;
        int row;
        double north, east; // where the view's centre goes
    } cases[] = {
        {"design point: column 4 the northing, column 5 the easting", "MenuItemZoomCPdesign", 1, 5600100.25, 7500100.75},
        {"design point by the tool button", "ToolButtonZoomCPdesign", 2, 5600200, 7500300},
        {"raster point rounded to whole pixels (10, 21)", "MenuItemZoomCPraster", 1, kNorth0 + (480 - 21) * 2, kEast0 + 10 * 2},
        {"raster point with a comma, halves to even (100, 200)", "ToolButtonZoomCPraster", 2, kNorth0 + (480 - 200) * 2,
         kEast0 + 100 * 2},
        {"empty raster cells read as pixel (0, 0)", "MenuItemZoomCPraster", 5, kNorth0 + 480 * 2, kEast0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w->CalPage().SetCurrentCpRow(c.row);
        Run(c.item);
        // The drawing's y is the northing and its x the easting. On failure the simulator's
        // journal is printed with the message.
        EXPECT_NEAR(View().center.y, c.north, 1e-6) << sim->journal().Lines().join('\n').toStdString();
        EXPECT_NEAR(View().center.x, c.east, 1e-6);
        EXPECT_EQ(w->CalPage().CurrentCpRow(), c.row);
    }
}

TEST_F(TableMenu, AFailedZoomLeavesTheTableAndTheViewAsTheyWere)
{
    const QStringList before = Column(4);
    const cadsim::Point3 centre = View().center;
    w->CalPage().SetCurrentCpRow(2);
    // Makes SendCommand fail with this code; the cast keeps its bits as a negative 32-bit number.
    // Expected afterwards are no dialog and a closed link.
    sim->faults().Raise(QStringLiteral("SendCommand"), int32_t(0x80004005));
    Run("MenuItemZoomCPdesign");
    EXPECT_EQ(Column(4), before);
    EXPECT_EQ(w->CalPage().CurrentCpRow(), 2);
    EXPECT_EQ(View().center.x, centre.x);
    EXPECT_TRUE(dialogs.ShownDialogs().isEmpty());
    EXPECT_FALSE(CadLink().connection.LinkOpen);
}

// Clicks are scripted easting first, the reverse of the table's columns 4 and 5. For the raster
// finds, 7500200, 5600560 is column 200 / 2 = 100 and row 480 - 560 / 2 = 200, row B's rounded
// pixel; 7499990, 5600970 is pixel (-5, -5), nearest to row E's (0, 0).
TEST_F(TableMenu, TheFindsTakeTheNearestUsedRowOfTheClickedPoint)
{
    const struct {
        const char* name;
        const char* item;
        const char* click; // easting, northing
        int row;           // current after
    } cases[] = {
        {"design: the unused row under the click is passed over, the tie goes to the upper row", "MenuItemFindCPdesign",
         "point 7500450 5600450 0", 4},
        {"design: near the first row", "MenuItemFindCPdesign", "point 7500101 5600099 0", 1},
        {"raster: the whole pixel of row B", "MenuItemFindCPraster", "point 7500200 5600560 0", 2},
        {"raster: empty cells are pixel (0, 0)", "MenuItemFindCPraster", "point 7499990 5600970 0", 5},
        {"no point picked: the current row stays", "MenuItemFindCPdesign", "escape", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No find that gets a point expects row 3, so a command that did nothing fails there,
        // while the escape case must stay on it.
        w->CalPage().SetCurrentCpRow(3);
        QString why;
        // The click is scripted before the command runs, so that it is waiting when the find asks
        // for a point.
        ASSERT_TRUE(sim->RunScript(QString::fromLatin1(c.click), &why)) << why.toStdString();
        Run(c.item);
        EXPECT_EQ(w->CalPage().CurrentCpRow(), c.row) << sim->journal().Lines().join('\n').toStdString();
    }
}

TEST_F(TableMenu, WithoutUsedRowsTheFindGoesToTheFirstRow)
{
    // Row 3 is already out of use and a blind toggle would bring it back, hence the check on the
    // row.
    for (int r = 1; r <= 5; ++r)
        if (w->CalPage().RowUsed(r))
            w->CalPage().InvertRowUsed(r);
    w->CalPage().SetCurrentCpRow(4);
    QString why;
    ASSERT_TRUE(sim->RunScript(QStringLiteral("point 7500450 5600450 0"), &why)) << why.toStdString();
    Run("MenuItemFindCPdesign");
    EXPECT_EQ(w->CalPage().CurrentCpRow(), 1);
}

TEST_F(TableMenu, TheLargestDeviationIsReachedTheUpperOfTwoEqualOnes)
{
    TVtGridModel& grid = w->CalPage().CpGrid();
    w->CalPage().SetCurrentCpRow(1);
    Run("Iddonajwikszejodchyki1");
    EXPECT_EQ(w->CalPage().CurrentCpRow(), 1) << "no deviations yet";

    // Rows 2 and 4 share the largest value, 2.25, and row 3 has none. The upper of the pair is
    // expected, with the cursor in column 8, where the deviations are.
    const char* deviations[5] = {"0.5", "2.25", "", "2.25", "1"};
    for (int r = 1; r <= 5; ++r)
        grid.SetCells(8, r, QString::fromLatin1(deviations[r - 1]));
    w->CalPage().CalcDevDisplay();
    Run("Iddonajwikszejodchyki1");
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(grid.Col(), 8);
}

TEST_F(TableMenu, RowCommandsAndRenumbering)
{
    TVtGridModel& grid = w->CalPage().CpGrid();
    w->CalPage().SetCurrentCpRow(2);
    // The empty row goes in at the current row 2 and pushes B down. The delete that follows
    // removes that same row, which shows that the insert left row 2 current.
    Run("Wstawwiersz1");
    EXPECT_EQ(Column(1), QStringList({"A", "", "B", "C", "D", "E"}));
    Run("Kasujwiersz1");
    EXPECT_EQ(Column(1), QStringList({"A", "B", "C", "D", "E"}));

    w->CalPage().SetCurrentCpRow(3);
    Run("Zaznacz1");
    EXPECT_TRUE(w->CalPage().RowUsed(3));
    Run("Zaznacz1");
    EXPECT_FALSE(w->CalPage().RowUsed(3));

    grid.SetRowCount(7); // an empty row at the end is numbered too
    Run("MenuItemRenumberPointNo");
    EXPECT_EQ(Column(1), QStringList({"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(Column(2), QStringList({"10.4", "100,5", "300", "301", "", ""})) << "only the numbers change";

    Run("Nowedane1");
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_TRUE(w->CalPage().RowUsed(1));
    EXPECT_TRUE(grid.Cells(1, 1).isEmpty());
}

TEST_F(TableMenu, InBatchModeTheZoomsAndTheLargestDeviationAreGone)
{
    w.reset();
    const QString batch = tree.write(QStringLiteral("b.txt"), "' nothing\r\n");
    TZevEdu z({batch});
    z.Batch().SetBatchDialogPolicy(&dialogs);
    z.FormShow();
    QStringList captions;
    // Separators become "-", so that the expected list fixes the grouping as well as the captions.
    for (QAction* a : z.Find<QMenu>(QStringLiteral("CalGrdMnu"))->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions, QStringList({"Wstaw wiersz", "Kasuj wiersz", "Zaznacz/odznacz", "-", "Nowe dane",
                                     "Usuń z rysunku ostatnio pobrane linie", "-",
                                     "Znajdź w tabelce kliknięty punkt na rastrze",
                                     "Znajdź w tabelce kliknięty punkt na rysunku", "-", "Przenumeruj numery punktów"}));
}

} // namespace
