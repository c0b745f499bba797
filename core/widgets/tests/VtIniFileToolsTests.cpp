/*
 * Saves grids and form controls to an ini file and loads them into other grids and forms. A grid
 * gets a section of its own with its size and one entry per filled cell; a memo gets one with its
 * numbered lines. The other stored controls share a section per class, with the control's name as
 * key. The form's name is no part of this, so two forms with equally named controls share their
 * state. Names of settings sections are refused, because saving a grid or memo replaces its whole
 * section.
 */
#include "core/IniFile.h"
#include "core/VtGridModel.h"
#include "core/widgets/VtIniFileTools.h"
#include "testdata/support/LineTexts.h"
#include "testdata/support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::TempTree;

namespace {

// Cells with quotes, equals signs, a line break and outer blanks, each of which could upset a line
// of the ini file. Row 2 stays empty.
void FillAwkwardGrid(TVtGridModel& g)
{
    g.SetColCount(3);
    g.SetRowCount(4);
    g.SetNaglowek({"t    nr", "f3   X \"proj\"", "t    a=b"});
    g.SetRows(1, {"P1", "1=2", ""});
    g.SetRows(3, {"", "two\r\nlines", "  padded  "});
}

} // namespace

TEST(GridState, RoundTripsHeaderQuotesEqualsAndLineBreaks)
{
    TempTree tree;
    // The last line has no line break, so a section simply appended would run into "Scale=500".
    TVtIniFile ini(tree.write("app.ini", "[options]\r\nScale=500"));
    TVtGridModel g;
    FillAwkwardGrid(g);
    SaveGridState(ini, "CalGrd", g);
    // The file lacked its last line break: the settings before the grid are intact.
    EXPECT_EQ(ini.ReadString("options", "Scale", ""), QString("500"));
    const QByteArray text = tree.read("app.ini");
    // Keys are column_row, so 1_0 is the header of column 1. Characters that would disturb the
    // line are written as %%% and their three-digit decimal code: 034 is the quote, 013 and 010
    // are the line break.
    EXPECT_TRUE(text.contains("[CalGrd]\r\nRowCount=4\r\nColCount=3\r\n0_0=t    nr\r\n1_0=f3   X %%%034proj%%%034\r\n"))
        << text.constData();
    EXPECT_TRUE(text.contains("1_3=two%%%013%%%010lines\r\n"));
    EXPECT_FALSE(text.contains("2_1=")); // empty cells give no lines

    // Smaller than the saved grid and already filled, so loading has to both resize it and
    // overwrite the old cell.
    TVtGridModel back(2, 2);
    back.SetCells(1, 1, "stale");
    // The section is found although its case differs from the one saved.
    LoadGridState(ini, "calgrd", back);
    ASSERT_EQ(back.RowCount(), 4);
    ASSERT_EQ(back.ColCount(), 3);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(back.Rows(r), g.Rows(r)) << "row " << r;

    // Saving again replaces the section rather than adding a second one.
    g.SetCells(0, 2, "P2");
    SaveGridState(ini, "CalGrd", g);
    EXPECT_EQ(ini.ReadSections(), (QStringList{"options", "CalGrd"}));
}

TEST(GridState, HandEditedSectionsLoadThroughTheEntries)
{
    TempTree tree;
    // The cell 1_1 stands before RowCount and still has to arrive, so the order of entries must
    // not matter. Lines without "=" and keys whose column or row is no number are skipped.
    TVtIniFile ini(tree.write("app.ini", "[Grid]\r\nColCount=2\r\n1_1=moved\r\nRowCount=3\r\nbad\r\nx_1=no\r\n"
                                         "0_2=%%%034q%%%034\r\n[Grid2]\r\nRowCount=2\r\nColCount=2\r\n"
                                         "nonsense\r\n1_a=skip\r\n1_1=kept\r\n"));
    TVtGridModel g(5, 5);
    LoadGridState(ini, "Grid", g);
    EXPECT_EQ(g.RowCount(), 3);
    EXPECT_EQ(g.ColCount(), 2);
    EXPECT_EQ(g.Cells(1, 1), QString("moved"));
    EXPECT_EQ(g.Cells(0, 2), QString("\"q\""));

    LoadGridState(ini, "Grid2", g);
    EXPECT_EQ(g.Cells(1, 1), QString("kept"));
    // Grid2 has only rows 0 and 1. The quoted text of the previous load is gone, and a cell
    // outside the grid reads as empty.
    EXPECT_EQ(g.Cells(0, 2), QString());

    g.SetCells(1, 1, "unchanged");
    LoadGridState(ini, "NoSuchGrid", g); // no RowCount: left as it is
    EXPECT_EQ(g.Cells(1, 1), QString("unchanged"));
}

