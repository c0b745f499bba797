/*
 * Keeps a table of text cells in rows_, with the header as row 0, and presents it to Qt views as a
 * table model. Edits enter through setData or SetEditText, which remembers the cell; the next
 * SelectCell may replace that text with its display form. Display goes from data to DisplayText to
 * DspStr, which reads the column's format from row 0. Row and column operations work on row_ and
 * col_, keep at least two rows and one column, and report through StructureChanged or
 * CellsChanged. Both stay silent while resetDepth_ is above zero, so that ReadCSV2 can wrap its
 * many steps in one model reset.
 */
#include "core/VtGridModel.h"

#include "core/FileBounds.h"
#include "core/_Funkcje.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TextCodec.h"

#include <QFile>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

constexpr QLatin1StringView kNumberTypes("fxyzXYZ");

// Characters a CSV cell cannot hold as they are: "|" stands for ";", line breaks and tabs would
// break the line.
constexpr TextEscape kCsvEscapes[] = {
    {QLatin1StringView("%%%124"), QLatin1Char('|')},
    {QLatin1StringView("%%%013"), QLatin1Char('\r')},
    {QLatin1StringView("%%%010"), QLatin1Char('\n')},
    {QLatin1StringView("%%%009"), QLatin1Char('\t')},
};

// A "|" in the cell has to be escaped before ";" becomes "|", otherwise the two could not be told
// apart when read back. So "a;b|c" is written as "a|b%%%124c".
QString CsvCellText(const QString& cell)
{
    return EscapeText(cell, kCsvEscapes).replace(QLatin1Char(';'), QLatin1Char('|'));
}

// Undoes CsvCellText in the opposite order: each bare "|" turns into ";" first, and only then are
// the escapes resolved. The other way round, a restored "|" would end up as ";".
QString CellFromCsv(QString piece)
{
    return UnescapeText(piece.replace(QLatin1Char('|'), QLatin1Char(';')), kCsvEscapes);
}

// A line of a comma-separated file: commas outside double quotes separate, the quotes are dropped.
QStringList SplitQuotedCommas(const QString& line)
{
    QStringList pieces(1);
    bool inQuotes = false;
    for (QChar c : line) {
        if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        else if (c == QLatin1Char(',') && !inQuotes)
            pieces.append(QString());
        else
            pieces.last() += c;
    }
    return pieces;
}

} // namespace

// Sizes below the minimum are raised to two rows and one column. The header cells start out empty,
// so each becomes "t" and four blanks: a text column, right-aligned because the fifth character is
// neither "l" nor "c", with an empty title.
TVtGridModel::TVtGridModel(int colCount, int rowCount, QObject* parent)
    : QAbstractTableModel(parent), colCount_(std::max(colCount, 1))
{
    rows_.assign(size_t(std::max(rowCount, 2)), RowCells(size_t(colCount_)));
    widths_.assign(size_t(colCount_), DefaultColWidth);
    col_ = FirstEditableCol();
    for (Cell& c : rows_[0])
        if (c.text.size() < 6)
            c.text = QStringLiteral("t    ") + c.text;
}

// ---------------------------------------------------------------- cells

bool TVtGridModel::Valid(int col, int row) const
{
    return col >= 0 && col < colCount_ && row >= 0 && row < RowCount();
}

// Announces a change of shape as a full model reset, followed by the current cell, whose position
// may have been clamped or may now hold other content. Does nothing inside ReadCSV2, which sends
// both notices itself at the end.
void TVtGridModel::StructureChanged()
{
    if (resetDepth_ == 0) {
        beginResetModel();
        endResetModel();
        emit CurrentCellChanged(col_, row_);
    }
}

// Reports whole rows as changed, both ends included; an empty range sends nothing. Qt's index()
// takes the row first, while this class's own methods take the column first.
void TVtGridModel::CellsChanged(int firstRow, int lastRow)
{
    if (resetDepth_ == 0 && firstRow <= lastRow)
        emit dataChanged(index(firstRow, 0), index(lastRow, colCount_ - 1));
}

