// The grid generator's window on the fake CAD: the kinds each CAD is offered, the three ways of drawing,
// the command breaker, the block folder, refused input, the export, and cross-checks by ezdxf and numpy.
#include "mainwindow/tests/WindowTestSupport.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadlink/CadLink.h"
#include "calibration/MapSheets.h"
#include "calibration/tests/ToolRun.h"
#include "core/widgets/VeltValEdit.h"
#include "cadexchange/GridWalkPorts.h"
#include "cadexchange/RasterExchangeFiles.h"
#include "mainwindow/grid/GSiatki.h"
#include "mainwindow/grid/GridButton.h"
#include "mainwindow/grid/nodes/GridPrograms.h"
#include "mainwindow/grid/tests/GridDxfCheck.h"
#include "mainwindow/ZevEdu.h"
#include "platform/os/Clock.h"
#include "platform/os/TempFolder.h"
#include "platform/ui/DialogService.h"
#include "testdata/fakecad/FakeCad.h"
#include "testdata/support/WriteFailure.h"
#include "testdata/support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

using Kind = FakeCad::ElementKind;

// Runs the grid generator's window against a fake CAD and checks what it draws, writes and
// refuses. Open installs the CAD, builds the window and clears the recorded calls; the test then
// sets kind, step and range and presses Draw or Export. What happened is read from the fake's
// elements and calls, from the dialogs and from the private temp folder, which a finished drawing
// leaves empty. The CAD backend and link state are global, so TearDown resets them after the
// window is gone. The last tests use the whole main window or a small host of its grid button
// instead.
class GridGenerator : public ::testing::Test {
protected:
    testsupport::TempTree tree;
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy policy{dialogs};
    // The window works on this variable by reference and writes its scale back on closing, so it
    // is declared before f and outlives it.
    int mapScale = 1000;
    FakeCad* fake = nullptr;
    std::unique_ptr<TGenSiatkiF> f;

    void TearDown() override
    {
        f.reset();
        SetCadBackend(nullptr);
        ResetCadLinkState();
    }
    // The CAD and its block names must be in place before FormShow, which fills the block list
    // from them. The calls are cleared last, so counts start with the test's own actions. May be
    // called again within a test: it replaces both the fake and the window, while the dialogs
    // shown so far stay recorded.
    TGenSiatkiF& Open(int32_t cad, QStringList blocks = {})
    {
        fake = &FakeCad::InstallConnected(cad);
        fake->BlockNames = std::move(blocks);
        fake->BreakFileName = QStringLiteral("vtustnc.bab");
        f = std::make_unique<TGenSiatkiF>(mapScale);
        f->FormShow();
        fake->Calls.clear();
        return *f;
    }
    // In the window x runs north and y east, so x ends up as the drawing's y: a node at x =
    // 5612300 is drawn at y1 = 5612300. The checks below swap the two accordingly.
    void Range(double xmin, double ymin, double xmax, double ymax)
    {
        f->exmin->SetValue(xmin);
        f->eymin->SetValue(ymin);
        f->exmax->SetValue(xmax);
        f->eymax->SetValue(ymax);
    }
    // Copies the elements in the order they were drawn, so index 0 is the first node's element and
    // the result stays usable after further drawing.
    std::vector<FakeCad::Element> Drawn(Kind kind) const
    {
        std::vector<FakeCad::Element> out;
        for (const FakeCad::Element& e : fake->Elements)
            if (e.Kind == kind)
                out.push_back(e);
        return out;
    }
    QStringList Texts() const
    {
        QStringList texts;
        for (const FakeCad::Element& e : Drawn(Kind::Text))
            texts << e.Text;
        return texts;
    }
    // Counts since the last Open. A longer name such as "RunVbaMacro: ThisDrawing.DrawGrid"
    // narrows the count to that one macro.
    int Calls(const char* name) const { return fake->CallCount(QLatin1String(name)); }
    // Lists what a run left behind: busy, break and request files must be gone after a drawing,
    // however it ended.
    QStringList TempFiles() const { return QDir(os::PrivateTempDir()).entryList(QDir::Files); }
    QStringList Shown() const
    {
        QStringList texts;
        for (const ui::ScriptedPolicy::Shown& s : dialogs.ShownDialogs())
            texts << s.text;
        return texts;
    }
};

// The sheets of scale 1000 inside that range (rounding off): four whole sheets.
constexpr double kSheetX = 5538010, kSheetY = 6694410, kSheetX2 = 5538990, kSheetY2 = 6695990;

