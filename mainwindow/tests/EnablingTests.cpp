// The enabling of the main window's commands by the source, the destination, the selection and the undo
// state, in normal and in batch mode.
#include "QtPrinting.h"
#include "WindowTestSupport.h"
#include "mainwindow/ZevEdu.h"
#include "testdata/fakecad/FakeCad.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace {

// Expected to be enabled exactly while a source raster is set. A name listed here that batch mode
// takes out of its menu must also be in kRemovedInBatchMode, or the batch run stops at the check
// that the command exists.
const std::vector<const char*> kSourceCommands = {
    "ButtonWarpData", "BitBtnDaneKal", "ButtonWarp", "BitBtnKalibr",                                          // calibrate
    "O1", "W1", "ButtonInfoSrc", "ButtonPreviewSrc", "BitBtnSrc",                                               // EnableSrcButtons
    "ToolButtonZoomCPraster", "ToolButtonZoomCPdesign", "MenuItemZoomCPraster", "MenuItemZoomCPdesign"};       // zoom
// These follow the destination raster alone: with only a source set they stay disabled, and they
// stay enabled when the source is cleared.
const std::vector<const char*> kDestinationCommands = {"ButtonFurtherCal", "O2", "W2", "ButtonInfoDst",
                                                       "ButtonPreviewDst", "BitBtnDest"};
// Batch mode removes these from their menus.
const std::set<std::string> kRemovedInBatchMode = {"MenuItemZoomCPraster", "MenuItemZoomCPdesign"};
// Batch mode hides these.
const std::vector<const char*> kHiddenInBatchMode = {"W1", "O1", "W2", "O2", "ButtonFurtherCal"};

// Enabled for a selection of exactly one row; with two or three rows selected they are disabled
// again.
const std::vector<const char*> kOneSelected = {"ToolButton4",   "ToolButtonSetSrcRaster", "ToolButtonCrop",
                                               "ToolButtonInfo", "MenuItemRasterPreview", "MenuItemCopyPathToClipboard"};
// Enabled from one selected row upwards, the whole list included.
const std::vector<const char*> kSomeSelected = {
    "ToolButtonDelete", "ToolButtonZoomSelected", "ToolButtonInversion", "ToolButtonRemoveBorder", "ToolButtonFlood",
    "ToolButtonConvert", "MenuItemOpenSelectedFileLocations", "MenuItemOpenSelectedFileLocationsWithGeoRef",
    "MenuItemDeleteSelectedFilesWithGeoRef", "MenuItemSaveGeoreference", "MenuItemResampleRotated",
    "MenuItemMergeRasters", "MenuItemSetRasterColorToActiveCadColor", "MenuItemSetVisibility",
    "MenuItemSetTransparency", "ToolButtonDespeckle", "ToolButtonExternalEdit"};
// Enabled while some row is still unselected. With three rows that means 0, 1 or 2 selected; an
// empty list has no row left to select, so there they are disabled.
const std::vector<const char*> kNotAllSelected = {"ToolButtonSelectByClick", "ToolButtonSelectByRect",
                                                  "MenuItemSelectAll"};

// The command's enabled state; empty when the window no longer has it.
std::optional<bool> Enabled(const TZevEdu& w, const char* name)
{
    // A name can belong to an action or to a widget. QAction is not a QWidget, so both casts are
    // tried; qobject_cast passes a null pointer through, so an unknown name reaches the last
    // return.
    QObject* c = w.Component(QLatin1String(name));
    if (auto* a = qobject_cast<QAction*>(c))
        return a->isEnabled();
    if (auto* wd = qobject_cast<QWidget*>(c))
        return wd->isEnabled();
    // An empty optional equals neither true nor false, so the comparisons in the list tests fail
    // for a missing command instead of taking it for a disabled one.
    return std::nullopt;
}

enum class Mode { Normal, Batch };

// Each test calls Start() first, which builds the window for the parameter's mode; ThreeRasters()
// needs that window.
class Enabling : public WindowTest, public ::testing::WithParamInterface<Mode> {
protected:
    ui::ScriptedPolicy dialogs;
    // Declared after dialogs because it refers to it: members are built in this order and
    // destroyed in reverse.
    ui::ScopedDialogPolicy policy{dialogs};
    // Installed while the fixture is constructed, so the fake CAD is in place before Start()
    // creates the window.
    FakeCad& fake = FakeCad::Install(cadAcad);
    std::unique_ptr<TZevEdu> w;