// Added rows are empty and without a mark, and rows cut off at the end lose their content. row_ is
// pulled back before the notice, so listeners see a valid current row.
void TVtGridModel::SetRowCount(int count)
{
    count = std::max(count, 2);
    if (count == RowCount())
        return;
    rows_.resize(size_t(count), RowCells(size_t(colCount_)));
    row_ = std::min(row_, count - 1);
    StructureChanged();
}

// Cells and widths_ must change length together, since both are indexed by the same column number.
// Row 0 is resized too, but its new cells stay empty and get no default format field, unlike in
// the constructor.
void TVtGridModel::SetColCount(int count)
{
    count = std::max(count, 1);
    if (count == colCount_)
        return;
    colCount_ = count;
    for (RowCells& r : rows_)
        r.resize(size_t(count));
    widths_.resize(size_t(count), DefaultColWidth);
    col_ = std::min(col_, count - 1);
    StructureChanged();
}

QString TVtGridModel::Cells(int col, int row) const
{
    return Valid(col, row) ? rows_[size_t(row)][size_t(col)].text : QString();
}

// A position outside the grid is ignored, which lets loaders pass on coordinates from a file
// without checking them. The cell's object slot is left as it is.
void TVtGridModel::SetCells(int col, int row, const QString& text)
{
    if (!Valid(col, row))
        return;
    rows_[size_t(row)][size_t(col)].text = text;
    if (resetDepth_ == 0)
        emit dataChanged(index(row, col), index(row, col));
}

const void* TVtGridModel::Objects(int col, int row) const
{
    return Valid(col, row) ? rows_[size_t(row)][size_t(col)].object : nullptr;
}

void TVtGridModel::SetObjects(int col, int row, const void* object)
{
    if (!Valid(col, row))
        return;
    rows_[size_t(row)][size_t(col)].object = object;
    if (resetDepth_ == 0)
        emit dataChanged(index(row, col), index(row, col));
}

QStringList TVtGridModel::Rows(int row) const
{
    QStringList out;
    if (row >= 0 && row < RowCount())
        for (const Cell& c : rows_[size_t(row)])
            out << c.text;
    return out;
}

// Missing texts become empty and surplus ones are dropped, so the row keeps its width. Object
// slots, and with them the selection mark, stay.
void TVtGridModel::SetRows(int row, const QStringList& cells)
{
    if (row < 0 || row >= RowCount())
        return;
    for (int c = 0; c < colCount_; ++c)
        rows_[size_t(row)][size_t(c)].text = c < cells.size() ? cells[c] : QString();
    CellsChanged(row, row);
}

int TVtGridModel::ColWidths(int col) const
{
    return col >= 0 && col < colCount_ ? widths_[size_t(col)] : 0;
}

// An unchanged width emits nothing, so a listener that writes the width back does not start an
// endless loop.
void TVtGridModel::SetColWidths(int col, int width)
{
    if (col < 0 || col >= colCount_ || widths_[size_t(col)] == width)
        return;
    widths_[size_t(col)] = width;
    emit ColWidthChanged(col);
}

// ---------------------------------------------------------------- current cell

void TVtGridModel::SetCurrent(int col, int row)
{
    // The limits keep the current cell out of the header row and, with two or more columns, out of
    // column 0. The lower limit cannot exceed the upper one because the grid has at least two rows
    // and one column.
    col = std::clamp(col, FirstEditableCol(), colCount_ - 1);
    row = std::clamp(row, 1, RowCount() - 1);
    if (col == col_ && row == row_)
        return;
    col_ = col;
    row_ = row;
    emit CurrentCellChanged(col_, row_);
}

bool TVtGridModel::SelectCell(int col, int row)
{
    // Before the first edit editCol_ and editRow_ are -1, so Valid fails and nothing is rewritten.
    // The remembered cell is not forgotten afterwards; later calls format it again.
    if (Valid(editCol_, editRow_) && !Cells(editCol_, editRow_).isEmpty() &&
        HeaderFormat(editCol_).mid(2, 1) == QLatin1String("z"))
        SetCells(editCol_, editRow_, DspStr(editCol_, editRow_));
    // The requested position may be clamped, so the answer compares the real position before and
    // after rather than the arguments.
    const int oldCol = col_, oldRow = row_;
    SetCurrent(col, row);
    return oldCol != col_ || oldRow != row_;
}

