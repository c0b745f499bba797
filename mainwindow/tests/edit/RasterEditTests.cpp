// The raster editing of the main window on the fake CAD with scripted dialogs: the window's edit
// buttons and menus reaching the edit run and its undo step, and a DDE line during the outside
// editor's question.
#include "mainwindow/tests/QtPrinting.h"
#include "mainwindow/tests/WindowTestSupport.h"
#include "mainwindow/edit/tests/RasterEditTestSupport.h"
#include "core/VTimgcvt.h"
#include "core/widgets/ColorPicker.h"
#include "mainwindow/ZevEdu.h"
#include "mainwindow/raster/RegionEffect.h"
#include "platform/ui/WaitGuard.h"
#include "testdata/fakecad/FakeCad.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using edittest::Differences;
using edittest::Pixels;

// Drives the raster edits of the main window and checks what reaches the files, the dialogs and
// the CAD. A test first puts pattern rasters into the fake drawing, then calls Start, whose window
// lists them, then selects rows and either presses the window's own buttons and menu items or
// calls Run. Results are read from the raster files' bytes or pixels, from the dialogs shown and
// from the fake's call list, against copies or counts taken beforehand.
class RasterEdit : public WindowTest {
protected:
    ui::ScriptedPolicy dialogs;
    edittest::EditorAwarePolicy policy_{dialogs};
    // The order of these members matters: policy_ wraps dialogs and policy installs policy_, so
    // each is declared after what it refers to and is destroyed before it.
    ui::ScopedDialogPolicy policy{policy_};
    FakeCad& fake = FakeCad::Install(cadAcad);
    std::unique_ptr<TZevEdu> w;

    // The window goes first, while the dialog policy and the base class's set-up still stand. Left
    // to the members' destruction it would outlive WindowTest::TearDown.
    void TearDown() override
    {
        w.reset();
        WindowTest::TearDown();
    }

    // Makes the raster in the test's tree and returns its path. Call it before Start, so that the
    // window finds the raster when it is shown; tests with two rasters pass x = 100 for the second
    // to set them apart.
    QString Raster(const QString& name, int bits, double x = 0, double rotation = 0)
    {
        return edittest::PatternRaster(fake, tree.file(name), bits, x, rotation);
    }
    TZevEdu& Start(bool warnings = false)
    {
        w = std::make_unique<TZevEdu>(QStringList{});
        w->FormShow();
        // Set after FormShow, so that the test's values hold whatever showing the window put
        // there.
        w->options.ShowRasterEditingWarnings = warnings;
        w->formcompact = false;
        return *w;
    }
    QTreeWidget* List() const { return w->Find<QTreeWidget>(QStringLiteral("ListViewRas")); }
    // Leaves exactly the given rows selected. A row must exist, since topLevelItem returns null
    // beyond the end, and tests take row numbers to match the indices of RasLst.
    void Select(std::initializer_list<int> rows)
    {
        List()->clearSelection();
        for (int r : rows)
            List()->topLevelItem(r)->setSelected(true);
    }
    PRas Listed(int row) const { return w->RasLst()[row]; }
    // Goes past the buttons and menus: effect and mode are set by hand, then the edit runs to its
    // end within this call, including any dialog it asks.
    void Run(int effectNumber, int mode)
    {
        w->Editor().EditParams.effect = effectNumber;
        w->Editor().imgefMode = mode;
        w->Editor().RunEffectEdit();
    }
    // Counts dialogs, not occurrences: contains adds 0 or 1 for each box, so a text that repeats
    // the part still counts once.
    int Shown(const QString& part) const
    {
        int n = 0;
        for (const auto& s : dialogs.ShownDialogs())
            n += s.text.contains(part);
        return n;
    }
};

