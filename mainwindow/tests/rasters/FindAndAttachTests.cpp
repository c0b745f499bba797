// Attaching the georeferenced rasters of a folder that the user points at: the command on the fake CAD,
// its window's choices kept, the rasters attached listed.
#include "mainwindow/tests/QtPrinting.h"
#include "mainwindow/tests/rasters/RasterTestSupport.h"
#include "calibration/RasterRecord.h"
#include "calibration/WorldFile.h"
#include "core/AppIniFile.h"
#include "core/CadObjDefs.h"
#include "core/widgets/VtThread.h"
#include "mainwindow/rasters/FindAndAttachFrm.h"
#include "platform/ui/Tick.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

// The command on the fake CAD.
class FindAndAttach : public RasterWindowTest {
protected:
    // A member rather than a local in each test, so the interval is already in force when SetUp
    // calls Start and lasts until the test ends.
    ui::ScopedTickInterval tick{5};
    QString folder = tree.file(QStringLiteral("maps"));

    // A failed ASSERT here makes gtest skip the test body. The calls recorded during Start are
    // dropped, so Prompts and CallCount see only what the test itself causes.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        Start();
        fake->Calls.clear();
    }
    // A raster of 40 x 30 units in the folder with its world file, lower-left at (x, y).
    QString Map(const QString& name, double x, double y)
    {
        // The first axis runs north and the second east, so the 30 rows extend x and the 40
        // columns extend y: a map at (1000, 2000) ends at (1030, 2040). The name may hold a
        // sub-folder, as in sub/s.jpg.
        return Image(QStringLiteral("maps/") + name, 40, 30, true, x, y);
    }
    // maps/t.tif placed at (5000, 5000) and turned by rotation, its world file saved; its corners in xs, ys.
    void TurnedMap(double rotation, std::array<double, 4>& xs, std::array<double, 4>& ys)
    {
        // An ASSERT in this helper leaves only the helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well. The corners come from the same record
        // that is saved, so they match what the command reads back.
        TRas turned;
        turned.FilePath = Map(QStringLiteral("t.tif"), 0, 0);
        ASSERT_EQ(ReadWorldFile(turned), 1);
        turned.x = 5000, turned.y = 5000, turned.Rotation = rotation;
        ASSERT_EQ(SaveWorldFile(turned), 1);
        RasterCorners(turned, xs, ys);
    }
    // Runs the command: the window answers OK after `fill`; `whileSearching` acts in the progress window.
    void Run(std::function<void(TFindAndAttachFrm&)> fill, std::function<void(TVtThreadFrm&)> whileSearching = {})
    {
        // Both answers must be queued before the command starts, as the windows open while it
        // runs: the first goes to the command's window, the second to the progress window.
        ui::ScriptedPolicy::Answer a;
        a.result = ui::mrOk;
        a.act = [this, fill](QDialog* d) {
            auto* form = qobject_cast<TFindAndAttachFrm*>(d);
            ASSERT_NE(form, nullptr);
            // Set before fill runs, so a test can still replace the folder with its own.
            form->EditFolder->setText(folder);
            if (fill)
                fill(*form);
        };
        dialogs.Queue(a);
        // Queued only when a test wants to act during the search. The result is mrNone because the
        // action itself decides what happens to the progress window.
        if (whileSearching)
            dialogs.Queue(ui::ScriptedPolicy::Answer{ui::mrNone, {}, [whileSearching](QDialog* d) {
                                                         whileSearching(*static_cast<TVtThreadFrm*>(d));
                                                     }});
        // Returns only when the search and all picks are over, so rectangles and points have to be
        // scripted before Run, and results can be checked straight after it.
        w->Rasters().MenuItemFindAndAttachClick();
    }
    QStringList Prompts() const
    {
        QStringList prompts;
        // The prefix has 15 characters, so mid(15) leaves just the prompt: "ShowCadPrompt: |"
        // gives "|".
        for (const QString& call : fake->Calls)
            if (call.startsWith(QStringLiteral("ShowCadPrompt: ")))
                prompts << call.mid(15);
        return prompts;
    }
    // Bare file names in the order the fake CAD holds its rasters. A raster from a sub-folder
    // shows no path here.
    QStringList Attached() const
    {
        QStringList names;
        for (const FakeCad::Raster& r : fake->Rasters)
            names << QFileInfo(r.FilePath).fileName();
        return names;
    }
    // Only the command's window and the progress window were shown: no message box.
    void ExpectNoDialog() const
    {
        for (const auto& shown : dialogs.ShownDialogs())
            EXPECT_TRUE(shown.formName == u"FindAndAttachFrm" || shown.formName == u"VtThreadFrm")
                << shown.caption.toStdString() << " / " << shown.text.toStdString();
    }
    static QString Title() { return QStringLiteral("Szukanie rastrów"); }
    static QString Searching() { return Title() + QStringLiteral("|Tworzenie listy plików..."); }
    // The number counts one pick, not the whole command: two picks that attach one raster each
    // give two prompts with 1.
    static QString Inserted(int n) { return Title() + QStringLiteral("|Znaleziono i wstawiono %1 rastrów.").arg(n); }
    static QString NoneHere() { return Title() + QStringLiteral("|Nie znaleziono żadnych rastrów w tym miejscu."); }
};