void TVtGridModel::SetEditText(int col, int row, const QString& value)
{
    SetCells(col, row, value);
    editCol_ = col;
    editRow_ = row;
}

// ---------------------------------------------------------------- display

QString TVtGridModel::HeaderFormat(int col) const
{
    // For a header cell "f2z rPrice" this gives "f2z r", and the title starts at the sixth
    // character. A shorter header gives a shorter field, so callers must check its size before
    // indexing.
    return Cells(col, 0).left(5);
}

QString TVtGridModel::DspStr(int col, int row) const
{
    const QString text = Cells(col, row);
    if (row == 0)
        return text.mid(5);
    if (text.isEmpty())
        return {};
    const QString format = HeaderFormat(col);
    const QChar type = format.isEmpty() ? QChar() : format[0];
    if (type == QLatin1Char('i')) {
        // With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
        const double v = std::nearbyint(TextToFloat(text)); // halves to even
        // The bound lies just under the largest 64-bit integer, about 9.22e18, so the cast below
        // cannot overflow. Infinite, undefined and larger values are shown as typed.
        if (!std::isfinite(v) || std::fabs(v) >= 9.2e18)
            return text;
        return QString::number(qint64(v));
    }
    if (!type.isNull() && kNumberTypes.contains(type)) {
        // A decimals character that is no digit cannot be formatted: the text is shown as it is.
        if (format.size() < 2 || format[1] < QLatin1Char('0') || format[1] > QLatin1Char('9'))
            return text;
        // The decimal point follows the default locale, with "." as a fallback when the locale
        // supplies none.
        const QString point = QLocale().decimalPoint();
        return FloatToDisplayFixed(TextToFloat(text), format[1].digitValue(),
                                 point.isEmpty() ? QLatin1Char('.') : point[0]);
    }
    return text;
}

QString TVtGridModel::DisplayText(int col, int row) const
{
    if (RowIndexDisplay && col == 0 && row > 0)
        return QString::number(row);
    return DspStr(col, row);
}

Qt::Alignment TVtGridModel::CellAlignment(int col, int row) const
{
    if (row == 0)
        return Qt::AlignHCenter | Qt::AlignTop;
    const QString format = HeaderFormat(col);
    // A header too short to hold an alignment character counts as left-aligned, whereas a full
    // field with a blank in that place is right-aligned.
    if (format.size() < 5 || format[4] == QLatin1Char('l'))
        return Qt::AlignLeft | Qt::AlignTop;
    if (format[4] == QLatin1Char('c'))
        return Qt::AlignHCenter | Qt::AlignTop;
    return Qt::AlignRight | Qt::AlignTop;
}

QColor TVtGridModel::MarkColor(int col, int row) const
{
    if (col != 0 || row <= 0 || RowSelectionDisplayMode == 0 || !RowSelected(row))
        return {};
    switch (RowSelectionDisplayMode) {
    case 1: return QColor(0xA0, 0xA0, 0xA0);
    case 2: return QColor(0xFF, 0x00, 0x00);
    case 3: return QColor(0x00, 0x80, 0x00);
    default: return {};
    }
}

// ---------------------------------------------------------------- rows and columns

bool TVtGridModel::RowIsEmpty(int row) const
{
    // The row number shown in column 0 is not data, so that column is skipped when RowIndexDisplay
    // is on. Without it, column 0 counts here, though IsEmpty leaves it out in grids of several
    // columns.
    for (int c = RowIndexDisplay ? 1 : 0; c < colCount_; ++c)
        if (!Cells(c, row).isEmpty())
            return false;
    return true;
}

void TVtGridModel::AddEmptyRow()
{
    SetRowCount(RowCount() + 1);
}

void TVtGridModel::ClearRow()
{
    // Assigning a fresh Cell drops the object along with the text, so clearing a row also removes
    // its selection mark.
    for (Cell& c : rows_[size_t(row_)])
        c = Cell();
    CellsChanged(row_, row_);
}

