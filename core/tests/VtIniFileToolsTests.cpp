#include "core/IniFile.h"
#include "core/VtGridModel.h"
#include "core/VtIniFileTools.h"
#include "testdata/support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::TempTree;

namespace {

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
    TVtIniFile ini(tree.write("app.ini", "[options]\r\nScale=500"));
    TVtGridModel g;
    FillAwkwardGrid(g);
    SaveGridState(ini, "CalGrd", g);
    // The file lacked its last line break: the settings before the grid are intact.
    EXPECT_EQ(ini.ReadString("options", "Scale", ""), QString("500"));
    const QByteArray text = tree.read("app.ini");
    EXPECT_TRUE(text.contains("[CalGrd]\r\nRowCount=4\r\nColCount=3\r\n0_0=t    nr\r\n1_0=f3   X %%%034proj%%%034\r\n"))
        << text.constData();
    EXPECT_TRUE(text.contains("1_3=two%%%013%%%010lines\r\n"));
    EXPECT_FALSE(text.contains("2_1=")); // empty cells give no lines

    TVtGridModel back(2, 2);
    back.SetCells(1, 1, "stale");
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
    for (const char* name : {"setup", "OPTIONS", "debug", "TEdit", "Updates", ""}) {
        EXPECT_TRUE(IsReservedStateSection(name)) << name;
        SaveGridState(ini, name, g);
    }
    EXPECT_FALSE(IsReservedStateSection("CalGrd"));
    EXPECT_EQ(tree.read("app.ini"), QByteArray("[Setup]\r\nLang=pl\r\n[TEdit]\r\nEdit1=x\r\n"));
}
