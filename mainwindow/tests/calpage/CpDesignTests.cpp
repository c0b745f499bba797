// Control points from the drawing: lines read back and deleted, the reading's file and table, clicked
// pairs with their window; the fast calibration's window, its run and its transports.
#include "mainwindow/tests/QtPrinting.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "mainwindow/tests/WindowTestSupport.h"
#include "cadexchange/GridWalkPorts.h"
#include "cadlink/CadLink.h"
#include "calibration/run/CalSetup.h"
#include "core/AppIniFile.h"
#include "core/_Funkcje.h"
#include "core/widgets/VeltValEdit.h"
#include "mainwindow/calpage/FastGrdSet.h"
#include "mainwindow/calpage/GetCalPts.h"
#include "mainwindow/ZevEdu.h"
#include "platform/os/Clock.h"
#include "platform/os/TempFolder.h"
#include "testdata/fakecad/FakeCad.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Fixture for tests that pick their own CAD: Start installs the fake, puts the scan in its drawing
// and opens the window on it. The policy and the scoped clock are built from the members declared
// just before them, so that order must stay.
class CpDesign : public WindowTest {
protected:
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy policy{dialogs};
    os::VirtualClock clock;
    os::ScopedClock useClock{clock};
    FakeCad* fake = nullptr;
    std::unique_ptr<TZevEdu> w;
    QString scan = tree.file(QStringLiteral("scan.png"));