// Keeps the header and a single empty data row. Column count and widths stay as they are.
void TVtGridModel::ClearGrid()
{
    for (size_t r = 1; r < rows_.size(); ++r)
        rows_[r].assign(size_t(colCount_), Cell());
    rows_.resize(2);
    row_ = std::min(row_, 1);
    StructureChanged();
}

// The new row takes the current position: row_ is unchanged and now names the blank row, while the
// former current row moves to row_ + 1. The callback runs last, when the grid is already
// consistent.
void TVtGridModel::InsRow()
{
    rows_.insert(rows_.begin() + row_, RowCells(size_t(colCount_)));
    StructureChanged();
    if (OnInsRow)
        OnInsRow();
}

// Relies on InsRow having moved the source row to row_ + 1. Whole cells are copied, selection mark
// included, and OnInsRow has already run by the time the copy is made.
void TVtGridModel::DupeRow()
{
    InsRow();
    rows_[size_t(row_)] = rows_[size_t(row_ + 1)];
    CellsChanged(row_, row_);
}

void TVtGridModel::DelRow()
{
    ClearRow();
    // With one data row left, clearing it is all that happens: the row stays and OnDelRow is not
    // called.
    if (RowCount() < 3)
        return;
    rows_.erase(rows_.begin() + row_);
    if (row_ >= RowCount())
        row_ = RowCount() - 1;
    StructureChanged();
    if (OnDelRow)
        OnDelRow();
}

// Inserts to the left of the current column, which moves one place right; col_ then names the new
// column. The header must bring its own format field, as none is added here.
void TVtGridModel::InsCol(const QString& header)
{
    const int at = col_;
    for (RowCells& r : rows_)
        r.insert(r.begin() + at, Cell());
    widths_.insert(widths_.begin() + at, DefaultColWidth);
    ++colCount_;
    rows_[0][size_t(at)].text = header;
    StructureChanged();
}

// The copy loop includes row 0, so the duplicate keeps format and title, but its width is the
// default one.
void TVtGridModel::DupeCol()
{
    InsCol(Cells(col_, 0));
    for (RowCells& r : rows_)
        r[size_t(col_)] = r[size_t(col_ + 1)];
    CellsChanged(0, RowCount() - 1);
}

void TVtGridModel::DelCol()
{
    // Clearing matters for a grid of one column, which is emptied, header included, instead of
    // being removed.
    for (RowCells& r : rows_)
        r[size_t(col_)] = Cell();
    if (colCount_ >= 2) {
        for (RowCells& r : rows_)
            r.erase(r.begin() + col_);
        widths_.erase(widths_.begin() + col_);
        --colCount_;
        if (col_ >= colCount_)
            col_ = colCount_ - 1;
        StructureChanged();
    } else {
        CellsChanged(0, RowCount() - 1);
    }
}

bool TVtGridModel::GoTo1stEmptyRow(bool allowExpand)
{
    int n = 0;
    // Searches upward for the last row with content, so gaps above it are not used. With five rows
    // and text in rows 1 and 3, n is 3 and row 4 becomes current although row 2 is empty. If all
    // data rows are empty, n stays 0 and row 1 is chosen.
    for (int r = RowCount() - 1; r >= 1; --r)
        if (!RowIsEmpty(r)) {
            n = r;
            break;
        }
    if (n == RowCount() - 1) {
        if (!allowExpand)
            return false;
        AddEmptyRow();
        SetCurrent(col_, RowCount() - 1);
        ClearRow();
        return true;
    }
    SetCurrent(col_, n + 1);
    return true;
}

void TVtGridModel::UpdateCol(int)
{
    const int row = row_;
    for (int r = 1; r < RowCount(); ++r)
        SelectCell(col_, r);
    SelectCell(col_, row);
}

bool TVtGridModel::IsEmpty() const
{
    for (int r = 1; r < RowCount(); ++r)
        for (int c = FirstEditableCol(); c < colCount_; ++c)
            if (!Cells(c, r).isEmpty())
                return false;
    return true;
}

// ---------------------------------------------------------------- selection marks

bool TVtGridModel::RowSelected(int row) const
{
    // A row is selected when the object slot of its first cell is not null. Any object a caller
    // stores in column 0 therefore counts as a mark, and clearing it deselects the row.
    return Objects(0, RowArg(row)) != nullptr;
}