TEST_F(RasterEdit, AreaAndConversionItemsDoNothingWhileAWaitRuns)
{
    Raster(QStringLiteral("plan.bmp"), 8);
    Start(true);
    Select({0});
    const char* const items[] = {
        "MenuItemEditRect", "MenuItemEditShape", "MenuItemEditVector", "MenuItemEditAll", "MenuItemEditSetup",
        "MenuItemColorDepthMonochromeThreshold", "MenuItemColorDepthMonochromeDiffusion", "MenuItemColorDepthGray",
        "MenuItemColorDepth4bit", "MenuItemColorDepth8bit", "MenuItemColorDepthTrueColor", "MenuItemFileFormatBMP",
        "MenuItemFileFormatTIF", "MenuItemFileFormatPNG", "MenuItemFileFormatJPG", "MenuItemCompressionNone",
        "MenuItemCompressionLZW", "MenuItemCompressionJPEG", "MenuItemCompressionPackBits", "MenuItemCompressionG3",
        "MenuItemCompressionG4"};
    // Counted after the window has started, so that the dialogs and CAD calls of starting it do
    // not enter the comparison.
    const qsizetype shown = dialogs.ShownDialogs().size();
    const qsizetype calls = fake.Calls.size();
    {
        // The wait lasts only for this block; the loop after it expects the same items enabled
        // again.
        const ui::WaitScope wait;
        for (const char* name : items) {
            SCOPED_TRACE(name);
            QAction* a = w->Find<QAction>(QLatin1String(name));
            ASSERT_NE(a, nullptr);
            EXPECT_FALSE(a->isEnabled());
            // Calling trigger() on a disabled action emits nothing, so the signal is emitted
            // directly to reach the handler, which must itself hold back during the wait.
            emit a->triggered(); // as an activation already queued when the wait began
        }
    }
    EXPECT_EQ(dialogs.ShownDialogs().size(), shown);
    EXPECT_EQ(fake.Calls.size(), calls) << fake.Calls.mid(calls).join(u' ').toStdString();
    for (const char* name : items)
        EXPECT_TRUE(w->Find<QAction>(QLatin1String(name))->isEnabled()) << name;
}

// The fill button is a colour button: the fill takes the colour chosen in its palette, on a true-colour
// raster exactly and on a palette raster as its nearest entry.
TEST_F(RasterEdit, FillTakesTheColourButtonsColour)
{
    const QString rgb = Raster(QStringLiteral("rgb.tif"), 24, 0), pal = Raster(QStringLiteral("pal.bmp"), 8, 100);
    const QByteArray original = Bytes(rgb);
    Start();
    auto* flood = w->Find<TColorBtn>(QStringLiteral("ToolButtonFlood"));
    ASSERT_TRUE(flood);
    EXPECT_EQ(flood->ActiveColor(), clWhite);
    Select({0, 1});
    EXPECT_TRUE(flood->isEnabled());
    TColPickDlg* dlg = flood->DropDown();
    dlg->ColPick->ColBtns[18]->click(); // red
    // The button keeps red in the lowest byte, so red is 0x0000FF here, while the edit parameters
    // hold a QRgb, where the same red is 0xFFFF0000.
    EXPECT_EQ(flood->ActiveColor(), 0x0000FFu);
    EXPECT_TRUE(QFileInfo::exists(tree.file(QStringLiteral("config/Velt/registry.ini"))))
        << "the custom colours are kept in the test's tree, not in the user's registry";
    EXPECT_NE(w->Editor().EditParams.fillColor, qRgb(255, 0, 0)) << "choosing a colour starts nothing";
    flood->Btn1->click();
    EXPECT_EQ(w->Editor().EditParams.fillColor, qRgb(255, 0, 0));
    EXPECT_EQ(w->Editor().EditParams.effect, effect::Fill);
    // The answer is queued first because the question comes up, and is answered, inside trigger().
    dialogs.Queue(ui::mrYes);
    w->Find<QAction>(QStringLiteral("MenuItemEditAll"))->trigger();
    EXPECT_EQ(Shown(QStringLiteral("ZAMALOWANIE zaznaczonych")), 1);
    for (const QString& file : {rgb, pal}) {
        SCOPED_TRACE(file.toStdString());
        const Bitmap b = Pixels(file);
        // The palette raster may have no pure red, so the expected colour is found by going from
        // red to the palette index chosen for it and back to that entry's colour.
        const QRgb expected = file == rgb ? qRgb(255, 0, 0) : b.PaletteColor(int(b.ValueForColor(qRgb(255, 0, 0))));
        // Every pixel must match, as the whole raster is filled; ASSERT ends the test at the first
        // wrong one instead of reporting thousands.
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                ASSERT_EQ(b.PixelColor(x, y), expected) << x << ", " << y;
    }
    PRas ras = w->GetRasterFromRasLstByFilePath(rgb);
    ASSERT_TRUE(ras);
    w->Editor().EditUndo(ras);
    EXPECT_EQ(Bytes(rgb), original);
}

