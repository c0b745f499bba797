/*
 * Runs the main window against a fake CAD and checks that its raster list follows the drawing. A
 * test puts rasters into the fake, lets FormShow or UpdateRasterList read them, and compares
 * captions, record pointers and the source. Records are compared by address, because the source,
 * the destination and the editor hold pointers to the same records as the list. The parameterized
 * part makes a listing fail in two ways and checks that nothing is lost by it.
 */
#include "QtPrinting.h"
#include "testdata/fakecad/FakeCad.h"
#include "cadlink/CadLink.h"
#include "core/AppIniFile.h"
#include "mainwindow/ZevEdu.h"
#include "platform/os/DebugLog.h"
#include "WindowTestSupport.h"

#include <QFileInfo>
#include <QStyle>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

class RasterList : public WindowTest {
protected:
    ui::ScriptedPolicy dialogs;
    // Declared after dialogs, which it refers to: members are built in this order and destroyed in
    // reverse.
    ui::ScopedDialogPolicy policy{dialogs};
    // Installed before the test body runs, so the fake is in place when a test builds its window.
    FakeCad& fake = FakeCad::Install(cadAcad);

    FakeCad::Raster Drawn(const char* file, double x)
    {
        // x is the northing and y the easting. At 100 pixels over 100 units, one pixel is one
        // unit. The file holds just the letter x, so these tests need no readable image.
        FakeCad::Raster r;
        r.FilePath = tree.write(QString::fromLatin1(file), "x");
        r.x = x;
        r.y = 10;
        r.dimx = 100;
        r.dimy = 100;
        r.Width = 100;
        r.Height = 100;
        return r;
    }
    // a.tif, b.tif and c.tif, 100 x 100 at northings 0, 500 and 900.
    void StartWithThreeRasters(TZevEdu& w)
    {
        // The spelled-out first pair fixes the element type; the braced ones after it are
        // converted to it.
        for (const auto& [file, x] : {std::pair{"a.tif", 0.0}, {"b.tif", 500.0}, {"c.tif", 900.0}})
            fake.AddRaster(Drawn(file, x));
        // Comes after the rasters are added, since showing the window makes the first listing.
        w.FormShow();
    }
};

TEST_F(RasterList, FollowsTheDrawing)
{
    // AddRaster returns the handle by which the test later moves and detaches this raster.
    const QString first = fake.AddRaster(Drawn("a.tif", 0));
    fake.AddRaster(Drawn("b.tif", 500));
    TZevEdu w({});
    w.FormShow();
    ASSERT_FALSE(w.QuitOnActivate());
    EXPECT_EQ(w.CadTypeValue(), cadAcad);
    EXPECT_EQ(RasterListCaptions(w), (QStringList{QStringLiteral("a.tif"), QStringLiteral("b.tif")}));

    PRas a = w.RasLst()[0];
    w.SetSrcRas(a);
    w.UpdateRasterListSrcInfo();
    EXPECT_EQ(RasterListCaptions(w), (QStringList{QStringLiteral("*a.tif"), QStringLiteral("b.tif")}));

    // Moved in the drawing: the same record takes the new placement.
    fake.FindRaster(first)->x = 42;
    w.UpdateRasterList();
    ASSERT_EQ(w.RasLst().size(), 2);
    // The record is updated in place and not replaced, so a pointer held elsewhere, such as the
    // source, stays valid.
    EXPECT_EQ(w.RasLst()[0], a);
    EXPECT_EQ(a->x, 42);

    // Detached by the user: it leaves the list and lives on as the source.
    std::erase_if(fake.Rasters, [&](const FakeCad::Raster& r) { return r.Handle == first; });
    w.UpdateRasterList();
    EXPECT_EQ(RasterListCaptions(w), QStringList{QStringLiteral("b.tif")});
    // The source still points to the record although the list has dropped it; leaving the drawing
    // must not free it.
    EXPECT_EQ(w.SourceRaster(), a);

    // A raster added in the drawing joins the list.
    fake.AddRaster(Drawn("c.tif", 900));
    w.UpdateRasterList();
    EXPECT_EQ(RasterListCaptions(w), (QStringList{QStringLiteral("b.tif"), QStringLiteral("c.tif")}));
}