void TVtGridModel::SelectRow(int row)
{
    // The model's own address serves as a non-null marker; nothing in this class dereferences it.
    SetObjects(0, RowArg(row), this);
}

void TVtGridModel::DeselectRow(int row)
{
    SetObjects(0, RowArg(row), nullptr);
}

void TVtGridModel::InvertRowSelection(int row)
{
    RowSelected(row) ? DeselectRow(row) : SelectRow(row);
}

void TVtGridModel::SelectAllRows()
{
    for (int r = 1; r < RowCount(); ++r)
        SelectRow(r);
}

void TVtGridModel::DeselectAllRows()
{
    for (int r = 1; r < RowCount(); ++r)
        DeselectRow(r);
}

void TVtGridModel::InvertRowsSelection()
{
    for (int r = 1; r < RowCount(); ++r)
        InvertRowSelection(r);
}

int TVtGridModel::SelectedRowCount() const
{
    int n = 0;
    for (int r = 1; r < RowCount(); ++r)
        n += RowSelected(r) ? 1 : 0;
    return n;
}

// ---------------------------------------------------------------- titles

int TVtGridModel::ColIndexByTitle(const QString& title) const
{
    // Only the letters A to Z compare without case.
    auto fold = [](QString s) {
        for (QChar& c : s)
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - 32);
        return s;
    };
    const QString wanted = fold(title);
    // The first match wins. An empty title finds the first column without a title, since a header
    // holding just its format field compares as empty.
    for (int c = 0; c < colCount_; ++c)
        if (fold(Cells(c, 0).mid(5)) == wanted)
            return c;
    return -1;
}

bool TVtGridModel::SetCellByTitle(int row, const QString& title, const QString& value)
{
    const int col = ColIndexByTitle(title);
    if (col < 0)
        return false;
    // The answer says whether the title was found; a row past the end is still ignored by
    // SetCells. A negative row means the current one.
    SetCells(col, RowArg(row), value);
    return true;
}

// ---------------------------------------------------------------- keys

void TVtGridModel::KeyDown(int key)
{
    if (key == Qt::Key_Down && RowCountChanging && row_ == RowCount() - 1) {
        // Only the row is added; the current cell does not move here, as the view handles the
        // arrow key afterwards.
        AddEmptyRow();
    } else if (key == Qt::Key_F5) {
        InvertRowSelection(-1);
        if (row_ < RowCount() - 1)
            SelectCell(col_, row_ + 1);
    }
}

void TVtGridModel::KeyPress(int charCode, bool editing)
{
    switch (charCode) {
    case 13:
        if (!editing)
            return;
        // Enter walks through the cells like text: right along the row, then to column 1 of the
        // next row. In a grid of 3 columns and 5 rows, Enter at column 2 of row 4 adds row 5 when
        // RowCountChanging is set, and otherwise returns to column 1 of row 4.
        if (col_ == colCount_ - 1) {
            if (row_ == RowCount() - 1) {
                if (RowCountChanging) {
                    AddEmptyRow();
                    SelectCell(1, RowCount() - 1);
                    ClearRow();
                } else {
                    SelectCell(1, row_);
                }
            } else {
                SelectCell(1, row_ + 1);
            }
        } else {
            SelectCell(col_ + 1, row_);
        }
        return;
    case 23:
        if (RowCountChanging)
            InsRow();
        return;
    case 11:
        if (RowCountChanging)
            DelRow();
        return;
    default: return;
    }
}

// ---------------------------------------------------------------- CSV