TEST_F(FindAndAttach, RectangleAttachesRastersWhollyInsideAndRepeatsUntilCancelled)
{
    Map(QStringLiteral("a.tif"), 1000, 2000); // corners 1000..1030 north, 2000..2040 east
    Map(QStringLiteral("b.png"), 1100, 2000);
    // The east edge of a lies at 2040, half a unit beyond this border, so two corners are outside
    // and the pick finds nothing.
    fake->ScriptRect(1000, 2000, 1030, 2039.5); // a without its east edge
    fake->ScriptRect(999, 1999, 1031, 2041);    // a whole
    // Corners lying exactly on a border count as inside. Both maps fit, but a is attached by now,
    // so this pick reports 1 and not 2.
    fake->ScriptRect(1000, 2000, 1130, 2040);   // a again and b, its corners on the borders
    Run([](TFindAndAttachFrm& f) { f.CheckBoxRepeating->setChecked(true); });

    EXPECT_EQ(Attached(), (QStringList{QStringLiteral("a.tif"), QStringLiteral("b.png")}));
    // One search serves all the picks. The bare "|" is the empty prompt left when repeating ends.
    EXPECT_EQ(Prompts(), (QStringList{Searching(), NoneHere(), Inserted(1), Inserted(1), QStringLiteral("|")}));
    // Three scripted rectangles, plus a fourth request that has no script left and so ends the
    // repetition.
    EXPECT_EQ(fake->CallCount(QStringLiteral("GetCadRect")), 4);
    EXPECT_TRUE(fake->Calls.contains(QStringLiteral("GetCadRect:  Wskaż prostokąt:")));
    // The attached rasters are listed.
    EXPECT_EQ(RasterListCaptions(*w), (QStringList{QStringLiteral("a.tif"), QStringLiteral("b.png")}));
    EXPECT_EQ(AppIniReadString(QStringLiteral("Setup"), QStringLiteral("LastFindRasterFolder"), QString()), folder);
    EXPECT_FALSE(fake->LinkIsOpen());
    ExpectNoDialog();
}

TEST_F(FindAndAttach, ThreeCornersInsideAreNotEnough)
{
    // Only a turned raster can have three corners in an axis-parallel rectangle and one outside.
    std::array<double, 4> xs{}, ys{};
    ASSERT_NO_FATAL_FAILURE(TurnedMap(0.3, xs, ys));
    // A box over every corner but the upper-right (index 2) one.
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    // Each side of a turned rectangle's bounding box is touched by a different corner, so leaving
    // out one corner pulls in one side and shuts that corner out. The start values of 1e9 are far
    // beyond coordinates near 5000.
    for (int k : {0, 1, 3}) {
        minX = std::min(minX, xs[k]), maxX = std::max(maxX, xs[k]);
        minY = std::min(minY, ys[k]), maxY = std::max(maxY, ys[k]);
    }
    // Guards the premise: with no rotation the box of three corners would hold the fourth too, and
    // the test would prove nothing.
    ASSERT_FALSE(Rect2DContains(MakeRect2D(minX, minY, maxX, maxY), MakePoint2D(xs[2], ys[2])));
    fake->ScriptRect(minX, minY, maxX, maxY);
    Run({});
    EXPECT_TRUE(Attached().isEmpty());
    // Without repeating, the command stops after one pick, so no closing "|" prompt follows.
    EXPECT_EQ(Prompts(), (QStringList{Searching(), NoneHere()}));
}