TEST(GridState, SettingsSectionsAreRefused)
{
    TempTree tree;
    TVtIniFile ini(tree.write("app.ini", "[Setup]\r\nLang=pl\r\n[TEdit]\r\nEdit1=x\r\n"));
    TVtGridModel g;
    FillAwkwardGrid(g);
    // Reserved names are recognised in any case, and the empty name counts as one. The save then
    // returns without an error and leaves the file byte for byte as it was.
    for (const char* name : {"setup", "OPTIONS", "debug", "TEdit", "Updates", ""}) {
        EXPECT_TRUE(IsReservedStateSection(name)) << name;
        SaveGridState(ini, name, g);
    }
    EXPECT_FALSE(IsReservedStateSection("CalGrd"));
    EXPECT_EQ(tree.read("app.ini"), QByteArray("[Setup]\r\nLang=pl\r\n[TEdit]\r\nEdit1=x\r\n"));
}

#include "core/widgets/vtgrid.h"
#include "platform/ui/Component.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// Every instance uses the same control names; only the form's name differs. The controls are
// children of form and live as long as it does.
struct StateForm {
    ui::Form form;
    QLineEdit* edit;
    QCheckBox* check;
    QRadioButton* radio;
    QComboBox* combo;
    QSpinBox* spin;
    QPlainTextEdit* memo;
    TVtGrid* grid;
    QLabel* label;
    explicit StateForm(const QString& name) : form(nullptr, name, "TForm")
    {
        edit = form.Add(new QLineEdit(&form), "Edit1", "TEdit");
        check = form.Add(new QCheckBox(&form), "CheckBox1", "TCheckBox");
        radio = form.Add(new QRadioButton(&form), "RadioButton1", "TRadioButton");
        combo = form.Add(new QComboBox(&form), "ComboBox1", "TComboBox");
        combo->addItems({"a", "b", "c"});
        spin = form.Add(new QSpinBox(&form), "SpinEdit1", "TSpinEdit");
        // A QSpinBox starts with the range 0 to 99 and would turn the -7 of the tests into 0.
        spin->setRange(-100, 100);
        memo = form.Add(new QPlainTextEdit(&form), "Memo1", "TMemo");
        grid = form.Add(new TVtGrid(&form), "Grid1", "TVtGrid");
        label = form.Add(new QLabel(&form), "Label1", "TLabel");
    }
    // The order of this list also decides the order in which new sections are added to the file.
    QList<QObject*> controls() { return form.Components(); }
};

} // namespace

TEST(FormState, ControlsRoundTripByKind)
{
    TempTree tree;
    TVtIniFile ini(tree.file("app.ini"));
    StateForm a("FormA");
    // The outer blanks of an edit are lost, because reading a value trims it. The memo keeps its
    // own, since each of its lines is stored in quotes.
    a.edit->setText(" spaced = text ");
    a.check->setChecked(true);
    a.radio->setChecked(true);
    a.combo->setCurrentIndex(2);
    a.spin->setValue(-7);
    a.memo->setPlainText("  leading\n\ntrailing  \n\"quoted\"");
    a.grid->Grid().SetCells(2, 3, "x=\"1\"");
    a.label->setText("not stored");
    SaveControlsState(ini, a.controls());
    // Labels are in the list passed to the save but leave no entry.
    EXPECT_FALSE(ini.SectionExists("TLabel"));
    EXPECT_EQ(ini.ReadString("TEdit", "Edit1", ""), QString(" spaced = text ").trimmed());

    // Another window with controls of the same names shows the same state.
    StateForm b("FormB");
    b.memo->setPlainText("stale");
    LoadControlsState(ini, b.controls());
    EXPECT_EQ(b.edit->text(), QString("spaced = text"));
    EXPECT_TRUE(b.check->isChecked());
    EXPECT_TRUE(b.radio->isChecked());
    EXPECT_EQ(b.combo->currentIndex(), 2);
    EXPECT_EQ(b.spin->value(), -7);
    EXPECT_EQ(b.memo->toPlainText(), a.memo->toPlainText());
    EXPECT_EQ(b.grid->Grid().Cells(2, 3), QString("x=\"1\""));
    EXPECT_TRUE(b.label->text().isEmpty());

    // Missing entries leave single-value controls alone; a memo without section is emptied.
    TVtIniFile empty(tree.file("empty.ini"));
    // This file does not exist, which is treated like a file without entries.
    LoadControlsState(empty, b.controls());
    EXPECT_EQ(b.combo->currentIndex(), 2);
    EXPECT_EQ(b.edit->text(), QString("spaced = text"));
    EXPECT_TRUE(b.memo->toPlainText().isEmpty());

    // A memo named after a settings section is neither saved nor loaded.
    StateForm c("FormC");
    // Saving this memo would replace the whole [Setup] section, so it has to be refused by its
    // name.
    c.memo->setObjectName("Setup");
    c.memo->setPlainText("would erase the settings");
    ini.WriteString("setup", "Lang", "pl");
    SaveControlState(ini, c.memo);
    EXPECT_EQ(ini.ReadString("Setup", "Lang", ""), QString("pl"));
}