    bool Batch() const { return GetParam() == Mode::Batch; }
    void TearDown() override
    {
        // The window goes before the base class tears down. Left to the unique_ptr's own
        // destructor, it would outlive TearDown().
        w.reset();
        WindowTest::TearDown();
    }
    TZevEdu& Start()
    {
        QStringList parameters;
        if (Batch())
            parameters << tree.write(QStringLiteral("batch.txt"), "kasujpunktydost\r\n");
        w = std::make_unique<TZevEdu>(parameters);
        // Set before FormShow(), so that the scripted answers are already in place when the window
        // starts up.
        w->Batch().SetBatchDialogPolicy(&dialogs);
        w->FormShow();
        // The batch window reports no CAD (0) even though the fake one is installed; the normal
        // window takes the fake's type.
        EXPECT_EQ(w->CadTypeValue(), Batch() ? 0 : int(cadAcad));
        return *w;
    }
    // a.tif, b.tif and c.tif: from the drawing in normal mode; in batch mode the list page is hidden and
    // the records are put into the list as the commands that attach rasters do.
    void ThreeRasters()
    {
        auto* view = w->Find<QTreeWidget>(QStringLiteral("ListViewRas"));
        if (!Batch()) {
            for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
                FakeCad::Raster r;
                r.FilePath = tree.write(QString::fromLatin1(name), "x");
                r.dimx = r.dimy = r.Width = r.Height = 100;
                fake.AddRaster(r);
            }
            // The window reads the fake drawing's rasters into its list here; adding them to the
            // fake alone does not fill the view.
            w->UpdateRasterList();
        } else {
            // The record and its row are added in the same order, so index i means the same raster
            // in RasLst() and in the view. The selection test relies on this.
            for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
                PRas r = new TRas;
                r->FilePath = tree.write(QString::fromLatin1(name), "x");
                w->RasLst().append(r);
                new QTreeWidgetItem(view, {QString::fromLatin1(name), r->FilePath});
            }
        }
        ASSERT_EQ(view->topLevelItemCount(), 3);
    }
    // A record with a file behind it that is not in the window's raster list.
    PRas Raster(const char* file)
    {
        PRas r = new TRas;
        r->FilePath = tree.write(QString::fromLatin1(file), "x");
        return r;
    }
};

TEST_P(Enabling, SourceAndDestinationSetAndCleared)
{
    TZevEdu& z = Start();
    const auto expectAll = [&](const std::vector<const char*>& names, bool enabled, const char* step) {
        for (const char* name : names) {
            const std::optional<bool> state = Enabled(z, name);
            // For a command removed in batch mode the enabled state is not compared; it must stay
            // absent at every step, even after a raster is set.
            if (Batch() && kRemovedInBatchMode.count(name)) {
                EXPECT_FALSE(state.has_value()) << step << ": " << name << " stays removed";
                continue;
            }
            // Checked before the dereference below, as reading an empty optional is undefined.
            ASSERT_TRUE(state.has_value()) << name;
            EXPECT_EQ(*state, enabled) << step << ": " << name;
        }
    };
    // The start-up's SetSrcRas(nil) and SetDstRas(nil).
    expectAll(kSourceCommands, false, "start");
    expectAll(kDestinationCommands, false, "start");

    PRas src = Raster("src.tif");
    z.SetSrcRas(src);
    expectAll(kSourceCommands, true, "SetSrcRas(Ras)");
    expectAll(kDestinationCommands, false, "SetSrcRas(Ras)");
    EXPECT_EQ(z.Find<QLabel>(QStringLiteral("LabelSrc"))->text(), src->FilePath);

    PRas dst = Raster("dst.tif");
    z.SetDstRas(dst);
    expectAll(kDestinationCommands, true, "SetDstRas(Ras)");
    expectAll(kSourceCommands, true, "SetDstRas(Ras)");
    EXPECT_EQ(z.Find<QLabel>(QStringLiteral("LabelDst"))->toolTip(), dst->FilePath);

    // The source is cleared while the destination is still set, which shows that clearing one side
    // leaves the other side's commands alone.
    z.SetSrcRas(nullptr);
    expectAll(kSourceCommands, false, "SetSrcRas(nil)");
    expectAll(kDestinationCommands, true, "SetSrcRas(nil)");
    // The two placeholders differ in case, "(brak)" for the source and "(Brak)" for the
    // destination, and the comparison is exact.
    EXPECT_EQ(z.Find<QLabel>(QStringLiteral("LabelSrc"))->text(), QStringLiteral("(brak)"));

    z.SetDstRas(nullptr);
    expectAll(kDestinationCommands, false, "SetDstRas(nil)");
    EXPECT_EQ(z.Find<QLabel>(QStringLiteral("LabelDst"))->text(), QStringLiteral("(Brak)"));
    z.ReleaseRas(dst); // the destination that SetDstRas let go is its caller's

    // Enabling and hiding are separate states: these buttons were switched on and off above and
    // must not have been shown by it.
    if (Batch()) {
        for (const char* name : kHiddenInBatchMode)
            EXPECT_TRUE(z.Find<QWidget>(QLatin1String(name))->isHidden()) << name << " stays hidden";
    }
}

// One row of the table. The numbers in selected, undoCopies and lastEdited are row indexes 0 to 2.
struct SelectionCase {
    const char* name;
    std::vector<int> selected;
    std::vector<int> undoCopies;
    // Last-write times of the three raster files, in seconds after a fixed moment; -1: the file is gone.
    std::vector<int> writeTimes;
    // Counts copies on selected rows only: row 1 selected with copies on rows 0 and 2 gives 0.
    int undoCount;
    int lastEdited; // -1: none
};