TEST_F(FindAndAttach, PointAttachesTheRasterWhoseTurnedOutlineHoldsIt)
{
    std::array<double, 4> xs{}, ys{};
    ASSERT_NO_FATAL_FAILURE(TurnedMap(0.5, xs, ys));
    double minX = 1e9, minY = 1e9;
    for (int k = 0; k < 4; ++k)
        minX = std::min(minX, xs[k]), minY = std::min(minY, ys[k]);
    // Inside the outline's box but outside the outline, then at the outline's centre.
    fake->ScriptPoint(minX + 0.5, minY + 0.5, 0);
    // Corners 0 and 2 are opposite each other, so their midpoint is the centre whatever the
    // rotation.
    fake->ScriptPoint((xs[0] + xs[2]) / 2, (ys[0] + ys[2]) / 2, 0);
    Run([](TFindAndAttachFrm& f) {
        f.RadioButtonPoint->setChecked(true);
        f.CheckBoxRepeating->setChecked(true);
    });
    EXPECT_EQ(Attached(), QStringList{QStringLiteral("t.tif")});
    // NoneHere for the first point shows that the turned outline decides, not its bounding box.
    EXPECT_EQ(Prompts(), (QStringList{Searching(), NoneHere(), Inserted(1), QStringLiteral("|")}));
    EXPECT_TRUE(fake->Calls.contains(QStringLiteral("GetCadPoint:  Wskaż punkt na rysunku:")));
}

TEST_F(FindAndAttach, ARasterOfTheListIsNeverAttachedAgain)
{
    const QString a = Map(QStringLiteral("a.tif"), 1000, 2000);
    // Stands for a raster already in the drawing, with the same path and place as the file. dimx
    // is the northward 30 and dimy the eastward 40, while Width and Height are the other way
    // round.
    FakeCad::Raster drawn;
    drawn.FilePath = a;
    drawn.x = 1000, drawn.y = 2000, drawn.dimx = 30, drawn.dimy = 40, drawn.Width = 40, drawn.Height = 30;
    fake->AddRaster(drawn);
    // Brings the drawn raster into the window's own list, which is what the command has to compare
    // with. The calls this causes are cleared below, before the counts are checked.
    w->UpdateRasterList();
    ASSERT_EQ(w->RasLst().size(), 1);
    fake->Calls.clear();
    fake->ScriptRect(0, 0, 9000, 9000);
    Run({});
    EXPECT_EQ(fake->Rasters.size(), 1u);
    EXPECT_EQ(fake->CallCount(QStringLiteral("AttachRaster")), 0);
    // The search does find the file, since a pick is still asked for; it is passed over only at
    // the pick, without an AttachRaster call.
    EXPECT_EQ(Prompts(), (QStringList{Searching(), NoneHere()}));
}

TEST_F(FindAndAttach, ARefusedAttachIsNotCountedAndStaysACandidate)
{
    Map(QStringLiteral("a.tif"), 1000, 2000);
    Map(QStringLiteral("p.png"), 1100, 2000);
    fake->RefusedFormats << QStringLiteral("png");
    fake->ScriptRect(0, 0, 9000, 9000);
    fake->ScriptRect(0, 0, 9000, 9000);
    Run([](TFindAndAttachFrm& f) { f.CheckBoxRepeating->setChecked(true); });
    EXPECT_EQ(Attached(), QStringList{QStringLiteral("a.tif")});
    // The first pick attaches a and is refused p, so it counts 1. At the second, a is already
    // listed and p is refused again, which leaves nothing; the third request has no script and
    // ends the command.
    EXPECT_EQ(Prompts(), (QStringList{Searching(), Inserted(1), NoneHere(), QStringLiteral("|")}));
    // Offered to the CAD at each pick.
    int offers = 0;
    for (const QString& call : fake->Calls)
        offers += call.startsWith(QStringLiteral("AttachRaster: ")) && call.contains(QStringLiteral("p.png"));
    EXPECT_EQ(offers, 2);
}