    void SetUp() override { ASSERT_TRUE(QFile::copy(QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/scan.png"), scan)); }
    void TearDown() override
    {
        w.reset();
        FreeCalSetupWindow();
        WindowTest::TearDown();
    }
    // The window on that CAD with the example scan as its source raster, 640 x 480 units at (0, 0).
    TZevEdu& Start(int32_t cad)
    {
        // The fake CAD and its raster must be in place before the window is built, because the
        // window takes its CAD type and raster list from them.
        fake = &FakeCad::Install(cad);
        FakeCad::Raster r;
        r.FilePath = scan;
        // The x axis runs north and y runs east, so dimx goes with the height and dimy with the
        // width. At 480 by 640 units one unit is one pixel, which makes the expected raster
        // coordinates easy to work out.
        r.dimx = 480, r.dimy = 640, r.Width = 640, r.Height = 480;
        fake->AddRaster(r);
        w = std::make_unique<TZevEdu>(QStringList{});
        w->FormShow();
        // EXPECT and not ASSERT, because ASSERT can leave only a function that returns void.
        EXPECT_EQ(w->CadTypeValue(), cad);
        // Where the window did not list the drawing's raster, the same scan is loaded at the same
        // place, so the tests see one geometry on every CAD.
        if (!w->RasLst().isEmpty())
            w->SetSrcRas(w->RasLst()[0]);
        else
            EXPECT_TRUE(w->Batch().LoadSourceRaster(scan, 0, 0, 480, 640, false));
        EXPECT_NE(w->SourceRaster(), nullptr);
        // Drops the calls made while starting, so the counts in a test cover its own actions.
        fake->Calls.clear();
        return *w;
    }
    int Calls(const char* name) const { return fake->CallCount(QLatin1String(name)); }
    int LineCount() const
    {
        int n = 0;
        // The drawing can hold other kinds of element, so only lines are counted; the comparison
        // adds 1 or 0.
        for (const FakeCad::Element& e : fake->Elements)
            n += e.Kind == FakeCad::ElementKind::Line;
        return n;
    }
    // Listed before and after a read, to show that the points file has been removed again.
    QStringList TempFiles() const { return QDir(os::PrivateTempDir()).entryList(QDir::Files); }
};

// Lines of control points drawn in the CAD: three that give points, a cross of arms 0.7 around one
// raster point, one from outside the raster; a line on another layer drawn first.
struct DrawnLines {
    QStringList kept;     // drawn ids of the three point lines
    QStringList others;   // the cross, the outside line and the stranger
};

DrawnLines DrawControlLines(FakeCad& fake)
{
    DrawnLines d;
    // Takes the raster end and then the design end, each as northing and easting, and gives the id
    // of the line just added.
    const auto draw = [&](double rn, double re, double dn, double de) {
        DrawCadLine(rn, re, 0, dn, de, 0);
        return fake.Elements.back().Id;
    };
    SetCadLevel(QStringLiteral("other"));
    d.others << draw(100, 100, 5501000, 6500000);
    // The layer set last stays current, so the lines from here on lie on cp and cp is the current
    // layer when the test reads them.
    SetCadLevel(QStringLiteral("cp"));
    // Northing 400 on a raster 480 high is pixel row 480 - 400 = 80, and easting 30 is pixel
    // column 30. The read test expects these two numbers in its first row.
    d.kept << draw(400, 30, 5501000, 6500000);
    // Four lines share one raster point, and their design ends lie 0.7 north, south, east and west
    // of 5501200.3, 6500300.3. They go to others because the read must make no row of them.
    for (const auto& [dn, de] : {std::pair{0.7, 0.0}, {-0.7, 0.0}, {0.0, 0.7}, {0.0, -0.7}})
        d.others << draw(200.5, 300.25, 5501200.3 + dn, 6500300.3 + de);
    d.kept << draw(380, 250, 5501000, 6500200);
    // The raster covers northings 0 to 480, so a start at -3 falls outside it.
    d.others << draw(-3, 10, 5500900, 6500000);
    d.kept << draw(300, 30, 5501100, 6500000);
    return d;
}

TEST_F(CpDesign, LinesReadBackAndTheKeptOnesDeleted)
{
    const struct {
        const char* name;
        int32_t cad;
        float version; // MicroStation below 10 writes file positions through its own macro
    } cases[] = {{"AutoCAD, handles from 0", cadAcad, 20}, {"IntelliCAD", cadIcad, 20}, {"MicroStation V8, file positions from 1", cadUstn8, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZevEdu& z = Start(c.cad);
        // Set after Start has installed the CAD and before anything is drawn or deleted, since the
        // way elements are addressed depends on it.
        CadLinkSetup().platform.CadVersionNumber = c.version;
        const DrawnLines d = DrawControlLines(*fake);
        const QStringList files = TempFiles();
        // Nine lines are drawn and three give rows. Those three ids, and no others, go to
        // CpElementsLst, from which the clearing works.
        ASSERT_EQ(z.CalPage().ReadCpFromDesign(), 3);
        EXPECT_EQ(z.CalPage().CpGrid().Cells(2, 1), QStringLiteral("30"));
        EXPECT_EQ(z.CalPage().CpGrid().Cells(3, 1), QStringLiteral("80"));
        EXPECT_EQ(z.CalPage().CpGrid().Cells(4, 2), QStringLiteral("5501000"));
        EXPECT_EQ(z.CalPage().CpGrid().Cells(5, 2), QStringLiteral("6500200"));
        // The current row moves to the first free one below the three that were filled.
        EXPECT_EQ(z.CalPage().CurrentCpRow(), 4);
        EXPECT_EQ(z.CalPage().CpElementsLst.size(), 3);
        EXPECT_EQ(TempFiles(), files) << "the points file is gone";

        const int before = LineCount();
        // Deletes by the ids kept from the read: nine lines become six, and the cross, the outside
        // line and the one on the other layer stay.
        z.CalPage().ClearCpLinesFromDrawing();
        EXPECT_EQ(LineCount(), before - 3);
        for (const QString& id : d.kept)
            EXPECT_EQ(fake->FindElement(id), nullptr);
        for (const QString& id : d.others)
            EXPECT_NE(fake->FindElement(id), nullptr) << "only lines that gave a row are deleted";
        // Once more: nothing else goes.
        z.CalPage().ClearCpLinesFromDrawing();
        EXPECT_EQ(LineCount(), before - 3);
        // The id list survives the deletion, so a second clearing meets ids that are no longer in
        // the drawing and must pass over them.
        EXPECT_EQ(z.CalPage().CpElementsLst.size(), 3);
        w.reset();
    }
}

TEST_F(CpDesign, ClearingLinesElsewhereDeletesNothing)
{
    // The clearing is meant for CADs reached through their objects. TurboCAD with automation on
    // and AutoCAD with it off must both leave the drawing alone.
    const struct {
        const char* name;
        int32_t cad;
        bool automation;
    } cases[] = {{"TurboCAD", cadTurbo, true}, {"AutoCAD over DDE", cadAcad, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZevEdu& z = Start(c.cad);
        DrawControlLines(*fake);
        CadLinkSetup().settings.useaxauto = c.automation;
        const QString id = fake->Elements[1].Id;
        // The list is filled by hand with an element that exists, so the refusal is tested apart
        // from the read.
        z.CalPage().CpElementsLst = {id};
        z.CalPage().ClearCpLinesFromDrawing();
        EXPECT_NE(fake->FindElement(id), nullptr);
        EXPECT_EQ(Calls("DeleteElement"), 0);
        w.reset();
    }
}

TEST_F(CpDesign, AFailedDeleteIsSwallowedAndTheNextIdFollows)
{
    TZevEdu& z = Start(cadAcad);
    const DrawnLines d = DrawControlLines(*fake);
    ASSERT_EQ(z.CalPage().ReadCpFromDesign(), 3);
    // The first of the three ids fails, which shows that the loop goes on to the other two and
    // that the link is closed at the end all the same.
    fake->FailingDeletes << d.kept[0];
    z.CalPage().ClearCpLinesFromDrawing();
    EXPECT_NE(fake->FindElement(d.kept[0]), nullptr);
    EXPECT_EQ(fake->FindElement(d.kept[1]), nullptr);
    EXPECT_EQ(fake->FindElement(d.kept[2]), nullptr);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
}

TEST_F(CpDesign, WithoutAPointsFileTheTableStays)
{
    TZevEdu& z = Start(cadAcad);
    ASSERT_TRUE(z.CalPage().PutCpRow(100, 100, 5501000, 6500000));
    // With nothing drawn the read gets no points file. Neither the row put in above nor this id
    // may be cleared before there is something to replace them.
    z.CalPage().CpElementsLst = {QStringLiteral("2A0")};
    EXPECT_EQ(z.CalPage().ReadCpFromDesign(), 0);
    EXPECT_EQ(z.CalPage().CpGrid().Cells(4, 1), QStringLiteral("5501000"));
    EXPECT_EQ(z.CalPage().CpElementsLst, QStringList{QStringLiteral("2A0")});
}

TEST_F(CpDesign, TheFileGoesAlsoAfterAMalformedRecord)
{
    TZevEdu& z = Start(cadAcad);
    // Each line of the drawing gives two records, 0 for the raster end and 1 for the design end,
    // with easting, northing and the element id. The second pair has a letter O in "3O", so the
    // read stops there and keeps the one row it already has.
    fake->PointsFileLines = QStringList{"0 30 400 0 0 2A1", "1 6500000 5501000 0 0 2A1", "0 3O 4 0 0 2A2",
                                        "1 6500100 5501000 0 0 2A2"};
    const QStringList files = TempFiles();
    EXPECT_EQ(z.CalPage().ReadCpFromDesign(), 1);
    EXPECT_EQ(z.CalPage().CpElementsLst, QStringList{QStringLiteral("2A1")});
    EXPECT_EQ(TempFiles(), files);
    EXPECT_TRUE(z.CalPage().CpGrid().Cells(4, 2).isEmpty());
}

TEST_F(CpDesign, TextNamesReadBackFromTheWindows1250File)
{
    // "PÓŁNOC" in Windows-1250 is valid UTF-8 as well: it must not be read as such.
    TZevEdu& z = Start(cadAcad);
    // In this mode the records are texts: each point is followed by a line with its text, and two
    // points of the same text make a pair.
    z.options.ReadCPElmMode = 2;
    z.options.ReadCPTextsFormats = 0;
    // The first of a pair is the raster point, so 30, 400 goes to the raster columns and 6500000,
    // 5501000 to the design columns.
    z.options.ReadCPFirstAtRaster = true;
    // The letters Ó and Ł are the bytes D3 A3 in Windows-1250, and that pair is also one valid
    // two-byte UTF-8 character. A reader that tries UTF-8 first would succeed and give a wrong
    // name.
    const QString north = QString::fromUtf8("PÓŁNOC");
    fake->PointsFileLines = QStringList{"30 400 0 0 2A1", north, "6500000 5501000 0 0 2A2", north};
    ASSERT_EQ(z.CalPage().ReadCpFromDesign(), 1);
    EXPECT_EQ(z.CalPage().CpGrid().Cells(1, 1), north);
    EXPECT_EQ(z.CalPage().CpGrid().Cells(4, 1), QStringLiteral("5501000"));
}

TEST_F(CpDesign, ReadingWithoutASourceRasterTellsSo)
{
    TZevEdu& z = Start(cadAcad);
    z.SetSrcRas(nullptr);
    // The source is checked before the CAD is asked for anything, hence the one message and no
    // export call.
    EXPECT_EQ(z.CalPage().ReadCpFromDesign(), 0);
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1);
    EXPECT_EQ(dialogs.ShownDialogs()[0].text, QString::fromUtf8("Nie określono rastra źródłowego."));
    EXPECT_EQ(Calls("ExportCadPointsFile"), 0);
}

// The clicking window's answer: the act on its controls, then Start or Cancel.
ui::ScriptedPolicy::Answer ClickWindow(std::function<void(TGetCalPtsFrm&)> act, bool start = true)
{
    // The callback casts the form without a check, so this answer must be queued for the clicking
    // window and no other.
    return {start ? int(ui::mrOk) : int(ui::mrCancel), {}, [act](QDialog* form) { act(*static_cast<TGetCalPtsFrm*>(form)); }};
}

TEST_F(CpDesign, ClickedPairs)
{
    TZevEdu& z = Start(cadAcad);
    // Esc at the first prompt: no row, nothing drawn.
    dialogs.Queue(ClickWindow([](TGetCalPtsFrm&) {}));
    // No point is scripted, so the first request comes back empty, which the window treats as Esc.
    z.CalPage().MenuAddPointsByClickingAtDrawingClick();
    EXPECT_TRUE(z.CalPage().CpGrid().Cells(2, 1).isEmpty());
    EXPECT_EQ(Calls("DrawCadLine"), 0);
    EXPECT_EQ(Calls("GetCadPoint"), 1);

    // Lines off: the table fills, nothing is drawn.
    fake->Calls.clear();
    // Two pairs, each a raster click followed by a design click. With k = 10 the raster click is
    // at northing 390 and easting 40, which gives 40 in column 2 and 6500010 in column 5 of row 2.
    // The request after the last pair finds no point and ends the clicking.
    for (double k : {0.0, 10.0}) {
        fake->ScriptPoint(400 - k, 30 + k, 0);
        fake->ScriptPoint(5501000 + k, 6500000 + k, 0);
    }
    dialogs.Queue(ClickWindow([](TGetCalPtsFrm& f) { f.CheckBoxCpVectorPlace->setChecked(false); }));
    z.CalPage().MenuAddPointsByClickingAtDrawingClick();
    EXPECT_EQ(z.CalPage().CpGrid().Cells(2, 2), QStringLiteral("40"));
    EXPECT_EQ(z.CalPage().CpGrid().Cells(5, 2), QStringLiteral("6500010"));
    EXPECT_EQ(Calls("DrawCadLine"), 0);
    EXPECT_EQ(Calls("SetCadLevel"), 0);

    // Every parameter ticked: layer, colour, weight and style in that order, then the lines.
    fake->Calls.clear();
    // The table is not cleared between the runs, so this pair becomes row 3; northing 300 gives
    // pixel row 480 - 300 = 180.
    fake->ScriptPoint(300, 30, 0);
    fake->ScriptPoint(5501100, 6500000, 0);
    dialogs.Queue(ClickWindow([](TGetCalPtsFrm& f) {
        f.CheckBoxCpVectorPlace->setChecked(true);
        for (QCheckBox* b : {f.CheckBoxCpVectorSetColor, f.CheckBoxCpVectorSetWeight, f.CheckBoxCpVectorSetLStyle})
            b->setChecked(true);
        f.EditCpVectorLayer->setText(QStringLiteral("punkty"));
        f.EditCpVectorColor->setText(QStringLiteral("3"));
        f.EditCpVectorWeight->setText(QStringLiteral("x"));
        f.EditCpVectorLStyle->setText(QStringLiteral("kreska"));
    }));
    z.CalPage().MenuAddPointsByClickingAtDrawingClick();
    // Keeps the names of the calls that matter, cut off before the colon that starts their
    // arguments.
    QStringList order;
    for (const QString& c : fake->Calls)
        if (c.startsWith(QStringLiteral("SetCad")) || c.startsWith(QStringLiteral("GetCadPoint")) ||
            c.startsWith(QStringLiteral("DrawCadLine")))
            order << c.section(u':', 0, 0);
    // The drawing parameters are set once before the first request, not for each line. The last
    // GetCadPoint is the empty one that ends the loop.
    EXPECT_EQ(order, (QStringList{"SetCadLevel", "SetCadColor", "SetCadWeight", "SetCadLineStyle", "GetCadPoint",
                                  "GetCadPoint", "DrawCadLine", "GetCadPoint"}));
    const FakeCad::Element& line = fake->Elements.back();
    EXPECT_EQ(line.Layer, QStringLiteral("punkty"));
    EXPECT_EQ(line.Color, 3);
    EXPECT_EQ(line.Weight, 0) << "a weight that is no number";
    EXPECT_EQ(line.LineStyle, QStringLiteral("kreska"));
    EXPECT_EQ(z.CalPage().CpGrid().Cells(3, 3), QStringLiteral("180"));
    EXPECT_TRUE(z.CalPage().CpElementsLst.isEmpty()) << "clicked lines are not kept for deletion";
}

TEST_F(CpDesign, TheClickingWindowKeepsItsStatesOnlyWhenStarted)
{
    TZevEdu& z = Start(cadAcad);
    dialogs.Queue(ClickWindow([](TGetCalPtsFrm& f) {
        f.CheckBoxCpVectorSetColor->setChecked(true);
        f.EditCpVectorLayer->setText(QStringLiteral("anulowane"));
    }, false));
    z.CalPage().MenuAddPointsByClickingAtDrawingClick();
    {
        // A new window loads its controls from what was stored, so it shows whether the cancelled
        // changes were saved. They were not: the layer is still the default.
        TGetCalPtsFrm f;
        EXPECT_FALSE(f.CheckBoxCpVectorSetColor->isChecked());
        EXPECT_EQ(f.EditCpVectorLayer->text(), QStringLiteral("Sheetsmith"));
    }
    dialogs.Queue(ClickWindow([](TGetCalPtsFrm& f) {
        f.CheckBoxCpVectorSetColor->setChecked(true);
        f.EditCpVectorLayer->setText(QStringLiteral("zapisane"));
    }));
    z.CalPage().MenuAddPointsByClickingAtDrawingClick();
    TGetCalPtsFrm f;
    EXPECT_TRUE(f.CheckBoxCpVectorSetColor->isChecked());
    EXPECT_EQ(f.EditCpVectorLayer->text(), QStringLiteral("zapisane"));
    // The stored key is the control's own name, so renaming the control would lose the saved
    // value.
    EXPECT_EQ(AppIniReadString(QStringLiteral("TEdit"), QStringLiteral("EditCpVectorLayer"), {}), QStringLiteral("zapisane"));
}

// --- The fast calibration's window ---

TEST_F(CpDesign, FastGridWindowHandlers)
{
    TFastGrdSet f(nullptr);
    EXPECT_FALSE(f.VEx->isEnabled());
    // Origin item 1 takes typed coordinates and opens their fields and the pick button; item 0
    // closes them.
    f.SetOriginItem(1);
    EXPECT_TRUE(f.VEx->isEnabled() && f.VEy->isEnabled() && f.ButtonGetBasePoint->isEnabled());
    f.SetOriginItem(0);
    EXPECT_FALSE(f.VEy->isEnabled() || f.ButtonGetBasePoint->isEnabled());

    EXPECT_TRUE(f.CBsc->isEnabled());
    // Step item 1 takes typed spacings in place of the scale, so the scale box and the spacing
    // fields are enabled in turn.
    f.SetStepItem(1);
    EXPECT_FALSE(f.CBsc->isEnabled());
    EXPECT_TRUE(f.estep->isEnabled() && f.ButtonCrossStepProportional->isEnabled());
    EXPECT_FALSE(f.estepY->isEnabled()) << "equal spacings";
    // While the button shows "=", the second spacing follows each change of the first and cannot
    // be edited itself.
    f.estep->setText(QStringLiteral("50,000"));
    EXPECT_EQ(f.estepY->text(), QStringLiteral("50,000"));
    f.ButtonCrossStepProportional->click();
    EXPECT_EQ(f.ButtonCrossStepProportional->text(), QString::fromUtf8("≠"));
    EXPECT_TRUE(f.estepY->isEnabled());
    // With "≠" the two are independent, so the 50,000 copied earlier stays.
    f.estep->setText(QStringLiteral("20,000"));
    EXPECT_EQ(f.estepY->text(), QStringLiteral("50,000"));
    // Going back to "=" copies the first spacing at once, without waiting for the next edit.
    f.ButtonCrossStepProportional->click();
    EXPECT_EQ(f.ButtonCrossStepProportional->text(), QStringLiteral("="));
    EXPECT_EQ(f.estepY->text(), QStringLiteral("20,000"));
    f.SetStepItem(0);
    EXPECT_FALSE(f.estep->isEnabled() || f.estepY->isEnabled() || f.ButtonCrossStepProportional->isEnabled());

    // Standard spacing: the scale / 10.
    double stepY = 0, stepX = 0;
    // Steps works from the box's text, so a typed scale counts like a listed one: 500 gives 500 /
    // 10 = 50 both ways.
    for (const auto& [scale, step] : {std::pair{"500", 50.0}, {"1000", 100.0}, {"2000", 200.0}}) {
        f.CBsc->setEditText(QLatin1String(scale));
        ASSERT_TRUE(f.Steps(stepY, stepX));
        EXPECT_EQ(stepY, step);
        EXPECT_EQ(stepX, step);
    }

    // Detection needs a source raster with its image.
    f.ChbAutoDetectCross->click();
    EXPECT_FALSE(f.ChbAutoDetectCross->isChecked());
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1);
    EXPECT_EQ(dialogs.ShownDialogs()[0].text, QString::fromUtf8("Aby skorzystać z tej opcji, musi być znany raster źródłowy."));
    EXPECT_TRUE(f.SErow->isEnabled());
    // The window gets a pointer to this raster, which is therefore declared first and destroyed
    // after it.
    TRas ras;
    ras.Height = 10;
    ras.Width = 10;
    ras.Image0 = std::make_unique<Bitmap>(10, 10, 8);
    TFastGrdSet g(&ras);
    g.ChbAutoDetectCross->click();
    EXPECT_TRUE(g.ChbAutoDetectCross->isChecked());
    EXPECT_FALSE(g.SErow->isEnabled() || g.SEcol->isEnabled());
}

TEST_F(CpDesign, RefusedSpacingsKeepTheWindowOpen)
{
    // Zero, negative and unreadable scales are each refused with a message. Together with the zero
    // spacing below, that makes the four dialogs counted at the end.
    for (const char* scale : {"0", "-500", "abc"}) {
        SCOPED_TRACE(scale);
        TFastGrdSet f(nullptr);
        f.CBsc->setEditText(QLatin1String(scale));
        f.BitBtn1Click();
        EXPECT_FALSE(f.ok);
    }
    TFastGrdSet f(nullptr);
    f.SetStepItem(1);
    f.estep->SetValue(0);
    f.BitBtn1Click();
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(dialogs.ShownDialogs().size(), 4);
    // The same window accepts a valid spacing after a refusal, so a refusal leaves nothing behind
    // that blocks it.
    f.estep->SetValue(25);
    f.BitBtn1Click();
    EXPECT_TRUE(f.ok);
}

TEST_F(CpDesign, MapSheetButton)
{
    TFastGrdSet f(nullptr);
    f.defaultmapnr = QStringLiteral("6.123.45.07.4");
    dialogs.Queue(ui::mrOk, QStringLiteral("nie godło"));
    f.ust1965Click();
    EXPECT_EQ(dialogs.ShownDialogs().back().text, QStringLiteral("Nie rozpoznano numeru sekcji"));
    EXPECT_EQ(f.OriginItem(), 0);
    EXPECT_EQ(f.VEx->Value(), 0);

    // Two rows and typed spacing differ from what the sheet will set, so the checks below can tell
    // that both were overwritten.
    f.SErow->setValue(2);
    f.SetStepItem(1);
    dialogs.Queue(ui::mrCancel);
    f.ust1965Click();
    EXPECT_EQ(dialogs.ShownDialogs().back().value, QStringLiteral("6.123.45.07.4")) << "the proposed name";
    EXPECT_EQ(f.VEx->Value(), 0) << "cancelled: nothing changes";
    dialogs.Queue(ui::mrOk, QStringLiteral("6.123.45.07.4"));
    f.ust1965Click();
    // The sheet gives the origin, the scale and the grid size together. Scale 1000 means a spacing
    // of 100, so 6 rows and 9 columns span 5 x 100 = 500 by 8 x 100 = 800 units.
    EXPECT_EQ(f.VEx->Value(), 5538000);
    EXPECT_EQ(f.VEy->Value(), 6694400);
    EXPECT_EQ(f.OriginItem(), 1);
    EXPECT_EQ(f.SErow->value(), 6);
    EXPECT_EQ(f.SEcol->value(), 9);
    EXPECT_EQ(f.StepItem(), 0);
    EXPECT_EQ(f.CBsc->currentText(), QStringLiteral("1000"));
}

TEST_F(CpDesign, DefaultMapIdFromTheSourceFileName)
{
    TZevEdu& z = Start(cadAcad);
    // The id starts at the first digit of the file name and runs to the extension, with
    // underscores and hyphens turned into dots. "M6-123-45.tif" gives "6.123.45", and a name
    // without digits gives an empty id.
    const struct {
        const char* file;
        const char* id;
    } cases[] = {
        {"6_123_45_07_4.tif", "6.123.45.07.4"}, {"6-123-45-07.png", "6.123.45.07"}, {"a123b.tif", "123b"},
        {"M6-123-45.tif", "6.123.45"},           {"scan.tif", ""},                  {"6.123.45.2.tif", "6.123.45.2"},
    };
    for (const auto& c : cases) {
        // Just the path is changed; the name is examined as text and no such file has to exist.
        z.SourceRaster()->FilePath = tree.file(QLatin1String(c.file));
        EXPECT_EQ(z.CalPage().GetDefaultMapId(), QLatin1String(c.id)) << c.file;
    }
    z.SetSrcRas(nullptr);
    EXPECT_EQ(z.CalPage().GetDefaultMapId(), QString());
}

// --- The run ---

// The settings window's answer: the act on it, then Start.
ui::ScriptedPolicy::Answer GridWindow(std::function<void(TFastGrdSet&)> act)
{
    // No result is given here because act is followed by a click on the window's own Start button,
    // so its checks decide whether it closes.
    return {ui::mrNone, {}, [act](QDialog* form) {
                auto& f = *static_cast<TFastGrdSet*>(form);
                act(f);
                f.BitBtn1->click();
            }};
}

TEST_F(CpDesign, NoCadNothingHappens)
{
    TZevEdu& z = Start(cadAcad);
    // Changed after Start, so the window itself is complete and the missing CAD alone stops the
    // command before its settings window.
    CadLinkSetup().platform.CadType = cadNone;
    z.CalPage().SBtnFastGridCalClick();
    EXPECT_TRUE(dialogs.ShownDialogs().isEmpty());
}

TEST_F(CpDesign, ABreakKeepsTheLinesAndReadsNothing)
{
    TZevEdu& z = Start(cadAcad);
    int k = 0;
    // Each request gets another point: the first 399, 40 and the fifth 395, 80. The counter is
    // captured by reference and must outlive the run.
    fake->PointResponder = [&k](const QString&) -> std::optional<CadShapePoint> {
        ++k;
        return CadShapePoint{400.0 - k, 30.0 + 10 * k};
    };
    // The break comes with the fifth point. Its line is still drawn, so five requests leave five
    // lines, and the walk stops before a sixth.
    fake->BreakAfter(QStringLiteral("GetCadPoint"), 5);
    dialogs.Queue(GridWindow([](TFastGrdSet&) {}));
    z.CalPage().SBtnFastGridCalClick();
    EXPECT_EQ(Calls("GetCadPoint"), 5);
    EXPECT_EQ(LineCount(), 5);
    EXPECT_EQ(Calls("ExportCadPointsFile"), 0) << "nothing read";
    EXPECT_TRUE(z.CalPage().CpGrid().Cells(2, 1).isEmpty());
    EXPECT_EQ(z.DestinationRaster(), nullptr);
    EXPECT_EQ(dialogs.ShownDialogs().size(), 1) << "no calibration";
    EXPECT_FALSE(QFile::exists(GridBusyFile()));
    EXPECT_FALSE(QFile::exists(GridBreakFile()));
    ASSERT_EQ(Calls("RunHaltpane"), 1);
    EXPECT_TRUE(fake->Calls.filter(QStringLiteral("RunHaltpane")).first().contains(
        QString::fromUtf8("Trwa wskazywanie punktów siatki|Przerwij|Hookplane_op.tmp|Hookplane_brk.tmp|0")));
    // The options of the reading are set in memory.
    EXPECT_EQ(z.options.ReadCPElmMode, 1);
}

TEST_F(CpDesign, IntelliCadWithoutItsObjectsEndsAtOnce)
{
    TZevEdu& z = Start(cadIcad);
    // The CAD refuses its automation objects, and the walk has to notice this before it prompts
    // for a point or changes any option.
    fake->AcquireAnswer = 0;
    // A value other than the 1 that a started walk sets, so an early change of the options would
    // be seen.
    z.options.ReadCPElmMode = 2;
    dialogs.Queue(GridWindow([](TFastGrdSet&) {}));
    z.CalPage().SBtnFastGridCalClick();
    EXPECT_EQ(Calls("Utility.GetPoint"), 0);
    EXPECT_EQ(Calls("GetCadPoint"), 0);
    EXPECT_EQ(Calls("ExportCadPointsFile"), 0);
    EXPECT_EQ(z.options.ReadCPElmMode, 2);
    EXPECT_FALSE(QFile::exists(GridBusyFile()));
    EXPECT_FALSE(QFile::exists(GridBreakFile()));
    EXPECT_FALSE(CadLink().connection.LinkOpen);
}

TEST_F(CpDesign, MicroStationRunsTheWalkAsOneMacro)
{
    TZevEdu& z = Start(cadUstn8);
    // Scale 500 gives the spacing 50 that the macro text is searched for.
    dialogs.Queue(GridWindow([](TFastGrdSet& f) { f.CBsc->setEditText(QStringLiteral("500")); }));
    z.CalPage().SBtnFastGridCalClick();
    EXPECT_EQ(Calls("RunHaltpane"), 0) << "no command breaker on MicroStation";
    // The whole walk is sent as one macro that runs inside the CAD, so the grid values are checked
    // in its text and not in single calls.
    ASSERT_EQ(fake->Macros.size(), 1);
    const QStringList& m = fake->Macros[0];
    // Both numbers are written with six decimals. The raster is 640 units wide, so the column
    // vector checked next starts as 640 / 9 = 71.111111.
    EXPECT_TRUE(m.contains(QStringLiteral("stepX# = 50.000000")));
    // The column vector's start: the source raster's extent along the easting by 9 columns.
    EXPECT_TRUE(m.contains(QStringLiteral("StX#= ") + FloatToTextFixed(z.SourceRaster()->dimy / 9, 6)))
        << m.filter(QStringLiteral("StX")).join(u'|').toStdString();
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    // The macro ended by a command, not a break: the lines are read (none were drawn here), and the
    // calibration run reads once more for its empty table.
    EXPECT_GE(Calls("ExportCadPointsFile"), 1);
}

} // namespace

namespace {

TEST_F(CpDesign, IntelliCadWalkThroughItsPointObjects)
{
    TZevEdu& z = Start(cadIcad);
    // The program is recognised by its window title, which brings in the extra command counted
    // below.
    fake->AddWindow(QStringLiteral("GStarICAD 2008 - [rysunek.dwg]"));
    // Answers the first cross and no other, northing 400 before easting 30. With one row and two
    // columns this makes two requests, of which one gives a line.
    fake->PointResponder = [](const QString& prompt) -> std::optional<CadShapePoint> {
        if (prompt.endsWith(QStringLiteral("kolumna 1, wiersz 1\r")))
            return CadShapePoint{400, 30};
        return std::nullopt;
    };
    dialogs.Queue(GridWindow([](TFastGrdSet& f) {
        f.SErow->setValue(1);
        f.SEcol->setValue(2);
    }));
    z.CalPage().SBtnFastGridCalClick();
    EXPECT_EQ(Calls("Utility.GetPoint"), 2);
    EXPECT_EQ(Calls("ModelSpace.AddLine"), 1);
    EXPECT_EQ(Calls("Line.Update"), 1);
    // This CAD is driven through its own objects, so the general point request must stay unused.
    EXPECT_EQ(Calls("GetCadPoint"), 0);
    // The command that lets GStarICAD 2008 take the point, after the point given only.
    EXPECT_EQ(fake->Commands.count(QStringLiteral("0,0\r0,0\r")), 1);
    ASSERT_EQ(LineCount(), 1);
    // The line runs from the clicked raster point to the design cross: y1 is the click's northing,
    // and x2 the easting of the cross.
    EXPECT_EQ(fake->Elements.back().y1, 400);
    EXPECT_EQ(fake->Elements.back().x2, 0) << "to the design cross of the origin taken from the click";
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    // The lines are drawn from the raster end, so the reading must be told to take the first end
    // as the raster point.
    EXPECT_EQ(z.options.ReadCPFirstAtRaster, true);
}

} // namespace