TEST_F(GridGenerator, SingleCallsDrawEachOfferedKind)
{
    struct Row {
        int32_t cad;
        std::vector<int> kinds;
    };
    for (const Row& row : {Row{cadAcad, {0, 1, 2, 3}}, Row{cadTurbo, {1, 2, 3}}, Row{cadDesign, {1, 2, 3}},
                           Row{cadCorel, {1, 2, 3}}}) {
        for (int kind : row.kinds) {
            SCOPED_TRACE(testing::Message() << "cad " << row.cad << " kind " << kind);
            Open(row.cad, {QStringLiteral("KRZ")});
            // With the macro off the window draws by single link calls, the path this test is
            // about.
            CadLinkSetup().settings.hpUseVbaMacro = false;
            f->SetOutKind(kind);
            f->AcBlk->setEditText(QStringLiteral("KRZ"));
            f->Edtprzedr->setText(QStringLiteral("P"));
            if (kind == gkSheets) {
                f->ChBround->setChecked(false);
                Range(kSheetX, kSheetY, kSheetX2, kSheetY2);
            } else {
                // Scale 1000 gives a step of 100 and the range is rounded outwards: x becomes
                // 5612300 to 5612500 and y stays 6500000 to 6500200. That makes 3 rows of 3 nodes,
                // hence the nine elements expected below.
                Range(5612345.6, 6500000, 5612401.2, 6500200);
            }
            const size_t before = fake->Elements.size();
            f->BtnDrawClick();
            EXPECT_EQ(Calls("RunHaltpane"), 1);
            EXPECT_TRUE(fake->Calls.filter(QStringLiteral("RunHaltpane")).value(0).contains(QStringLiteral("Trwa kreślenie siatki")));
            EXPECT_FALSE(fake->LinkIsOpen());
            EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(u' ').toStdString();
            switch (kind) {
            case gkCells: {
                const auto blocks = Drawn(Kind::Block);
                ASSERT_EQ(blocks.size(), 9u);
                EXPECT_DOUBLE_EQ(blocks[0].y1, 5612300);
                EXPECT_DOUBLE_EQ(blocks[8].x1, 6500200);
                break;
            }
            // Four arms for each of the 9 nodes give 36 lines. An arm is a twentieth of the step,
            // here 5: the first runs from 5612300 down to 5612295, the last from 6500200 out to
            // 6500205.
            case gkCrosses: {
                const auto lines = Drawn(Kind::Line);
                ASSERT_EQ(lines.size(), 36u);
                EXPECT_DOUBLE_EQ(lines[0].y1, 5612300);
                EXPECT_DOUBLE_EQ(lines[0].y2, 5612295);
                EXPECT_DOUBLE_EQ(lines[35].x2, 6500205);
                break;
            }
            case gkNumbers:
                EXPECT_EQ(Texts(), (QStringList{"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9"}));
                break;
            case gkSheets: {
                const QStringList names = Texts();
                ASSERT_EQ(names.size(), 4);
                // Each of the four sheets is outlined by 4 lines and carries its name once.
                EXPECT_EQ(Drawn(Kind::Line).size(), 16u);
                for (const FakeCad::Element& t : Drawn(Kind::Text)) {
                    // The name drawn is turned back into the sheet's extent, so name and place are
                    // checked against each other: the text stands at the sheet's centre, with x
                    // and y swapped for the drawing.
                    const TMapSheet s = SheetNameToExtent(t.Text);
                    EXPECT_EQ(s.Scale, 1000);
                    EXPECT_DOUBLE_EQ(t.y1, s.X + s.DX / 2);
                    EXPECT_DOUBLE_EQ(t.x1, s.Y + s.DY / 2);
                    if (row.cad == cadAcad) {
                        EXPECT_DOUBLE_EQ(t.TextHeight, 50);
                    }
                }
                break;
            }
            }
            // On AutoCAD the whole grid is one undo group, so a single undo must bring the element
            // count back to what it was before the press.
            if (row.cad == cadAcad) {
                EXPECT_EQ(Calls("CadUndoMark"), 1);
                EXPECT_EQ(fake->UndoGroupsClosed, 1);
                fake->Undo();
                EXPECT_EQ(fake->Elements.size(), before);
            }
        }
    }
}

