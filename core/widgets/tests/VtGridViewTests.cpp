/*
 * Sends real key events to a shown grid and checks that the view's current index and the model's
 * Col and Row move together. Row 0 and column 0 are fixed, so the cells that can be edited start
 * at 1. Rows are added and removed by keys with RowCountChanging set, which both tests do first.
 */
#include "core/widgets/vtgrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct ShownGrid {
    TVtGrid view;
    ShownGrid(int cols, int rows)
    {
        view.Grid().SetColCount(cols);
        view.Grid().SetRowCount(rows);
        view.resize(400, 300);
        view.show();
        // The tests find the cell editor through the application's focus widget, so the window has
        // to be shown and focused first.
        view.setFocus();
        (void)QTest::qWaitForWindowExposed(&view);
    }
    TVtGridModel& g() { return view.Grid(); }
};

} // namespace

TEST(VtGridView, EnterInTheEditorCommitsAndMovesOn)
{
    ShownGrid s(3, 2);
    s.g().RowCountChanging = true;
    s.g().SelectCell(1, 1);
    // The argument order differs: SelectCell and Cells take column then row, index takes row then
    // column.
    EXPECT_EQ(s.view.currentIndex(), s.g().index(1, 1));

    s.view.edit(s.view.currentIndex());
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText("first");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(s.g().Cells(1, 1), QString("first"));
    EXPECT_EQ(s.g().Col(), 2);
    EXPECT_EQ(s.view.currentIndex(), s.g().index(1, 2));

    s.view.edit(s.view.currentIndex());
    editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return); // last column of the last row: a new row
    EXPECT_EQ(s.g().RowCount(), 3);
    EXPECT_EQ(s.view.currentIndex(), s.g().index(2, 1));
}

TEST(VtGridView, KeysMarkInsertAndDeleteRows)
{
    ShownGrid s(3, 4);
    s.g().RowCountChanging = true;
    s.g().SetCells(1, 1, "a");
    s.g().SetCells(1, 2, "b");
    s.g().SelectCell(1, 1);

    QTest::keyClick(&s.view, Qt::Key_F5);
    EXPECT_TRUE(s.g().RowSelected(1));
    EXPECT_EQ(s.view.currentIndex().row(), 2);

    // Ctrl+W inserts a row at the current row 2 and pushes "b" down to row 3; Ctrl+K removes it
    // and "b" returns.
    QTest::keyClick(&s.view, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(s.g().RowCount(), 5);
    EXPECT_EQ(s.g().Cells(1, 3), QString("b"));
    QTest::keyClick(&s.view, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(s.g().RowCount(), 4);
    EXPECT_EQ(s.g().Cells(1, 2), QString("b"));

    s.g().SelectCell(1, 3);
    QTest::keyClick(&s.view, Qt::Key_Down); // past the last row: a new one
    EXPECT_EQ(s.g().RowCount(), 5);
    EXPECT_EQ(s.g().Row(), 4);

    // The fixed row and column cannot become current.
    s.view.setCurrentIndex(s.g().index(0, 0));
    EXPECT_EQ(s.g().Row(), 1);
    EXPECT_EQ(s.g().Col(), 1);
}
