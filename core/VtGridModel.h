// The string grid's model: cells of text with an object slot each, the fixed row 0 (the header, whose
// cells carry a five-character format field before the column title) and column 0 as ordinary cells, the
// current cell, row selection marks, row and column operations, typed display texts and the CSV form.
// A thin view (vtgrid.h) draws it; everything here works without widgets.
//
// Header format field: 1 type ("i" integer; "f", "x", "y", "z", "X", "Y", "Z" number; else text),
// 2 decimals (one digit), 3 "z" = a changed cell is replaced by its display text when left, 4 unused,
// 5 alignment ("l" left, "c" centred, else right).
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TVtGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int DefaultColWidth = 64;

    explicit TVtGridModel(int colCount = 5, int rowCount = 5, QObject* parent = nullptr);

    // ---- cells ----
    int RowCount() const { return int(rows_.size()); }
    int ColCount() const { return colCount_; }
    // At least the fixed row and one data row, and one column; column 0 is fixed while there are two or more.
    void SetRowCount(int count);
    void SetColCount(int count);
    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    const void* Objects(int col, int row) const;
    void SetObjects(int col, int row, const void* object);
    QStringList Rows(int row) const;
    void SetRows(int row, const QStringList& cells);
    int ColWidths(int col) const;
    void SetColWidths(int col, int width);

    // The header row (row 0), one text per column.
    QStringList Naglowek() const { return Rows(0); }
    void SetNaglowek(const QStringList& header) { SetRows(0, header); }

    // ---- options and events ----
    bool RowCountChanging = false; // the keyboard may add, insert and delete rows
    bool RowIndexDisplay = false;  // column 0 shows the row number and is left out of CSV files
    int RowSelectionDisplayMode = 0; // 0 no mark, 1 shadow, 2 red, 3 green, else the cell's own colour
    std::function<void()> OnInsRow;
    std::function<void()> OnDelRow;

    // ---- current cell ----
    int Row() const { return row_; }
    int Col() const { return col_; }
    // Moves the current cell (clamped into the grid), first replacing the cell last edited by its display
    // text when its column asks for that. Answers false when nothing moved.
    bool SelectCell(int col, int row);
    // The in-place editor's change of a cell: stores it and remembers the cell.
    void SetEditText(int col, int row, const QString& value);

    // ---- display ----
    QString DspStr(int col, int row) const;
    // What a cell shows: the row number in column 0 with RowIndexDisplay, else DspStr.
    QString DisplayText(int col, int row) const;
    Qt::Alignment CellAlignment(int col, int row) const;
    // The mark colour of a selected row's first cell; invalid when nothing is painted.
    QColor MarkColor(int col, int row) const;

    // ---- row and column operations (on the current row and column) ----
    void ClearRow();
    void ClearGrid();
    void InsRow();
    void DupeRow();
    void DelRow();
    void InsCol(const QString& header);
    void DupeCol();
    void DelCol();
    bool GoTo1stEmptyRow(bool allowExpand);
    // Makes every data row current in turn, then the former one again, so that a cell left in edit is
    // formatted as its column asks. The column number is not used.
    void UpdateCol(int colnr);
    bool IsEmpty() const;

    // ---- selection marks (-1 = the current row) ----
    bool RowSelected(int row) const;
    void SelectRow(int row);
    void DeselectRow(int row);
    void InvertRowSelection(int row);
    void SelectAllRows();
    void DeselectAllRows();
    void InvertRowsSelection();
    int SelectedRowCount() const;

    // ---- columns by title ----
    int ColIndexByTitle(const QString& title) const;
    bool SetCellByTitle(int row, const QString& title, const QString& value);

    // ---- keys; each is followed by the view's own handling of the key ----
    // Down arrow and F5 (Qt::Key values).
    void KeyDown(int key);
    // Enter (13) while a cell is edited, Ctrl+W (23), Ctrl+K (11).
    void KeyPress(int charCode, bool editing);

    // ---- CSV ----
    // Answer false when the file could not be read or written; the grid or file is then unchanged.
    // A file past the bound of a file of rows is not read.
    bool ReadCSV(const QString& path) { return ReadCSV2(path, true, true); }
    bool ReadCSV2(const QString& path, bool replaceHeader, bool replaceExistData);
    bool WriteCSV(const QString& path, bool addHeader, bool addFmtInfo) const;

    // ---- QAbstractTableModel ----
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void CurrentCellChanged(int col, int row);
    void ColWidthChanged(int col);

private:
    struct Cell {
        QString text;
        const void* object = nullptr;
    };
    using RowCells = std::vector<Cell>;

    bool Valid(int col, int row) const;
    int RowArg(int row) const { return row < 0 ? row_ : row; }
    int FirstEditableCol() const { return colCount_ > 1 ? 1 : 0; }
    QString HeaderFormat(int col) const;
    bool RowIsEmpty(int row) const;
    void AddEmptyRow();
    void SetCurrent(int col, int row);
    void CellsChanged(int firstRow, int lastRow);
    void StructureChanged();

    int colCount_;
    std::vector<RowCells> rows_;
    std::vector<int> widths_;
    int row_ = 1;
    int col_ = 1;
    int editRow_ = -1;
    int editCol_ = -1;
    int resetDepth_ = 0;
};