TEST_F(GridGenerator, ABreakAfterTheTwelfthNodeStopsAtTheNextMultipleOfFive)
{
    Open(cadTurbo);
    f->SetOutKind(gkNumbers);
    // 5 by 5 nodes at step 100, so 25 numbers if nothing stopped the drawing.
    Range(0, 0, 400, 400);
    fake->BreakAfter(QStringLiteral("DrawCadText"), 12);
    f->BtnDrawClick();
    // The break comes with the 12th text. Texts 13 and 14 are still drawn, and the run ends on
    // reaching 15, before that one is drawn.
    ASSERT_EQ(Texts().size(), 14);
    EXPECT_EQ(Texts().last(), QStringLiteral("14"));
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(GridGenerator, AFailingInsertionEndsTheDrawingAndRestoresTheBlockFolder)
{
    Open(cadAcad);
    CadLinkSetup().settings.hpUseVbaMacro = false;
    // Written as KRZ.Dxf but typed as "krz" below, so the block must be found whatever the case of
    // its name and extension.
    const QString file = tree.write(QStringLiteral("bloki/KRZ.Dxf"), "0\r\nEOF\r\n");
    QDir().mkpath(tree.file(QStringLiteral("bloki/inne")));
    const QString folder = tree.file(QStringLiteral("bloki/inne")) + u'/';
    CadLinkSetup().drawing.BlockFolder = folder;
    f->SetOutKind(gkCells);
    f->AcBlk->setEditText(QStringLiteral("krz"));
    Range(0, 0, 400, 400);
    // The 7th of 25 insertions fails, which leaves 6 blocks and 7 calls: the drawing neither tries
    // again nor goes on to the next node.
    fake->FailCall(QStringLiteral("InsertCadBlock"), 7);
    f->BtnDrawClick();
    const auto blocks = Drawn(Kind::Block);
    ASSERT_EQ(blocks.size(), 6u);
    // The block came from the block folder's parent, which was the block folder while drawing.
    EXPECT_EQ(QFileInfo(blocks[0].BlockFile).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
    EXPECT_EQ(Calls("InsertCadBlock"), 7);
    EXPECT_EQ(Calls("CadUndoEnd"), 1);
    // The drawing switches the block folder to its parent to find the file, so the folder set by
    // the user must be back even after a failure.
    EXPECT_EQ(CadLink().drawing.BlockFolder, folder);
    EXPECT_FALSE(fake->LinkIsOpen());
    EXPECT_EQ(fake->Connects, fake->Disconnects);
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(GridGenerator, TheBlockFolderRules)
{
    // The file is PLIK.dwg and the row below asks for "plik", so the folder is searched without
    // regard to case.
    const QString folder = tree.file(QStringLiteral("bloki")) + u'/';
    tree.write(QStringLiteral("bloki/PLIK.dwg"), "AC1015");
    struct Row {
        const char* name;
        const char* block;
        bool drawn;
        bool byVba; // VBA is on: a block of the drawing goes through it, a block of a file does not
        const char* warning;
    };
    for (const Row& r : {Row{"in the drawing", "KRZ", true, true, nullptr}, Row{"in the block folder", "plik", true, false, nullptr},
                         Row{"nowhere", "BRAK", false, false, "Nie znaleziono bloku BRAK ani w rysunku, ani w folderze bloków."},
                         Row{"no name", "", false, false, nullptr}}) {
        SCOPED_TRACE(r.name);
        Open(cadAcad, {QStringLiteral("KRZ")});
        // The dialogs of earlier rows stay in the list, so only those from here on belong to this
        // row.
        const qsizetype shown = Shown().size();
        CadLinkSetup().drawing.BlockFolder = folder;
        f->SetOutKind(gkCells);
        f->AcBlk->setEditText(QString::fromLatin1(r.block));
        Range(0, 0, 200, 200);
        f->BtnDrawClick();
        // A block that cannot be found is refused before the breaker starts. Of the two refused
        // rows only the one with a name warns.
        EXPECT_EQ(Calls("RunHaltpane"), r.drawn ? 1 : 0);
        EXPECT_EQ(Calls("RunVbaMacro"), r.byVba ? 1 : 0);
        // A block from a file is inserted once for each of the 3 by 3 nodes. A block of the
        // drawing goes through one macro run, which also yields nine blocks.
        EXPECT_EQ(Calls("InsertCadBlock"), r.drawn && !r.byVba ? 9 : 0);
        EXPECT_EQ(Drawn(Kind::Block).size(), r.drawn ? 9u : 0u);
        EXPECT_EQ(CadLink().drawing.BlockFolder, folder);
        EXPECT_TRUE(TempFiles().isEmpty());
        EXPECT_EQ(Shown().mid(shown), r.warning ? QStringList{QString::fromUtf8(r.warning)} : QStringList{});
    }
}

// Whatever ends the single calls' drawing, even an error from outside the link, closes drawing mode
// and the undo group.
TEST_F(GridGenerator, TheDrawingGroupClosesOnEveryPath)
{
    Open(cadAcad);
    try {
        // The group's constructor turns drawing mode on and its destructor ends it, so the
        // exception below closes everything while it unwinds, with no code on the error path.
        const TCadDrawingGroup group;
        EXPECT_TRUE(CadLink().drawing.DrawingMode);
        DrawCadLine(0, 0, 0, 1, 1, 0);
        throw std::runtime_error("out of memory");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(CadLink().drawing.DrawingMode);
    EXPECT_EQ(Calls("CadUndoMark"), 1);
    EXPECT_EQ(Calls("DrawCadLine"), 1);
    EXPECT_EQ(fake->UndoGroupsClosed, 1);
}

TEST_F(GridGenerator, FormShowOffersTheKindsOfEachCadAlsoWhenShownAgain)
{
    struct Row {
        int32_t cad;
        bool cells;      // the first item is offered
        bool blocks;     // as "Bloki:" with the block names
        bool selection;  // "Użyj zaznaczonego elementu..." enabled
    };
    for (const Row& r : {Row{cadAcad, true, true, false}, Row{cadIcad, true, true, false}, Row{cadUstn7, true, false, true},
                         Row{cadUstn8, true, false, true}, Row{cadTurbo, false, false, true},
                         Row{cadDesign, false, false, true}, Row{cadCorel, false, false, true}}) {
        SCOPED_TRACE(r.cad);
        Open(r.cad, {QStringLiteral("KRZ"), QStringLiteral("PKT")});
        f->SetOutKind(r.cells ? gkCells : 1);
        // The second showing must neither add the kinds and block names again (the list still
        // holds 2 names) nor lose the kind chosen.
        for (int shown = 0; shown < 2; ++shown) {
            f->FormShow();
            EXPECT_EQ(f->OffersKind(gkCells), r.cells);
            for (int kind : {1, 2, 3})
                EXPECT_TRUE(f->OffersKind(kind));
            EXPECT_EQ(f->OutKind(), r.cells ? gkCells : gkCrosses);
            // isHidden tells whether the widget itself was hidden, whereas isVisible would also
            // depend on its window being on screen.
            EXPECT_EQ(!f->AcBlk->isHidden(), r.blocks);
            EXPECT_EQ(f->Zaznaczoneelementy1->isEnabled(), r.selection);
            if (r.blocks) {
                EXPECT_EQ(f->RGout->findChildren<QRadioButton*>().value(0)->text(), QStringLiteral("Bloki:"));
                EXPECT_EQ(f->AcBlk->count(), 2);
            }
        }
        if (!r.cells) {
            // A window left on the first item by an earlier CAD chooses the crosses.
            ResetCadLinkState();
            // Only the CAD type is switched, on the same window: as AutoCAD it offers the first
            // item, which can then be chosen, and the next FormShow finds the window on a kind the
            // new CAD lacks.
            CadLinkSetup().platform.CadType = cadAcad;
            f->FormShow();
            f->SetOutKind(gkCells);
            CadLinkSetup().platform.CadType = r.cad;
            f->FormShow();
            EXPECT_EQ(f->OutKind(), gkCrosses);
        }
    }
}

TEST_F(GridGenerator, BadInputIsRefusedBeforeAnythingHappens)
{
    struct Row {
        const char* name;
        // Item 0 takes the step from the scale and item 1 from the step field. That is why an
        // unreadable scale is reported as a bad step, but only with item 0.
        int stepItem;
        const char* scale;
        double step;
        double xmax;
        const char* message;
        // Then typed into one edit as the user gives it (read as infinity beyond the doubles).
        TValEdit* TGenSiatkiF::*edit = nullptr;
        const char* text = nullptr;
        bool round = true; // ChBround
    };
    const char* const badStep = "Odstęp siatki musi być większy od zera.";
    const char* const badRange = "Zakres siatki nie jest liczbą.";
    // In the row of 100 km at step 1 each side has 100001 nodes, and the warning must name their
    // product, 10000200001, a count beyond 32 bits. In the last row 1.7e308 is a finite double,
    // but counted in steps of 0.5 it would be 3.4e308, above the largest double of about 1.8e308.
    for (const Row& r : {Row{"step 0", 1, "1000", 0, 200, badStep},
                         Row{"negative step", 1, "1000", -5, 200, badStep},
                         Row{"a scale that reads 0", 0, "abc", 100, 200, badStep},
                         Row{"100 km at step 1", 1, "1000", 1, 100000, "10000200001"},
                         Row{"a step beyond the doubles", 1, "1000", 100, 200, badStep, &TGenSiatkiF::estep, "1e400"},
                         Row{"a scale beyond the doubles", 0, "1e400", 100, 200, badStep},
                         Row{"x max beyond the doubles", 1, "1000", 100, 200, badRange, &TGenSiatkiF::exmax, "1e400"},
                         Row{"y min beyond the doubles", 1, "1000", 100, 200, badRange, &TGenSiatkiF::eymin, "-1E400"},
                         Row{"x min beyond the doubles", 1, "1000", 100, 200, badRange, &TGenSiatkiF::exmin, "-1,5e999"},
                         // Letters are no number: never read as 0.
                         Row{"x min typed as inf", 1, "1000", 100, 200, badRange, &TGenSiatkiF::exmin, "inf"},
                         Row{"y max typed as nan", 1, "1000", 100, 200, badRange, &TGenSiatkiF::eymax, "nan"},
                         Row{"a step typed as nan", 1, "1000", 100, 200, badStep, &TGenSiatkiF::estep, "nan"},
                         Row{"x max beyond the doubles, not rounded", 1, "1000", 100, 200, badRange,
                             &TGenSiatkiF::exmax, "1e400", false},
                         // Finite, but rounding it outwards to whole steps of 0.5 leaves the doubles.
                         Row{"y max that snaps beyond the doubles", 1, "1000", 0.5, 200, badRange, &TGenSiatkiF::eymax,
                             "1,7e308"}}) {
        SCOPED_TRACE(r.name);
        Open(cadTurbo);
        f->SetStepItem(r.stepItem);
        f->CBsc->setEditText(QString::fromLatin1(r.scale));
        f->estep->SetValue(r.step);
        Range(0, 0, r.xmax, r.xmax);
        // Typed after Range, which would otherwise overwrite the text with a number.
        if (r.edit)
            ((*f).*r.edit)->setText(QString::fromLatin1(r.text));
        f->ChBround->setChecked(r.round);
        // Stands for the break file of an earlier run. It must still be there after the refusal,
        // which shows that the input is checked before any clean-up.
        QFile(os::PrivateTempDir() + QStringLiteral("vtustnc.bab")).open(QIODevice::WriteOnly);
        const int before = int(dialogs.ShownDialogs().size());
        f->BtnDrawClick();
        ASSERT_EQ(dialogs.ShownDialogs().size(), before + 1);
        EXPECT_EQ(dialogs.ShownDialogs().last().type, ui::MsgDlgType::Warning);
        EXPECT_TRUE(dialogs.ShownDialogs().last().text.contains(QString::fromUtf8(r.message)))
            << dialogs.ShownDialogs().last().text.toStdString();
        EXPECT_TRUE(fake->Calls.isEmpty()) << fake->Calls.join(u' ').toStdString();
        // Not even the break file of an earlier run is touched.
        EXPECT_EQ(TempFiles(), QStringList{QStringLiteral("vtustnc.bab")});
        // Removed by hand because a refused run leaves it, and later checks expect an empty
        // folder.
        QFile::remove(os::PrivateTempDir() + QStringLiteral("vtustnc.bab"));
    }
    // The sheet division is refused by its sheets, not by its nodes.
    Open(cadTurbo);
    // The same 100 km at step 1 that was refused for nodes is accepted here, because the sheets
    // depend on the scale and not on the step.
    f->SetOutKind(gkSheets);
    f->SetStepItem(1);
    f->estep->SetValue(1);
    Range(0, 0, 100000, 100000);
    f->BtnDrawClick();
    EXPECT_EQ(Calls("RunHaltpane"), 1);
    f->CBsc->setEditText(QStringLiteral("100"));
    // 900 km each way at scale 100 is too many sheets. The breaker count stays at the 1 of the
    // accepted run, so the refusal comes before anything starts.
    Range(5000000, 5000000, 5900000, 5900000);
    f->BtnDrawClick();
    EXPECT_TRUE(dialogs.ShownDialogs().last().text.contains(QStringLiteral("arkuszy")));
    EXPECT_EQ(Calls("RunHaltpane"), 1);
}

TEST_F(GridGenerator, TheSheetLimitHoldsForCornersInAnyOrderAndAnySize)
{
    struct Row {
        const char* name;
        double xmin, ymin, xmax, ymax;
        const char* count; // in the warning
    };
    // The sheets are looked for over the rectangle with its corners in order, so a corner given the
    // wrong way round counts as much as the right way round.
    for (const Row& r : {Row{"x max below x min", 0, 0, -3e8, 1, "około 1224492 arkuszy"},
                         Row{"y max below y min", 0, 0, 1, -5e8, "około 1282054 arkuszy"},
                         Row{"more sheets than a 64-bit count", 0, 0, 2e12, 2e12, "około 9223372036854775807 arkuszy"},
                         Row{"a span beyond the doubles", -1e308, 0, 1e308, 1, "około 9223372036854775807 arkuszy"}}) {
        SCOPED_TRACE(r.name);
        Open(cadTurbo);
        f->SetOutKind(gkSheets);
        // Without rounding the corners reach the sheet count just as they are given.
        f->ChBround->setChecked(false);
        Range(r.xmin, r.ymin, r.xmax, r.ymax);
        const int before = int(dialogs.ShownDialogs().size());
        f->BtnDrawClick();
        EXPECT_TRUE(fake->Calls.isEmpty()) << fake->Calls.join(u' ').toStdString();
        EXPECT_EQ(dialogs.ShownDialogs().size(), before + 1);
        // Without a new box, last() would show the box of an earlier row or read an empty list, so
        // the text is checked only when one came.
        if (dialogs.ShownDialogs().size() > before) {
            EXPECT_TRUE(dialogs.ShownDialogs().last().text.contains(QString::fromUtf8(r.count)))
                << dialogs.ShownDialogs().last().text.toStdString();
        }
    }
}

TEST_F(GridGenerator, MicroStationGetsGeneratedPrograms)
{
    Open(cadUstn7);
    f->SetOutKind(gkNumbers);
    Range(0, 0, 200, 200);
    f->BtnDrawClick();
    ASSERT_EQ(fake->Macros.size(), 1);
    // The numbers leave a gap after each row: a row of 3 nodes takes 4 numbers, so the second
    // starts at 5 and the third at 9. Single calls number the same nodes 1 to 9 without gaps. The
    // comparison starts at the third key-in.
    EXPECT_EQ(fake->Macros[0].filter(QStringLiteral("MBESendKeyIn \"")).mid(2).join(u','),
              QStringLiteral("MBESendKeyIn \"1\",MBESendKeyIn \"2\",MBESendKeyIn \"3\",MBESendKeyIn \"5\",MBESendKeyIn \"6\","
                             "MBESendKeyIn \"7\",MBESendKeyIn \"9\",MBESendKeyIn \"10\",MBESendKeyIn \"11\""));
    EXPECT_FALSE(fake->LinkIsOpen());

    f->SetOutKind(gkCrosses);
    f->BtnDrawClick();
    ASSERT_EQ(fake->Macros.size(), 2);
    // Step 100 is what scale 1000 gives, so the expected program is built from the same nodes that
    // the window plans.
    EXPECT_EQ(fake->Macros[1], GridUstnCrosses(PlanGrid({0, 0, 200, 200, 100, true}).nodes, GridGeneratorBreakFile()));
    EXPECT_TRUE(TempFiles().isEmpty());

    // An aborted wait stops the drawing: the later parts are not run.
    Open(cadUstn8);
    f->SetOutKind(gkCells);
    // 50 by 10 nodes, enough for the drawing to be split into several programs.
    Range(0, 0, 4900, 900);
    fake->AbortMacroWaitAt = 1;
    f->BtnDrawClick();
    EXPECT_EQ(Calls("RunMacroWait: aborted"), 1);
    EXPECT_TRUE(fake->Macros.isEmpty());
    EXPECT_TRUE(TempFiles().isEmpty());
    fake->AbortMacroWaitAt = 0;
    f->BtnDrawClick();
    // The undisturbed run needs three programs, so the abort at the first wait did hold back the
    // two others.
    EXPECT_EQ(fake->Macros.size(), 3);
}

TEST_F(GridGenerator, TheVbaMacroDrawsFromItsParameterFile)
{
    Open(cadIcad);
    f->SetOutKind(gkNumbers);
    // Line breaks in the prefix would add lines to the request and shift the fields after it. Each
    // becomes a space, so the request keeps its 9 lines and the first text reads "N", two spaces,
    // "1".
    f->Edtprzedr->setText(QStringLiteral("N\r\n"));
    Range(0, 0, 200, 200);
    f->BtnDrawClick();
    EXPECT_EQ(Calls("RunVbaMacro: ThisDrawing.DrawGrid"), 1);
    ASSERT_EQ(fake->GridRequest.size(), 9);
    EXPECT_EQ(fake->GridRequest[0], QStringLiteral("2"));
    EXPECT_EQ(fake->GridRequest[8], GridGeneratorBreakFile());
    EXPECT_EQ(Texts().size(), 9);
    EXPECT_EQ(Texts().first(), QStringLiteral("N  1"));
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(GridGenerator, AFileThatCannotBeWrittenWarnsAndDrawsNothing)
{
    Open(cadIcad);
    f->SetOutKind(gkNumbers);
    f->Edtprzedr->setText(QStringLiteral("N\r\n"));
    Range(0, 0, 200, 200);
    {
        // The request to the VBA macro does not fit the file-size limit; the breaker's busy file does.
        const WriteFailureGuard limit;
        f->BtnDrawClick();
    }
    EXPECT_EQ(Calls("RunVbaMacro: ThisDrawing.DrawGrid"), 0);
    EXPECT_TRUE(Texts().isEmpty());
    ASSERT_FALSE(dialogs.ShownDialogs().isEmpty());
    EXPECT_EQ(dialogs.ShownDialogs().last().type, ui::MsgDlgType::Warning);
    EXPECT_TRUE(dialogs.ShownDialogs().last().text.contains(exchange::Path(exchange::HookplaneIn)));

    // The busy file cannot be made (a folder holds its name): warned, nothing started or drawn.
    const qsizetype shown = dialogs.ShownDialogs().size();
    // The first press may already have started the breaker, so the second is judged by the
    // difference.
    const int breakers = Calls("RunHaltpane");
    // A folder with the busy file's name keeps a file of that name from being created. It is
    // removed right after the press, so that it does not block later drawings.
    ASSERT_TRUE(QDir().mkpath(GridBusyFile()));
    f->BtnDrawClick();
    QDir().rmdir(GridBusyFile());
    EXPECT_EQ(Calls("RunHaltpane"), breakers);
    EXPECT_EQ(Calls("RunVbaMacro: ThisDrawing.DrawGrid"), 0);
    EXPECT_TRUE(Texts().isEmpty());
    ASSERT_EQ(dialogs.ShownDialogs().size(), shown + 1);
    EXPECT_TRUE(dialogs.ShownDialogs().last().text.contains(GridBusyFile()));
}

TEST_F(GridGenerator, ExportAsksForTheFileAndKeepsTheOldOneOnFailure)
{
    Open(cadTurbo);
    // Rounded outwards at step 100, x runs from -200 to 0, so the first lines of the export carry
    // -200.000.
    Range(-150, 0, 0, 200);
    f->Edtprzedr->setText(QStringLiteral("P"));
    // Cancelled: nothing.
    dialogs.Queue(ui::mrCancel);
    f->BtnTxtClick();
    EXPECT_TRUE(fake->Calls.isEmpty());
    const QString target = tree.write(QStringLiteral("siatka.txt"), "old\r\n");
    dialogs.Queue(ui::mrOk, target);
    f->BtnTxtClick();
    EXPECT_EQ(dialogs.ShownDialogs().last().kind, ui::DialogKind::SaveFile);
    EXPECT_TRUE(tree.read(QStringLiteral("siatka.txt")).startsWith("P1 -200.000 0.000\r\nP2 -200.000 100.000\r\n"));
    // The export only writes a file and needs no breaker in the CAD.
    EXPECT_EQ(Calls("RunHaltpane"), 0);
    {
        // 101 by 101 nodes, 10201 lines, so that the export outgrows the size limit.
        Range(0, 0, 10000, 10000);
        const WriteFailureGuard limit;
        dialogs.Queue(ui::mrOk, target);
        f->BtnTxtClick();
    }
    EXPECT_EQ(dialogs.ShownDialogs().last().type, ui::MsgDlgType::Warning);
    EXPECT_TRUE(dialogs.ShownDialogs().last().text.contains(target));
    // The file still begins with the earlier export at -200. The new one would begin at 0, so a
    // failed export has replaced nothing.
    EXPECT_TRUE(tree.read(QStringLiteral("siatka.txt")).startsWith("P1 -200.000 0.000\r\n"));
}

TEST_F(GridGenerator, MenuSizeFillsTheRange)
{
    Open(cadUstn8);
    // Lines are given in the drawing's order, east first, and must arrive swapped in the range.
    // The second line lies inside the first and is the selected one, so the two menu items give
    // different ranges.
    fake->AddLine(QStringLiteral("0"), 6500000, 5600000, 0, 6500400, 5600300, 0);
    fake->AddLine(QStringLiteral("0"), 6500100, 5600100, 0, 6500200, 5600200, 0, true);
    const auto range = [this] {
        return QList<double>{f->exmin->Value(), f->eymin->Value(), f->exmax->Value(), f->eymax->Value()};
    };
    f->Wszystkieelementynarysunku1->trigger();
    EXPECT_EQ(range(), (QList<double>{5600000, 6500000, 5600300, 6500400}));
    f->Zaznaczoneelementy1->trigger();
    EXPECT_EQ(range(), (QList<double>{5600100, 6500100, 5600200, 6500200}));
    // The scripted rectangle is already in the window's order, x first, and comes back unswapped.
    fake->ScriptRect(5601000, 6501000, 5601500, 6501800);
    f->WnaRmnu->trigger();
    EXPECT_EQ(range(), (QList<double>{5601000, 6501000, 5601500, 6501800}));
    // A sheet of scale 2000 chooses the standard step of its scale.
    f->SetStepItem(1);
    f->domyslnegodlo = QStringLiteral("6.123.45.07");
    dialogs.Queue(ui::mrOk, QStringLiteral("6.123.45.07"));
    f->Napodtawiegodamapyukad19651->trigger();
    EXPECT_EQ(dialogs.ShownDialogs().last().value, QStringLiteral("6.123.45.07"));
    // The sheet sets range and scale together: at scale 2000 it measures 1000 by 1600.
    EXPECT_EQ(range(), (QList<double>{5538000, 6693600, 5539000, 6695200}));
    EXPECT_EQ(f->CBsc->currentText(), QStringLiteral("2000"));
    EXPECT_EQ(f->StepItem(), 0);
    dialogs.Queue(ui::mrOk, QStringLiteral("abc"));
    f->Napodtawiegodamapyukad19651->trigger();
    EXPECT_EQ(dialogs.ShownDialogs().last().text, QStringLiteral("Nie rozpoznano numeru sekcji"));
    // A name that is not recognised leaves the range of the sheet before it.
    EXPECT_EQ(range(), (QList<double>{5538000, 6693600, 5539000, 6695200}));
    // Closing keeps the scale as the program's setting; a text that is no whole number keeps it.
    f->FormClose();
    EXPECT_EQ(mapScale, 2000);
    f->CBsc->setEditText(QStringLiteral("1:500"));
    f->FormClose();
    EXPECT_EQ(mapScale, 2000);
}

// --- Cross-checks by tools nobody here wrote ---

TEST_F(GridGenerator, EzdxfFindsEveryElementWhereTheGridRulePutsIt)
{
    // Without the Python module the test is skipped and does not fail.
    if (!PythonHas("ezdxf"))
        GTEST_SKIP() << "cross-check tool 'python3-ezdxf' is not installed";
    for (bool vba : {false, true}) {
        SCOPED_TRACE(vba ? "VBA macro" : "single calls");
        Open(cadAcad);
        CadLinkSetup().settings.hpUseVbaMacro = vba;
        f->Edtprzedr->setText(QStringLiteral("G"));
        f->SetStepItem(1);
        f->estep->SetValue(14);
        Range(5612345.6, 8500000.3, 5612401.2, 8500060);
        f->SetOutKind(gkCrosses);
        f->BtnDrawClick();
        f->SetOutKind(gkNumbers);
        f->BtnDrawClick();
        // Stays empty for the macro run, so the check script then expects no sheets.
        QJsonArray sheets;
        if (!vba) {
            f->SetOutKind(gkSheets);
            f->SetStepItem(0);
            f->ChBround->setChecked(false);
            Range(kSheetX, kSheetY, kSheetX2, kSheetY2);
            f->BtnDrawClick();
            for (const QString& name : SheetNamesInRect(kSheetX, kSheetY, kSheetX2, kSheetY2, 1000).split(u',')) {
                const TMapSheet s = SheetNameToExtent(name);
                sheets.append(QJsonObject{{"name", name}, {"X", s.X}, {"Y", s.Y}, {"DX", s.DX}, {"DY", s.DY}});
            }
            ASSERT_EQ(sheets.size(), 4);
        }
        // The nodes are planned again from the same input, apart from the window. Rounded outwards
        // to multiples of 14, x is 5612334 to 5612404 (6 rows) and y is 8499988 to 8500072 (7
        // columns): 42 nodes.
        const TGridNodes g = PlanGrid({5612345.6, 8500000.3, 5612401.2, 8500060, 14, true}).nodes;
        const QJsonObject params{{"s", 14.0},         {"xmin", g.xmin}, {"ymin", g.ymin}, {"xmax", g.xmax},
                                 {"ymax", g.ymax},    {"prefix", "G"},  {"sheets", sheets}};
        // Crosses, numbers and sheets were all drawn into the same fake drawing, so one DXF file
        // holds them together.
        const QString dxf = tree.write(QStringLiteral("grid.dxf"), fake->DrawingDxf());
        const QJsonObject o = QJsonDocument::fromJson(
                                  RunTool(QStringLiteral("/usr/bin/python3"),
                                          {QStringLiteral("-c"), QString::fromUtf8(kDxfCheck), dxf,
                                           QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact))}))
                                  .object();
        // A script that fails prints no JSON, which parses to an empty object. Stopping here keeps
        // that from being read as wrong counts.
        ASSERT_FALSE(o.isEmpty());
        EXPECT_EQ(o["errors"].toInt(), 0);
        EXPECT_TRUE(o["lines"].toBool()) << o["nlines"].toInt();
        EXPECT_TRUE(o["texts"].toBool()) << o["ntexts"].toInt();
        // One number for each node and one name for each sheet: 42 + 4 with single calls, 42 with
        // the macro.
        EXPECT_EQ(o["ntexts"].toInt(), int(g.Count()) + sheets.size());
    }
}

TEST_F(GridGenerator, NumpyReadsTheExportedNodes)
{
    if (!PythonHas("numpy"))
        GTEST_SKIP() << "cross-check tool 'python3-numpy' is not installed";
    Open(cadTurbo);
    f->SetStepItem(1);
    f->estep->SetValue(0.7);
    // -3.5 is five steps of 0.7, which has no exact binary form. Rounding outwards must not add a
    // sixth step at -4.2; the checks on the first and last node at the end would show it.
    Range(-3.5, 5612345.6, 0, 5612350);
    f->Edtprzedr->setText(QStringLiteral("W"));
    const QString target = tree.file(QStringLiteral("wezly.txt"));
    dialogs.Queue(ui::mrOk, target);
    f->BtnTxtClick();
    const QByteArray out = RunTool(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, json, numpy as np\n"
                        "a = np.loadtxt(sys.argv[1], usecols=(1, 2))\n"
                        "n = np.loadtxt(sys.argv[1], usecols=(0,), dtype=str)\n"
                        "print(json.dumps({'xy': a.tolist(), 'n': [int(v[1:]) for v in n]}))\n"),
         target});
    const QJsonObject o = QJsonDocument::fromJson(out).object();
    const QJsonArray xy = o["xy"].toArray(), numbers = o["n"].toArray();
    const TGridNodes g = PlanGrid({-3.5, 5612345.6, 0, 5612350, 0.7, true}).nodes;
    // The loops below index the arrays by node, so a wrong count must stop the test first.
    ASSERT_EQ(xy.size(), g.Count());
    int k = 0;
    // The file goes row by row with the column running fastest, and k follows that order.
    for (int64_t r = 0; r < g.rows; ++r)
        for (int64_t c = 0; c < g.cols; ++c, ++k) {
            // The file has three decimals, so a value may be off by half of the last one, 0.0005.
            EXPECT_NEAR(xy[k].toArray()[0].toDouble(), g.X(r), 5e-4);
            EXPECT_NEAR(xy[k].toArray()[1].toDouble(), g.Y(c), 5e-4);
            EXPECT_EQ(numbers[k].toInt(), g.MacroNumber(r, c));
        }
    EXPECT_NEAR(xy[0].toArray()[0].toDouble(), -3.5, 1e-9);
    EXPECT_NEAR(xy[xy.size() - 1].toArray()[0].toDouble(), 0, 1e-9);
}

// Crosses of step 14 (arms 0.7, no binary fraction) at eastings of zone 8 over the source raster: reading
// control points from the drawing takes none of their lines for a point.
class GridOverSource : public WindowTest {
protected:
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy policy{dialogs};
    os::VirtualClock clock;
    // Refers to clock, so it is declared after it and ends before it.
    os::ScopedClock useClock{clock};
};

TEST_F(GridOverSource, CrossesOfStep14InZone8GiveNoControlPoints)
{
    const QString scan = tree.file(QStringLiteral("scan.png"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/scan.png"), scan));
    FakeCad& fake = FakeCad::Install(cadAcad);
    FakeCad::Raster r;
    r.FilePath = scan;
    // x runs along the raster's height, so dimx goes with Height at one unit per pixel. The raster
    // covers x 5612300 to 5612780 and y 8499980 to 8500620, and the whole rounded grid, arms
    // included, lies on it.
    r.x = 5612300, r.y = 8499980, r.dimx = 480, r.dimy = 640, r.Width = 640, r.Height = 480;
    // Added before the window is made, so that FormShow lists it and it can become the source
    // raster.
    fake.AddRaster(r);
    TZevEdu w(QStringList{});
    w.FormShow();
    ASSERT_FALSE(w.RasLst().isEmpty());
    w.SetSrcRas(w.RasLst()[0]);
    CadLinkSetup().settings.hpUseVbaMacro = false;

    int scale = 1000;
    TGenSiatkiF g(scale);
    g.FormShow();
    g.SetOutKind(gkCrosses);
    g.SetStepItem(1);
    g.estep->SetValue(14);
    g.exmin->SetValue(5612340);
    g.eymin->SetValue(8500000);
    g.exmax->SetValue(5612400);
    g.eymax->SetValue(8500060);
    g.BtnDrawClick();
    const TGridNodes nodes = PlanGrid({5612340, 8500000, 5612400, 8500060, 14, true}).nodes;
    // 6 by 7 nodes with four arms each, 168 lines in all.
    ASSERT_EQ(fake.Elements.size(), size_t(4 * nodes.Count()));
    // Doubles near 8500000 are about 2e-9 apart, so arm lengths read back from the ends are not
    // exactly 0.7. The reading must still know all these lines as crosses.
    EXPECT_EQ(w.CalPage().ReadCpFromDesign(), 0);
    // A line that is no cross still gives its point.
    fake.AddLine({}, 8500010.5, 5612350.25, 0, 8500020, 5612360, 0);
    EXPECT_EQ(w.CalPage().ReadCpFromDesign(), 1);
}

TEST_F(GridOverSource, TheButtonOpensOneWindowAndShowsItAgain)
{
    FakeCad::Install(cadAcad);
    TZevEdu w(QStringList{});
    w.FormShow();
    w.options.MapScaleDenominator = 2000;
    w.GridButton().SBtnGenSiatkiClick();
    ASSERT_TRUE(w.GridButton().GenSiatkiF());
    TGenSiatkiF* first = w.GridButton().GenSiatkiF();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->CBsc->currentText(), QStringLiteral("2000"));
    EXPECT_FALSE(first->AcBlk->isHidden());
    // Closed, its scale becomes the program's; the next press shows the same window with that scale.
    first->CBsc->setEditText(QStringLiteral("500"));
    first->close();
    EXPECT_EQ(w.options.MapScaleDenominator, 500);
    // Typed into the closed window: finding the value again after the next press shows that the
    // window was kept and not filled anew.
    first->exmin->SetValue(5612300);
    w.GridButton().SBtnGenSiatkiClick();
    EXPECT_EQ(w.GridButton().GenSiatkiF(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->CBsc->currentText(), QStringLiteral("500"));
    EXPECT_DOUBLE_EQ(first->exmin->Value(), 5612300);
    // A destroyed window is forgotten and made anew.
    delete first;
    // The button notices that the window was deleted from outside, so it neither returns nor shows
    // a dead pointer.
    EXPECT_FALSE(w.GridButton().GenSiatkiF());
    w.GridButton().SBtnGenSiatkiClick();
    EXPECT_TRUE(w.GridButton().GenSiatkiF());
}

TEST_F(GridOverSource, WithoutACadTheButtonDoesNothing)
{
    FakeCad::Install(cadNone);
    TZevEdu w(QStringList{});
    w.GridButton().SBtnGenSiatkiClick();
    EXPECT_FALSE(w.GridButton().GenSiatkiF());
}


// The button's controller over a window that only has the button: the press goes through the window's
// guard, the generator gets the window's scale and the sheet the host names, and a window of its own.
class GridButtonHost : public TGridButtonHost {
public:
    QWidget window;
    // Owned by window as its child, hence declared after it and never deleted here.
    QPushButton* button = new QPushButton(&window);
    int cad = cadAcad;
    QString sheet;
    int guarded = 0;
    QList<QByteArray> enabled;

    // Names are matched without regard to case; for a name other than the button's the controller
    // gets null.
    QObject* Component(const QString& name) const override
    {
        return name.compare(QStringLiteral("sbtngensiatki"), Qt::CaseInsensitive) == 0 ? button : nullptr;
    }
    // Counts the wiring and connects the command straight to the click. With window as the context
    // the connection ends when the window does.
    void GuardCommand(QObject* target, std::function<void()> command) override
    {
        ++guarded;
        QObject::connect(qobject_cast<QPushButton*>(target), &QPushButton::clicked, &window, std::move(command));
    }
    // Records only the names being enabled; a call that disables leaves no trace in the list.
    void SetCommandsEnabled(std::initializer_list<const char*> names, bool enable) override
    {
        for (const char* name : names)
            if (enable)
                enabled << name;
    }
    int CadTypeValue() const override { return cad; }
    QString DefaultMapSheet() const override { return sheet; }
};

TEST_F(GridOverSource, TheButtonsControllerOpensTheGeneratorWithTheHostsScaleAndSheet)
{
    FakeCad::Install(cadAcad);
    GridButtonHost host;
    // The controller keeps a reference to it, and closing the generator changes it, as the check
    // for 500 below shows.
    int scale = 2000;
    TGridButton controller(host, host.window, scale);
    controller.Wire();
    EXPECT_EQ(host.guarded, 1);
    EXPECT_EQ(host.enabled, QList<QByteArray>{"SBtnGenSiatki"});

    // Without a CAD the press opens nothing.
    host.cad = cadNone;
    // The CAD type is asked of the host at each press, not once in Wire, so changing it between
    // clicks takes effect.
    host.button->click();
    EXPECT_FALSE(controller.GenSiatkiF());

    host.cad = cadAcad;
    host.sheet = QStringLiteral("6.175.20.10.3.4");
    host.button->click();
    TGenSiatkiF* generator = controller.GenSiatkiF();
    ASSERT_TRUE(generator);
    EXPECT_EQ(generator->parentWidget(), &host.window);
    // The generator belongs to the host's window, which will delete it, yet it is a top-level
    // window of its own and not a part of its parent's area.
    EXPECT_TRUE(generator->isWindow());
    EXPECT_TRUE(generator->isVisible());
    EXPECT_EQ(generator->CBsc->currentText(), QStringLiteral("2000"));
    EXPECT_EQ(generator->domyslnegodlo, host.sheet);
    // Closed, its scale is the program's.
    generator->CBsc->setEditText(QStringLiteral("500"));
    generator->close();
    EXPECT_EQ(scale, 500);
    // Without a sheet from the host the one given before stays.
    host.sheet.clear();
    // An empty sheet must not overwrite the default: only a name given by the host replaces
    // domyslnegodlo.
    host.button->click();
    EXPECT_EQ(controller.GenSiatkiF(), generator);
    EXPECT_EQ(generator->domyslnegodlo, QStringLiteral("6.175.20.10.3.4"));
    EXPECT_EQ(generator->CBsc->currentText(), QStringLiteral("500"));
}

} // namespace
