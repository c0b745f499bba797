#include "core/VtGridModel.h"
#include "core/tests/DefaultLocaleGuard.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

using testsupport::TempTree;

namespace {

// The calibration page's table: the system's own instance of the grid.
void MakeControlPointTable(TVtGridModel& g)
{
    g.SetColCount(9);
    g.SetNaglowek({"t    użyty", "t    nr punktu", "i0z  X rastra", "i0z  Y rastra", "f3   X projektu",
                   "f3   Y projektu", "f3   odch X", "f3   odch Y", "f3   odch XY"});
}

} // namespace

TEST(VtGridModel, DisplaysTypedColumnsInTheUsersLocale)
{
    TVtGridModel g(6, 3);
    g.SetNaglowek({"t    nr", "f3   X projektu", "i0z  X rastra", "t   lname", "fx   broken", "f2   big"});
    struct Row {
        int col;
        const char* cell;
        const char* comma;
        const char* point;
    } rows[] = {
        {1, "2,5", "2,500", "2.500"},
        {1, "2.5", "2,500", "2.500"},
        {1, "-0,0001", "0,000", "0.000"},
        {1, "1,0005", "1,001", "1.001"}, // half away from zero
        {1, "", "", ""},
        {2, "12,6", "13", "13"},
        {2, "12,5", "12", "12"}, // halves to even
        {2, "13,5", "14", "14"},
        {3, "a & b", "a & b", "a & b"},
        {4, "7,25", "7,25", "7,25"}, // a decimals character that is no digit: the raw text
        {5, "2,675", "2,68", "2.68"}, // from 15 significant digits, as typed
        {5, "1e16", "1E16", "1E16"},
    };
    for (const Row& r : rows) {
        g.SetCells(r.col, 1, QString::fromUtf8(r.cell));
        {
            DefaultLocaleGuard pl(QLocale(QLocale::Polish, QLocale::Poland));
            EXPECT_EQ(g.DspStr(r.col, 1), QString::fromUtf8(r.comma)) << r.cell;
        }
        DefaultLocaleGuard en(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(g.DspStr(r.col, 1), QString::fromUtf8(r.point)) << r.cell;
    }
    EXPECT_EQ(g.DspStr(1, 0), QString("X projektu"));
    EXPECT_EQ(g.CellAlignment(0, 1) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(g.CellAlignment(3, 1) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(g.CellAlignment(3, 0) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    g.RowIndexDisplay = true;
    EXPECT_EQ(g.DisplayText(0, 2), QString("2"));
    EXPECT_EQ(TVtGridModel().Cells(2, 0), QString("t    ")); // a new grid's headers are text columns
}

TEST(VtGridModel, LeavingAnEditedCellFormatsItWhenItsColumnAsks)
{
    DefaultLocaleGuard pl(QLocale(QLocale::Polish, QLocale::Poland));
    TVtGridModel g;
    MakeControlPointTable(g);
    g.SelectCell(2, 1);
    g.SetEditText(2, 1, "12,6");
    g.SelectCell(3, 1);
    EXPECT_EQ(g.Cells(2, 1), QString("13"));
    g.SetEditText(4, 1, "2,5"); // "f3   " has no "z": stays as typed
    g.SelectCell(5, 1);
    EXPECT_EQ(g.Cells(4, 1), QString("2,5"));
    g.SetEditText(3, 1, "7,5");
    g.UpdateCol(3); // formats the cell left in edit and keeps the current row
    EXPECT_EQ(g.Cells(3, 1), QString("8"));
    EXPECT_EQ(g.Row(), 1);
}

TEST(VtGridModel, RowOperations)
{
    TVtGridModel g(3, 4);
    int inserted = 0, deleted = 0;
    g.OnInsRow = [&] { ++inserted; };
    g.OnDelRow = [&] { ++deleted; };
    for (int r = 1; r < 4; ++r)
        g.SetRows(r, {"", QString("a%1").arg(r), QString("b%1").arg(r)});
    g.SelectRow(2);

    g.SelectCell(1, 2);
    g.InsRow();
    EXPECT_EQ(g.RowCount(), 5);
    EXPECT_EQ(g.Rows(2), (QStringList{"", "", ""}));
    EXPECT_EQ(g.Cells(1, 3), QString("a2"));
    EXPECT_TRUE(g.RowSelected(3)); // the mark travels with its row
    EXPECT_FALSE(g.RowSelected(2));
    EXPECT_EQ(inserted, 1);

    g.DupeRow();
    EXPECT_EQ(g.Rows(2), g.Rows(3));
    EXPECT_EQ(g.RowCount(), 6);

    g.SelectCell(1, 5);
    g.DelRow(); // the last row: the current row moves up
    EXPECT_EQ(g.RowCount(), 5);
    EXPECT_EQ(g.Row(), 4);
    EXPECT_EQ(deleted, 1);

    TVtGridModel one(3, 2);
    one.OnDelRow = [&] { ++deleted; };
    one.SetRows(1, {"x", "y", "z"});
    one.SelectRow(1);
    one.DelRow(); // never removes the last data row
    EXPECT_EQ(one.RowCount(), 2);
    EXPECT_EQ(one.Rows(1), (QStringList{"", "", ""}));
    EXPECT_FALSE(one.RowSelected(1));
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(one.IsEmpty());

    g.ClearGrid();
    EXPECT_EQ(g.RowCount(), 2);
    EXPECT_TRUE(g.IsEmpty());
}

TEST(VtGridModel, ColumnOperationsMoveContentsAndWidths)
{
    TVtGridModel g(3, 2);
    g.SetNaglowek({"t    a", "t    b", "t    c"});
    g.SetRows(1, {"0", "1", "2"});
    g.SetColWidths(2, 99);
    g.SelectCell(1, 1);
    g.InsCol("f2   new");
    EXPECT_EQ(g.Naglowek(), (QStringList{"t    a", "f2   new", "t    b", "t    c"}));
    EXPECT_EQ(g.Rows(1), (QStringList{"0", "", "1", "2"}));
    EXPECT_EQ(g.ColWidths(3), 99);
    g.SelectCell(2, 1);
    g.DupeCol();
    EXPECT_EQ(g.Rows(1), (QStringList{"0", "", "1", "1", "2"}));
    g.SelectCell(4, 1);
    g.DelCol();
    EXPECT_EQ(g.ColCount(), 4);
    EXPECT_EQ(g.Col(), 3);
    EXPECT_EQ(g.ColIndexByTitle("B"), 2);
}

TEST(VtGridModel, FindsTitlesAndEmptyRows)
{
    TVtGridModel g;
    MakeControlPointTable(g);
    EXPECT_EQ(g.ColIndexByTitle("x RASTRA"), 2);
    EXPECT_EQ(g.ColIndexByTitle(QString::fromUtf8("UŻYTY")), -1); // only A..Z ignore case
    EXPECT_EQ(g.ColIndexByTitle(QString::fromUtf8("uŻyty")), -1);
    EXPECT_EQ(g.ColIndexByTitle(QString::fromUtf8("UżYTY")), 0);
    EXPECT_TRUE(g.SetCellByTitle(3, "nr punktu", "P7"));
    EXPECT_FALSE(g.SetCellByTitle(3, "nope", "P7"));
    EXPECT_EQ(g.Cells(1, 3), QString("P7"));

    g.SetRowCount(6);
    EXPECT_TRUE(g.GoTo1stEmptyRow(false));
    EXPECT_EQ(g.Row(), 4);
    g.SetCells(8, 5, "x");
    EXPECT_FALSE(g.GoTo1stEmptyRow(false));
    EXPECT_TRUE(g.GoTo1stEmptyRow(true));
    EXPECT_EQ(g.RowCount(), 7);
    EXPECT_EQ(g.Row(), 6);

    g.RowIndexDisplay = true; // column 0 then holds no data
    g.SetCells(8, 5, "");
    g.SetCells(0, 5, "9");
    g.SetCells(1, 3, "");
    EXPECT_TRUE(g.GoTo1stEmptyRow(false));
    EXPECT_EQ(g.Row(), 1);
}

TEST(VtGridModel, KeysAddInsertDeleteAndMarkRows)
{
    TVtGridModel g(3, 2);
    g.SelectCell(2, 1);
    g.KeyPress(13, true); // last column of the last row, rows fixed: back to column 1
    EXPECT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.Col(), 1);
    g.KeyPress(13, true);
    EXPECT_EQ(g.Col(), 2);
    g.RowCountChanging = true;
    g.KeyPress(13, true);
    EXPECT_EQ(g.RowCount(), 3);
    EXPECT_EQ(g.Row(), 2);
    EXPECT_EQ(g.Col(), 1);
    g.KeyPress(13, false); // not editing: nothing
    EXPECT_EQ(g.Col(), 1);

    g.SetCells(1, 2, "keep");
    g.KeyPress(23, false); // Ctrl+W
    EXPECT_EQ(g.RowCount(), 4);
    EXPECT_EQ(g.Cells(1, 3), QString("keep"));
    g.KeyPress(11, false); // Ctrl+K
    EXPECT_EQ(g.Cells(1, 2), QString("keep"));

    g.KeyDown(Qt::Key_F5); // marks the row and moves on
    EXPECT_TRUE(g.RowSelected(2));
    EXPECT_EQ(g.Row(), 2); // already the last row: stays
    g.RowSelectionDisplayMode = 2;
    EXPECT_EQ(g.MarkColor(0, 2), QColor(Qt::red));
    EXPECT_FALSE(g.MarkColor(1, 2).isValid());
    g.KeyDown(Qt::Key_Down);
    EXPECT_EQ(g.RowCount(), 4);
    g.RowCountChanging = false;
    g.KeyPress(23, false);
    EXPECT_EQ(g.RowCount(), 4);
}

TEST(VtGridModel, CsvRoundTripKeepsHeaderFormatsAndAwkwardCells)
{
    TempTree tree;
    TVtGridModel g(4, 4);
    g.SetNaglowek({"t    nr", "f3   X", "i0z  Y", "t   lnote"});
    g.SetRows(1, {"1", "2,5", "", "a;b"});
    g.SetRows(2, {"2", "", "7", "|"});
    g.SetRows(3, {"_", "say \"hi\", ok", "x\r\ny", ";"});
    const QString path = tree.file("grid.csv");
    ASSERT_TRUE(g.WriteCSV(path, true, true));
    EXPECT_EQ(tree.read("grid.csv").left(30), QByteArray("t    nr;f3   X;i0z  Y;t   lnot"));

    TVtGridModel back(2, 2);
    ASSERT_TRUE(back.ReadCSV(path));
    EXPECT_EQ(back.ColCount(), 4);
    EXPECT_EQ(back.RowCount(), 4);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(back.Rows(r), g.Rows(r)) << "row " << r;

    ASSERT_TRUE(g.WriteCSV(path, true, false)); // titles only
    EXPECT_TRUE(tree.read("grid.csv").startsWith("nr;X;Y;note\r\n"));
    g.RowIndexDisplay = true;
    ASSERT_TRUE(g.WriteCSV(path, false, false));
    EXPECT_TRUE(tree.read("grid.csv").startsWith("2,5;;a|b\r\n"));

    TVtGridModel single(1, 3);
    EXPECT_TRUE(single.IsEmpty());
    single.SetCells(0, 2, "x"); // one column: it holds data
    EXPECT_FALSE(single.IsEmpty());
    single.RowIndexDisplay = true;
    EXPECT_FALSE(single.WriteCSV(tree.file("none.csv"), true, true));
    EXPECT_FALSE(QFile::exists(tree.file("none.csv")));
}

TEST(VtGridModel, ReadsTabsQuotedCommasAndAppends)
{
    TempTree tree;
    TVtGridModel g(2, 2);
    ASSERT_TRUE(g.ReadCSV(tree.write("tabs.csv", "a\tb\tc\r\n1\t\t3\r\n\r\n\t5\r\n")));
    EXPECT_EQ(g.ColCount(), 3);
    EXPECT_EQ(g.RowCount(), 3); // the empty line takes no row
    EXPECT_EQ(g.Rows(1), (QStringList{"1", "", "3"}));
    EXPECT_EQ(g.Rows(2), (QStringList{"", "5", ""}));

    ASSERT_TRUE(g.ReadCSV(tree.write("quoted.csv", "\"nr\",\"x, y\"\r\n\"P1\",\"1,5\"\r\nP2,7\r\n")));
    EXPECT_EQ(g.Naglowek(), (QStringList{"nr", "x, y"}));
    EXPECT_EQ(g.Rows(1), (QStringList{"P1", "1,5"}));
    EXPECT_EQ(g.Rows(2), (QStringList{"P2", "7"}));

    // A ";" file keeps quotes and commas of its cells.
    ASSERT_TRUE(g.ReadCSV(tree.write("semi.csv", "a;b\r\n\"q\", r;s\r\n")));
    EXPECT_EQ(g.Rows(1), (QStringList{"\"q\", r", "s"}));

    // Neither replacing: the file's lines, its first one included, go after the last non-empty row.
    g.SetRowCount(5);
    g.RowIndexDisplay = true;
    ASSERT_TRUE(g.ReadCSV2(tree.write("more.csv", "h1;h2\r\nv1;v2;extra\r\n"), false, false));
    EXPECT_EQ(g.ColCount(), 3);
    EXPECT_EQ(g.Rows(0), (QStringList{"a", "b", ""}));
    EXPECT_EQ(g.Rows(2), (QStringList{"", "h1", "h2"}));
    EXPECT_EQ(g.Rows(3), (QStringList{"", "v1", "v2"}));
    EXPECT_EQ(g.RowCount(), 4);

    const QStringList before = g.Rows(2);
    EXPECT_FALSE(g.ReadCSV(tree.file("missing.csv")));
    EXPECT_EQ(g.Rows(2), before);
}