TEST_F(FindAndAttach, ABreakReportsAbortedAndAttachesNothing)
{
    Map(QStringLiteral("a.tif"), 1000, 2000);
    fake->ScriptRect(0, 0, 9000, 9000);
    // Switched on so that the test can see the search turn it off and the command restore it
    // afterwards, even after a break.
    ImageConverterSettings.LoadViaTempCopy = true;
    // Starts as true, so the check below also fails if the progress window never ran the action.
    bool tempCopiesDuringSearch = true;
    Run({}, [&](TVtThreadFrm& progress) {
        tempCopiesDuringSearch = ImageConverterSettings.LoadViaTempCopy;
        progress.ButtonBreak->click();
    });
    EXPECT_FALSE(tempCopiesDuringSearch);
    EXPECT_TRUE(ImageConverterSettings.LoadViaTempCopy);
    // The settings are global and outlive this test, so the value is put back for the tests that
    // follow.
    ImageConverterSettings.LoadViaTempCopy = false;
    EXPECT_EQ(Prompts(), (QStringList{Searching(), Title() + QStringLiteral("|Przerwano.")}));
    // The rectangle scripted above would have caught the map, so a zero count shows that the break
    // ends the command before any pick.
    EXPECT_EQ(fake->CallCount(QStringLiteral("GetCadRect")), 0);
    EXPECT_TRUE(fake->Rasters.empty());
    ExpectNoDialog();
}

TEST_F(FindAndAttach, NothingFoundAndAFolderGoneAreReported)
{
    Image(QStringLiteral("maps/plain.tif")); // no georeference
    fake->ScriptRect(0, 0, 9000, 9000);
    Run({});
    EXPECT_EQ(Prompts(), (QStringList{Searching(), Title() + QStringLiteral("|Nie znaleziono żadnych rastrów.")}));

    fake->Calls.clear();
    Run([this](TFindAndAttachFrm& f) { f.EditFolder->setText(tree.file(QStringLiteral("gone"))); });
    // No Searching prompt comes first: the folder is checked before the search starts.
    EXPECT_EQ(Prompts(), QStringList{Title() + QStringLiteral("|Nie znaleziono folderu.")});
    EXPECT_EQ(fake->CallCount(QStringLiteral("GetCadRect")), 0);
    // Still the folder of the first run, which was stored although nothing was found in it; a
    // missing folder does not replace it.
    EXPECT_EQ(AppIniReadString(QStringLiteral("Setup"), QStringLiteral("LastFindRasterFolder"), QString()), folder);
    ExpectNoDialog();
}