// The names column fits the longest name, also with the source's mark before it.
TEST_F(RasterList, TheNamesColumnHoldsEveryNameWhole)
{
    fake.AddRaster(Drawn("a.tif", 0));
    fake.AddRaster(Drawn("scan_ustn_click_0001.tif", 500));
    TZevEdu w({});
    w.FormShow();
    w.show();
    w.ToolButton1Click(); // the detailed layout shows the list
    auto* view = w.Find<QTreeWidget>(QStringLiteral("ListViewRas"));
    // Returns the first name that does not fit, so that a failure prints it, or an empty text when
    // all fit. The cell needs the text's width plus the focus margin on both sides.
    const auto whole = [&] {
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            const QString name = view->topLevelItem(i)->text(0);
            if (view->fontMetrics().horizontalAdvance(name) + 2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) >
                view->columnWidth(0))
                return name;
        }
        return QString();
    };
    EXPECT_EQ(whole(), QString());
    w.SetSrcRas(w.RasLst()[1]);
    w.UpdateRasterListSrcInfo();
    // Without the mark in the caption, the second width check would only repeat the first.
    ASSERT_EQ(RasterListCaptions(w)[1], QStringLiteral("*scan_ustn_click_0001.tif"));
    EXPECT_EQ(whole(), QString());
}

TEST_F(RasterList, ProcessRastersAnswersFalseWhenAnyCallFailed)
{
    TZevEdu w({});
    StartWithThreeRasters(w);
    QString text;
    QStringList seen;
    const auto visit = [&](PRas& ras, bool&, QString&, void*) {
        seen << QFileInfo(ras->FilePath).fileName();
        // The name is noted before the throw, so the failing call also appears in seen.
        if (seen.size() == 2)
            throw std::runtime_error("failed");
        ras = nullptr; // only the copy
    };
    // The walk goes from the last raster to the first: c.tif passes, b.tif throws, and a.tif is
    // still visited. One failure is thus caught, does not end the walk, and turns the answer to
    // false.
    EXPECT_FALSE(w.ProcessRasters(visit, false, text, nullptr));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("c.tif"), QStringLiteral("b.tif"), QStringLiteral("a.tif")}));
    EXPECT_EQ(w.RasLst().size(), 3);

    seen.clear();
    const auto stop = [&](PRas& ras, bool& Continue, QString& s, void*) {
        seen << QFileInfo(ras->FilePath).fileName();
        s += u'x';
        Continue = false;
    };
    // Stopping through Continue is no failure: the walk ends after c.tif and still answers true.
    // The text is passed by reference, so the visitor's x reaches the caller.
    EXPECT_TRUE(w.ProcessRasters(stop, false, text, nullptr));
    EXPECT_EQ(seen, QStringList{QStringLiteral("c.tif")});
    EXPECT_EQ(text, QStringLiteral("x"));
}

// The ways a listing of the drawing's rasters fails, and how the CAD comes back.
struct ListingFailure {
    const char* name;
    // Called twice in one test, so each call has to make the next listing fail anew.
    std::function<void(FakeCad&)> fail;
    std::function<void(FakeCad&)> recover;
};

// Names the failing case in the test output; without it GoogleTest would print the struct's raw
// bytes.
void PrintTo(const ListingFailure& failure, std::ostream* os)
{
    *os << failure.name;
}

class FailedListing : public RasterList, public ::testing::WithParamInterface<ListingFailure> {
protected:
    // The log goes to a file in the test's own tree, where LoggedFailures counts its lines.
    void SetUp() override { SetDebugLogTarget(true, tree.file(QStringLiteral("window.log"))); }
    void TearDown() override
    {
        // Logging to the file ends before the base teardown runs.
        SetDebugLogTarget(false, {});
        RasterList::TearDown();
    }
    int LoggedFailures() const
    {
        // The count covers the whole log, so it grows over a test: 1 after the first failed
        // listing, 2 after the second.
        return int(tree.read(QStringLiteral("window.log")).count("rasters were not listed"));
    }
};