// The outside editor (kind 2, a test program) asking its question while DDE lines come.
class OutsideEditorRun : public RasterEdit {
protected:
    QString path;
    // The test editor is set up after Start because it changes the window's own options and
    // editor. The mode reaches the outside program through the environment variable.
    void Prepare(int bits, const char* mode)
    {
        path = Raster(QStringLiteral("plan.bmp"), bits);
        Start(true);
        Select({0});
        edittest::UseTestEditor(w->options, w->Editor());
        editorMode.emplace("SHEETSMITH_TEST_EDITOR", mode);
        fake.ScriptRect(10, 15, 20, 25); // rows 10..19, columns 5..14
    }
    // A member, so that the variable stays set after Prepare returns and until the fixture goes;
    // optional, because its value is known only in Prepare.
    std::optional<testsupport::EnvGuard> editorMode;
};

TEST_F(OutsideEditorRun, ADdeCloseDuringTheEditorsQuestionRunsAfterTheEdit)
{
    Prepare(8, "invert");
    w->show(); // command lines run for a window that is open
    QStringList order;
    // Runs inside Run below, while the question is open, and holds references to this test's
    // locals.
    policy_.whileAsked = [&] {
        // True means only that the line was taken: even an unknown command gets it, and its
        // failure shows up later in FailedCommands.
        EXPECT_TRUE(w->Batch().commandExecuteMacro(QStringLiteral("nosuchcommand")));
        EXPECT_TRUE(w->Batch().commandExecuteMacro(QStringLiteral("zamknij")));
        order << QStringLiteral("asked");
        EXPECT_EQ(w->RasLst().size(), 1) << "nothing closed inside the box";
    };
    dialogs.Queue(ui::mrOk);
    Run(3, 2);
    // The edit finished on its own records.
    ASSERT_EQ(order, QStringList{QStringLiteral("asked")});
    ASSERT_EQ(w->RasLst().size(), 1);
    // The scripted rectangle is 10 rows by 10 columns, so inverting it makes exactly 100 pixels
    // differ between uFile and the edited file.
    EXPECT_EQ(Differences(Pixels(Listed(0)->uFile), Pixels(path)).size(), 100u);
    // Back in the program's loop the queued lines run, in order: the failing line, then the close.
    QElapsedTimer timer;
    timer.start();
    // The time limit turns a close that never runs into a failed check after 10 seconds instead of
    // a test that hangs.
    while (!w->RasLst().isEmpty() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(w->RasLst().isEmpty());
    EXPECT_EQ(w->Batch().FailedCommands(), 1) << "the first line ran before the close";
}

} // namespace