TEST_F(FindAndAttach, TheSearchFollowsTheTicksGivenBeforeOk)
{
    // Each with a world file but g.bmp, which has only a .geo file; s.jpg lies in a sub-folder.
    Map(QStringLiteral("a.tif"), 1000, 2000);
    Map(QStringLiteral("p.png"), 1100, 2000);
    Map(QStringLiteral("sub/s.jpg"), 1200, 2000);
    const QString geoOnly = Image(QStringLiteral("maps/g.bmp"));
    tree.write(QStringLiteral("maps/g.geo"), "1\r\n2\r\n3\r\n4\r\n2000 1300\r\n2000 1330\r\nline 7\r\n2040 1300\r\n");

    using Box = QCheckBox* TFindAndAttachFrm::*;
    const struct {
        const char* name;
        std::vector<Box> clicked; // in a new window, from its first ticks
        // In sorted order, because the result is sorted before the comparison.
        QStringList attached;
    } cases[] = {
        {"as first shown", {}, {"a.tif", "p.png"}},
        {"PNG off", {&TFindAndAttachFrm::CheckBoxPNG}, {"a.tif"}},
        {"TIF and PNG off", {&TFindAndAttachFrm::CheckBoxTIF, &TFindAndAttachFrm::CheckBoxPNG}, {}},
        {"sub-folders on", {&TFindAndAttachFrm::CheckBoxSubfolders}, {"a.tif", "p.png", "s.jpg"}},
        {"sub-folders on, JPG off", {&TFindAndAttachFrm::CheckBoxSubfolders, &TFindAndAttachFrm::CheckBoxJPG},
         {"a.tif", "p.png"}},
        {"GEO on", {&TFindAndAttachFrm::CheckBoxGEO}, {"a.tif", "g.bmp", "p.png"}},
        {"GEO on, BMP off", {&TFindAndAttachFrm::CheckBoxGEO, &TFindAndAttachFrm::CheckBoxBMP}, {"a.tif", "p.png"}},
        {"world files off, GEO on", {&TFindAndAttachFrm::CheckBoxWordFile, &TFindAndAttachFrm::CheckBoxGEO}, {"g.bmp"}},
    };
    // The order matters: the window's list is refreshed after the fake is emptied, so the files
    // can be attached again, and the calls are cleared last to drop any made by the refresh.
    const auto clear = [this] {
        fake->Rasters.clear();
        w->UpdateRasterList();
        fake->Calls.clear();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The window keeps its ticks between commands, so without a new one each case would start
        // from the clicks of the case before.
        w->Rasters().FindAndAttachFrm.reset();
        clear();
        // A search that finds nothing asks for no pick, and a rectangle scripted for it would be
        // left over for the next case.
        if (!c.attached.isEmpty())
            fake->ScriptRect(0, 0, 9000, 9000);
        bool okEnabled = false;
        // click() toggles, so each case is a change from the first ticks: "GEO on" turns GEO on,
        // while "PNG off" turns PNG off.
        Run([&](TFindAndAttachFrm& f) {
            for (Box box : c.clicked)
                (f.*box)->click();
            okEnabled = f.BitBtnOK->isEnabled();
        });
        EXPECT_TRUE(okEnabled);
        QStringList attached = Attached();
        attached.sort();
        EXPECT_EQ(attached, c.attached);
        if (c.attached.isEmpty()) {
            EXPECT_EQ(Prompts(), (QStringList{Searching(), Title() + QStringLiteral("|Nie znaleziono żadnych rastrów.")}));
        }
        // No attach gave g.bmp a world file that a later case would find.
        EXPECT_FALSE(QFileInfo::exists(WorldFileName(geoOnly)));
    }

    // The kept window is read again at the next OK: the sub-folder box turned off again is obeyed.
    w->Rasters().FindAndAttachFrm.reset();
    clear();
    fake->ScriptRect(0, 0, 9000, 9000);
    Run([](TFindAndAttachFrm& f) { f.CheckBoxSubfolders->click(); });
    EXPECT_TRUE(Attached().contains(QStringLiteral("s.jpg")));
    // The window is deliberately not reset here, so the second run meets the one whose sub-folder
    // box was turned on.
    clear();
    fake->ScriptRect(0, 0, 9000, 9000);
    Run([](TFindAndAttachFrm& f) {
        ASSERT_TRUE(f.CheckBoxSubfolders->isChecked());
        f.CheckBoxSubfolders->click();
    });
    QStringList attached = Attached();
    attached.sort();
    EXPECT_EQ(attached, (QStringList{QStringLiteral("a.tif"), QStringLiteral("p.png")}));
    ExpectNoDialog();
}

TEST_F(FindAndAttach, TheWindowStartsFromTheLastFolderAndKeepsItsChoices)
{
    AppIniWriteString(QStringLiteral("Setup"), QStringLiteral("LastFindRasterFolder"), folder);
    QString shownFolder;
    // Built by hand instead of through Run, which would overwrite the folder box and answer OK.
    ui::ScriptedPolicy::Answer a;
    a.result = ui::mrCancel;
    a.act = [&](QDialog* d) {
        auto* f = qobject_cast<TFindAndAttachFrm*>(d);
        shownFolder = f->EditFolder->text();
        f->CheckBoxSubfolders->setChecked(true);
        f->CheckBoxGEO->setChecked(true);
    };
    dialogs.Queue(a);
    w->Rasters().MenuItemFindAndAttachClick();
    EXPECT_EQ(shownFolder, folder);
    EXPECT_TRUE(Prompts().isEmpty()); // cancelled: nothing more

    // Starts as false, so the final check fails too if the second window never opens. The ticks
    // were set in a cancelled window, so keeping them does not depend on OK.
    bool kept = false;
    a.act = [&](QDialog* d) {
        auto* f = qobject_cast<TFindAndAttachFrm*>(d);
        kept = f->CheckBoxSubfolders->isChecked() && f->CheckBoxGEO->isChecked();
    };
    dialogs.Queue(a);
    w->Rasters().MenuItemFindAndAttachClick();
    EXPECT_TRUE(kept);
}

} // namespace