TEST_P(FailedListing, KeepsTheListUntilAGoodListingShowsWhatLeftTheDrawing)
{
    TZevEdu w({});
    StartWithThreeRasters(w);
    const QStringList abc{QStringLiteral("a.tif"), QStringLiteral("b.tif"), QStringLiteral("c.tif")};
    ASSERT_EQ(RasterListCaptions(w), abc);
    // A copy of the pointers, kept to tell the same records from new ones with equal captions.
    const QList<PRas> records = w.RasLst();
    PRas b = records[1];

    GetParam().fail(fake);
    w.UpdateRasterList();
    EXPECT_EQ(RasterListCaptions(w), abc);
    ASSERT_EQ(w.RasLst(), records) << "the same records in the same order";
    // A failed listing must not leave the records marked as absent, even though they are still in
    // the list.
    for (PRas r : w.RasLst())
        EXPECT_TRUE(r->PresentInDrawing) << r->FilePath.toStdString() << ": the raster commands pass it over";
    EXPECT_EQ(LoggedFailures(), 1);

    // b.tif, the source, leaves the drawing: a good listing drops it, and it lives on as the source.
    GetParam().recover(fake);
    // Made the source before it leaves the drawing, so that the window still holds the record when
    // the list drops it.
    w.SetSrcRas(b);
    std::erase_if(fake.Rasters, [](const FakeCad::Raster& r) { return r.FilePath.endsWith(QStringLiteral("b.tif")); });
    w.UpdateRasterList();
    const QStringList ac{QStringLiteral("a.tif"), QStringLiteral("c.tif")};
    EXPECT_EQ(RasterListCaptions(w), ac);
    EXPECT_EQ(w.RasLst(), (QList<PRas>{records[0], records[2]}));
    EXPECT_EQ(w.SourceRaster(), b);

    // Failing again, the listing brings back no raster the drawing has lost.
    GetParam().fail(fake);
    // The failure now starts from a shorter list. It must keep the last good state, a.tif and
    // c.tif, and not the three rasters from the start.
    w.UpdateRasterList();
    EXPECT_EQ(RasterListCaptions(w), ac);
    EXPECT_EQ(w.RasLst(), (QList<PRas>{records[0], records[2]}));
    EXPECT_EQ(w.SourceRaster(), b);
    EXPECT_EQ(LoggedFailures(), 2);
}

// In the first way the CAD stays silent until it is told to answer again. In the second a single
// call raises an error, so there is nothing to undo. The names become part of the test names, so
// they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Ways, FailedListing,
    ::testing::Values(
        ListingFailure{"TheCadDoesNotAnswer", [](FakeCad& f) { f.Answers = false; },
                       [](FakeCad& f) { f.Answers = true; }},
        ListingFailure{"TheCadRaisesAnError",
                       [](FakeCad& f) {
                           const QString call = QStringLiteral("CadReadRasterList");
                           // Aims at the next call only: if two calls were counted so far, the
                           // third fails and the fourth works again.
                           f.FailCall(call, f.CallCount(call) + 1);
                       },
                       [](FakeCad&) {}}),
    [](const ::testing::TestParamInfo<ListingFailure>& info) { return std::string(info.param.name); });

TEST_F(RasterList, WithoutARunningCadTheProgramEndsAtItsFirstActivation)
{
    fake.Answers = false;
    TZevEdu w({});
    w.FormShow();
    // The counterpart of the first test, where a CAD that answers leaves this false.
    EXPECT_TRUE(w.QuitOnActivate());
}

} // namespace