TEST(FormState, SavedAtOnceIntoTheSettingsWithTheBytesOfKeyByKeyWrites)
{
    TempTree tree;
    // [Memo1] stands first here and last in the expected text: its old section is removed and
    // written anew. [TEdit] keeps its place and only its value changes.
    const QByteArray before = "[Memo1]\r\n0=\"stale\"\r\n[options]\r\nScale=500\r\n[TEdit]\r\nEdit1=old\r\n";
    TVtIniFile ini(tree.write("app.ini", before));
    StateForm a("FormA");
    a.edit->setText("new");
    a.check->setChecked(true);
    a.combo->setCurrentIndex(2);
    a.spin->setValue(-7);
    a.memo->setPlainText("a\nb");
    a.grid->Grid().SetColCount(2);
    a.grid->Grid().SetRowCount(2);
    // Empty cells are not written, so after this only the size and the single cell 1_1 remain in
    // the grid's section.
    for (int r = 0; r < 2; ++r)
        a.grid->Grid().SetRows(r, {QString(), QString()}); // no header texts
    a.grid->Grid().SetCells(1, 1, " x ");
    // Present sections keep their place, new ones follow in the controls' order, a memo's and a grid's
    // own sections go to the end anew.
    const QByteArray expected = "[options]\r\nScale=500\r\n[TEdit]\r\nEdit1=new\r\n[TCheckBox]\r\nCheckBox1=1\r\n"
                                "[TRadioButton]\r\nRadioButton1=0\r\n[TComboBox]\r\nComboBox1=2\r\n"
                                "[TSpinEdit]\r\nSpinEdit1=-7\r\n[Memo1]\r\n0=\"a\"\r\n1=\"b\"\r\n"
                                "[Grid1]\r\nRowCount=2\r\nColCount=2\r\n1_1= x \r\n";
    SaveControlsState(ini, a.controls());
    EXPECT_EQ(tree.read("app.ini"), expected);
    // A second save has to find its own sections and replace them instead of adding to them.
    SaveControlsState(ini, a.controls());
    EXPECT_EQ(tree.read("app.ini"), expected) << "saved again, the same";
}

TEST(FormState, TextsThatWouldBreakTheirLineComeBackInEveryControl)
{
    for (const auto& [name, text] : testsupport::BreakingTexts()) {
        SCOPED_TRACE(name);
        TempTree tree;
        // The existing setting serves as a probe: a text that broke out of its line could add keys
        // here or change the address.
        TVtIniFile ini(tree.write("app.ini", "[Updates]\r\nUpdateServer=https://good\r\n"));
        StateForm a("FormA");
        a.edit->setText(text);
        a.memo->setPlainText(text);
        a.grid->Grid().SetCells(1, 1, text);
        SaveControlsState(ini, a.controls());

        StateForm b("FormB");
        LoadControlsState(ini, b.controls());
        // Compared with what the first form's control holds, since an edit or memo may itself
        // alter the text it is given. The grid keeps it unchanged and is compared with text
        // directly.
        EXPECT_EQ(b.edit->text(), a.edit->text());
        EXPECT_EQ(b.memo->toPlainText(), a.memo->toPlainText());
        EXPECT_EQ(b.grid->Grid().Cells(1, 1), text);
        EXPECT_EQ(ini.ReadSection("Updates"), QStringList{"UpdateServer"});
        EXPECT_EQ(ini.ReadString("Updates", "UpdateServer", ""), QString("https://good"));
    }
}