bool TVtGridModel::ReadCSV2(const QString& path, bool replaceHeader, bool replaceExistData)
{
    QString text;
    if (!ReadBoundedText(path, bounds::kRowFile, text))
        return false;
    const QStringList lines = os::SplitLines(text);
    const QString first = lines.value(0);
    // The separator: a tab when the first line holds one, else ";"; a first line with double quotes
    // and neither marks a comma-separated file whose quoted fields may hold commas.
    QChar sep = QLatin1Char(';');
    if (first.contains(QLatin1Char('\t')))
        sep = QLatin1Char('\t');
    else if (!first.contains(QLatin1Char(';')) && first.contains(QLatin1Char('"')))
        sep = QLatin1Char(',');
    auto split = [sep](const QString& line) {
        return sep == QLatin1Char(',') ? SplitQuotedCommas(line) : line.split(sep);
    };

    // From here to endResetModel the nested SetRowCount and SetColCount calls must not open resets
    // of their own, hence the raised depth. The file has been read by now, so a failed read leaves
    // the grid untouched.
    beginResetModel();
    ++resetDepth_;
    const int offset = RowIndexDisplay ? 1 : 0;
    // The first line fixes the column count for the whole file: longer lines lose their surplus
    // pieces, shorter ones are filled with empty cells. With RowIndexDisplay one more column is
    // added for the row numbers.
    SetColCount(int(split(first).size()) + offset);
    int target = replaceHeader ? 0 : 1;
    // When appending, the file's first line also goes to the row after the last filled one,
    // whatever replaceHeader says.
    if (!replaceExistData) {
        GoTo1stEmptyRow(true);
        target = row_;
    }
    for (const QString& line : lines) {
        // Growing by 40 rows at a time avoids a resize for each line; the surplus is cut off after
        // the loop. It must come before the reference to the row is taken, because a resize may
        // move the rows in memory.
        if (target >= RowCount())
            SetRowCount(RowCount() + 40);
        // Empty lines use up no row, so target does not advance.
        if (line.isEmpty())
            continue;
        const QStringList pieces = split(line);
        RowCells& cells = rows_[size_t(target)];
        for (int c = 0; c < colCount_; ++c) {
            const int p = c - offset;
            cells[size_t(c)].text = p >= 0 && p < pieces.size() ? CellFromCsv(pieces[p]) : QString();
        }
        ++target;
    }
    SetRowCount(target);
    --resetDepth_;
    endResetModel();
    emit CurrentCellChanged(col_, row_);
    return true;
}

bool TVtGridModel::WriteCSV(const QString& path, bool addHeader, bool addFmtInfo) const
{
    if (RowIndexDisplay && colCount_ == 1)
        return false;
    const int firstCol = RowIndexDisplay ? 1 : 0;
    QStringList lines;
    auto lineOf = [&](int row, bool header) {
        QStringList cells;
        for (int c = firstCol; c < colCount_; ++c) {
            QString cell = Cells(c, row);
            // Without format information just the title is written. A header cell shorter than
            // five characters holds no complete format field and is written whole.
            if (header && !addFmtInfo && cell.size() > 4)
                cell = cell.mid(5);
            cells << CsvCellText(cell);
        }
        return cells.join(QLatin1Char(';'));
    };
    if (addHeader)
        lines << lineOf(0, true);
    for (int r = 1; r < RowCount(); ++r)
        lines << lineOf(r, false);
    return os::SaveFileAtomically(path, os::EncodeLines(lines, os::LineEnd::CRLF));
}

// ---------------------------------------------------------------- QAbstractTableModel

int TVtGridModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so any valid parent yields 0, as Qt expects of flat models.
    return parent.isValid() ? 0 : RowCount();
}

int TVtGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : colCount_;
}

QVariant TVtGridModel::data(const QModelIndex& index, int role) const
{
    const int col = index.column(), row = index.row();
    if (!Valid(col, row))
        return {};
    switch (role) {
    case Qt::DisplayRole: return DisplayText(col, row);
    // The editor gets the stored text rather than the formatted one, so decimals hidden by the
    // display are not lost when editing starts.
    case Qt::EditRole: return Cells(col, row);
    case Qt::TextAlignmentRole: return QVariant::fromValue(CellAlignment(col, row));
    default: return {};
    }
}

bool TVtGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !Valid(index.column(), index.row()))
        return false;
    // Going through SetEditText rather than SetCells records the cell as last edited, which
    // SelectCell needs to format it later.
    SetEditText(index.column(), index.row(), value.toString());
    return true;
}

Qt::ItemFlags TVtGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.row() > 0 && index.column() >= FirstEditableCol())
        f |= Qt::ItemIsEditable;
    return f;
}