TEST_F(RasterEdit, UndoButtonUndoesOneCopyAtOnceAndCountsSeveralInItsMenu)
{
    const QString a = Raster(QStringLiteral("a.tif"), 24);
    const QString b = Raster(QStringLiteral("b.tif"), 24, 100);
    const QByteArray originalA = Bytes(a), originalB = Bytes(b);
    Start();
    ASSERT_EQ(w->RasLst().size(), 2);
    Select({0, 1});
    Run(effect::Inversion, 1);
    ASSERT_NE(Bytes(a), originalA);
    ASSERT_NE(Bytes(b), originalB);
    // The undo count depends on the selection and is brought up to date here: 2 with both edited
    // rasters selected, 1 after a single one is selected below.
    w->UpdateRasterEditButtons();
    ASSERT_EQ(w->Editor().RasUndoCount, 2);
    ASSERT_TRUE(w->Editor().LastEditedRas);
    auto* button = w->Find<QToolButton>(QStringLiteral("ToolButtonUndo"));
    auto* menu = w->Find<QMenu>(QStringLiteral("PopupMenuUndo"));
    // Taken from the editor, since the test does not fix which of the two rasters is edited last.
    const QString last = QFileInfo(w->Editor().LastEditedRas->FilePath).fileName();

    button->click();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(w->Find<QAction>(QStringLiteral("MenuItemUndoLastEdited"))->text(),
              QStringLiteral("Cofnij ostatnią edycję (%1)").arg(last));
    EXPECT_EQ(w->Find<QAction>(QStringLiteral("MenuItemUndoAll"))->text(),
              QStringLiteral("Cofnij edycyję na wszystkich rastrach (2)"));
    EXPECT_NE(Bytes(a), originalA) << "the menu undoes nothing by itself";
    menu->hide();

    // One copy among the selected: the button undoes it without the menu.
    const int other = w->Editor().LastEditedRas == Listed(0) ? 1 : 0;
    // The row chosen is the one not edited last, which shows that the button goes by the selection
    // and not by LastEditedRas.
    Select({other});
    w->UpdateRasterEditButtons();
    ASSERT_EQ(w->Editor().RasUndoCount, 1);
    button->click();
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(Bytes(Listed(other)->FilePath), other == 0 ? originalA : originalB);
    EXPECT_EQ(w->Editor().RasUndoCount, 0);
    button->click(); // nothing to undo: nothing happens
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(RasterEdit, EditAreaMenuFollowsTheLayoutAndItsSetupItem)
{
    Raster(QStringLiteral("a.tif"), 24);
    Start();
    auto* menu = w->Find<QMenu>(QStringLiteral("PopupMenuEditRaster"));
    // The caption follows only the layout and the setup item only the effect, so the four rows
    // cross both layouts with an effect that has settings and one that has none.
    const struct {
        int effect;
        bool compact;
        const char* wholeCaption;
        bool setup;
    } rows[] = {
        {effect::Despeckle, true, "Zastosuj do wszystkich rastrów", true},
        {effect::Despeckle, false, "Zastosuj do całego rastra", true},
        {effect::Inversion, false, "Zastosuj do całego rastra", false},
        {effect::Inversion, true, "Zastosuj do wszystkich rastrów", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.wholeCaption);
        w->formcompact = row.compact;
        w->Editor().StartEditEffect(row.effect, w->Find<QWidget>(QStringLiteral("ToolButtonInversion")));
        ASSERT_TRUE(menu->isVisible());
        EXPECT_EQ(w->Find<QAction>(QStringLiteral("MenuItemEditAll"))->text(), QString::fromUtf8(row.wholeCaption));
        EXPECT_EQ(w->Find<QAction>(QStringLiteral("MenuItemEditSetup"))->isVisible(), row.setup);
        // The separator stands right before "Ustawienia..." and shows with it.
        const QList<QAction*> items = menu->actions();
        const int setup = int(items.indexOf(w->Find<QAction>(QStringLiteral("MenuItemEditSetup"))));
        // The separator is looked up at setup - 1, so the item must be present and must not be the
        // first.
        ASSERT_GT(setup, 0);
        EXPECT_TRUE(items[setup - 1]->isSeparator());
        EXPECT_EQ(items[setup - 1]->isVisible(), row.setup);
        // Hidden before the next row, so that the visibility check there proves that a new menu
        // came up.
        menu->hide();
    }
    EXPECT_EQ(w->Find<QAction>(QStringLiteral("MenuItemCopyPathToClipboard"))->text(), QStringLiteral("Kopiuj ścieżkę do schowka"));
}