TEST_P(Enabling, ListCommandsFollowTheSelectionAndTheUndoCopies)
{
    // The last edited raster is the selected one with an undo copy whose own file was written
    // latest. Rows 0 and 2 at 10 and 20 seconds give row 2; rows 1 and 2 both at 5 give row 1, the
    // first. With row 0's file gone, copies on rows 0 and 1 still count as 2, but row 1 is the
    // last edited.
    const SelectionCase cases[] = {
        {"none", {}, {0, 1, 2}, {0, 0, 0}, 0, -1},
        {"one", {1}, {}, {0, 0, 0}, 0, -1},
        {"one with an undo copy", {1}, {1}, {0, 0, 0}, 1, 1},
        {"one, the copy on another", {1}, {0, 2}, {0, 0, 0}, 0, -1},
        {"some, the later file wins", {0, 2}, {0, 2}, {10, 0, 20}, 2, 2},
        {"some, one copy", {0, 2}, {0}, {10, 0, 20}, 1, 0},
        {"all, equal times: the first", {0, 1, 2}, {1, 2}, {0, 5, 5}, 2, 1},
        {"all, a file that cannot be read counts but does not compete", {0, 1, 2}, {0, 1}, {-1, 5, 0}, 2, 1},
        {"all, none with a copy", {0, 1, 2}, {}, {0, 0, 0}, 0, -1},
    };
    // One window serves all the cases, so each pass below has to set the undo copies, the files
    // and the selection anew.
    TZevEdu& z = Start();
    ThreeRasters();
    auto* view = z.Find<QTreeWidget>(QStringLiteral("ListViewRas"));
    // Taken once, so equal offsets give equal file times; a day back keeps the times with their
    // offsets in the past.
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 3; ++i) {
            PRas r = z.RasLst()[i];
            // Rows without a copy get an empty path, which also clears what the previous case left
            // there.
            r->uFile = std::find(c.undoCopies.begin(), c.undoCopies.end(), i) != c.undoCopies.end()
                           ? tree.write(QStringLiteral("undo%1.tif").arg(i), "u")
                           : QString();
            if (c.writeTimes[i] < 0) {
                QFile::remove(r->FilePath);
                continue;
            }
            QFile file(r->FilePath);
            // Brings back a file that an earlier case removed: row 0's is deleted in the case with
            // -1 and needed again in the next one.
            if (!file.exists())
                tree.write(QFileInfo(r->FilePath).fileName(), "x");
            // setFileTime works only on an open file.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(base.addSecs(c.writeTimes[i]), QFileDevice::FileModificationTime));
        }
        {
            // Keeps the view from signalling each selection change. The block ends with this
            // scope, and the explicit call after it updates the commands once for the finished
            // selection.
            const QSignalBlocker block(view);
            view->clearSelection();
            for (int i : c.selected)
                view->topLevelItem(i)->setSelected(true);
        }
        z.UpdateRasterEditButtons();

        const size_t n = c.selected.size();
        for (const char* name : kOneSelected)
            EXPECT_EQ(Enabled(z, name), n == 1) << name;
        for (const char* name : kSomeSelected)
            EXPECT_EQ(Enabled(z, name), n > 0) << name;
        for (const char* name : kNotAllSelected)
            EXPECT_EQ(Enabled(z, name), n < 3) << name;
        EXPECT_EQ(Enabled(z, "ToolButtonUndo"), c.undoCount > 0);
        EXPECT_EQ(z.Editor().RasUndoCount, c.undoCount);
        // The raster is compared by pointer with the record in the list, so an equal path in
        // another record would not do.
        EXPECT_EQ(z.Editor().LastEditedRas, c.lastEdited < 0 ? nullptr : z.RasLst()[c.lastEdited]);
        // Neither depends on the selection.
        EXPECT_EQ(Enabled(z, "ToolButtonRefresh"), true);
        EXPECT_EQ(Enabled(z, "MenuItemInvertSelection"), true);
    }
}

// Unlike the case "none" above, where three unselected rows leave the select commands enabled,
// here there are no rows at all.
TEST_P(Enabling, AnEmptyListEnablesNoListCommand)
{
    TZevEdu& z = Start();
    z.UpdateRasterEditButtons();
    for (const auto* names : {&kOneSelected, &kSomeSelected, &kNotAllSelected})
        for (const char* name : *names)
            EXPECT_EQ(Enabled(z, name), false) << name;
    EXPECT_EQ(Enabled(z, "ToolButtonUndo"), false);
}

// Runs every TEST_P above once in each mode; the lambda gives the runs readable names ending in
// Normal or Batch instead of an index.
INSTANTIATE_TEST_SUITE_P(Modes, Enabling, ::testing::Values(Mode::Normal, Mode::Batch),
                         [](const auto& info) { return info.param == Mode::Normal ? "Normal" : "Batch"; });

} // namespace