namespace {

TEST_F(RasterList, SelectionCommandsAndEditButtons)
{
    TZevEdu w({});
    StartWithThreeRasters(w);
    auto* view = w.Find<QTreeWidget>(QStringLiteral("ListViewRas"));
    auto* byRect = w.Find<QWidget>(QStringLiteral("ToolButtonSelectByRect"));
    view->clearSelection();
    view->topLevelItem(0)->setSelected(true);
    view->topLevelItem(1)->setSelected(true);
    // Two of three rasters are selected, so there is still one to add.
    EXPECT_TRUE(byRect->isEnabled());
    w.ListCommands().SelectAllRasters();
    EXPECT_FALSE(byRect->isEnabled()) << "all selected";

    // A rectangle around b.tif (northing 500..600, easting 10..110) and three corners of c.tif.
    view->clearSelection();
    // The rectangle spans northing 495 to 950 and easting 5 to 120. c.tif reaches northing 1000,
    // so only b.tif lies wholly inside and is selected.
    fake.ScriptRect(495, 5, 950, 120);
    w.ListCommands().SelectRastersByRect();
    EXPECT_EQ(w.SelectedRasters(), QList<PRas>{w.RasLst()[1]});

    w.RasLst()[1]->uFile = tree.write(QStringLiteral("undo.tif"), "u");
    // Undo is judged by the records' uFile: one listed record has one, so the count is 1 and that
    // record is the last edited.
    w.UpdateRasterEditButtons();
    EXPECT_EQ(w.Editor().RasUndoCount, 1);
    EXPECT_EQ(w.Editor().LastEditedRas, w.RasLst()[1]);
}

TEST_F(RasterList, ReleasingARecordClearsEveryReferenceToIt)
{
    TZevEdu w({});
    StartWithThreeRasters(w);
    auto* view = w.Find<QTreeWidget>(QStringLiteral("ListViewRas"));
    // This record gets every role at once: listed, selected, last edited, source and destination.
    PRas b = w.RasLst()[1];
    b->uFile = tree.write(QStringLiteral("undo.tif"), "u");
    view->clearSelection();
    view->topLevelItem(1)->setSelected(true);
    w.UpdateRasterEditButtons();
    ASSERT_EQ(w.Editor().LastEditedRas, b);
    w.SetSrcRas(b);
    w.SetDstRas(b);

    // ReleaseRaster sets the pointer it is given to null, so it gets a copy and b keeps the old
    // address.
    PRas released = b;
    w.ReleaseRaster(released);
    EXPECT_EQ(released, nullptr);
    EXPECT_EQ(w.Editor().LastEditedRas, nullptr) << "no reference is left to dangle";
    EXPECT_EQ(w.SourceRaster(), nullptr);
    EXPECT_EQ(w.DestinationRaster(), nullptr);
    EXPECT_EQ(w.RasLst().size(), 2);
    EXPECT_EQ(RasterListCaptions(w), (QStringList{QStringLiteral("a.tif"), QStringLiteral("c.tif")}));
    // b serves only as an address to look up here; it must not be dereferenced after the release.
    EXPECT_FALSE(w.HoldsRaster(b));
}

TEST_F(RasterList, EnsureRasterWritable)
{
    TZevEdu w({});
    TRas ras;
    ras.FilePath = tree.write(QStringLiteral("maps/a.tif"), "original");
    tree.write(QStringLiteral("maps/taken.tif"), "other");

    w.options.EditReplaceOriginalFile = true;
    // The answer 1 means that the record keeps its path; the original file is not touched yet.
    EXPECT_EQ(w.EnsureRasterWritable(ras), 1);
    EXPECT_EQ(tree.read(QStringLiteral("maps/a.tif")), "original") << "kept until the new file is complete";

    w.options.EditReplaceOriginalFile = false;
    dialogs.Queue(ui::mrOk, QStringLiteral("  "));          // blank: asked again
    dialogs.Queue(ui::mrOk, QStringLiteral("../escape"));  // a folder part: asked again
    dialogs.Queue(ui::mrOk, QStringLiteral("taken"));      // exists: asked again
    dialogs.Queue(ui::mrOk, QStringLiteral("new name"));
    // The answer 2 means a new path: the first three names are refused and the fourth is taken, in
    // the original's folder and with its extension.
    EXPECT_EQ(w.EnsureRasterWritable(ras), 2);
    EXPECT_EQ(ras.FilePath, tree.file(QStringLiteral("maps/new name.tif")));
    // An empty queue proves that each refused name led to another question.
    EXPECT_EQ(dialogs.Pending(), 0);
    EXPECT_EQ(tree.read(QStringLiteral("maps/taken.tif")), "other");

    dialogs.Queue(ui::mrCancel, QString());
    // The answer 0 means that the user cancelled.
    EXPECT_EQ(w.EnsureRasterWritable(ras), 0);
}

} // namespace
