/*
 * Shows a TVtGridModel in a table view and keeps the two in step. The model holds the current cell
 * and the column widths; its signals make the view follow, while clicks and cursor moves go back
 * to the model through currentChanged. Some keys are passed on to the model, and the delegate
 * paints the cells and handles Enter in an editor. CSV files are picked in a dialog here and read
 * or written by the model.
 */
#include "core/widgets/vtgrid.h"

#include "core/widgets/Win2kdlg.h"
#include "core/vtDebug.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

const QString kCsvFilter = QStringLiteral("Pliki tekstowe CSV (*.csv)|*.csv|Wszystkie pliki (*.*)|*.*");

// Paints the cells as the class library's grid does and hands Enter in the editor to the model.
class VtGridDelegate final : public QStyledItemDelegate {
public:
    VtGridDelegate(TVtGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const TVtGridModel& m = grid_->Grid();
        const int col = index.column(), row = index.row();
        // Row 0 is always fixed; column 0 is fixed only beside other columns, so with a single
        // column the cells below row 0 are painted as data.
        const bool fixed = row == 0 || (col == 0 && m.ColCount() > 1);
        painter->save();
        const QPalette& pal = option.palette;
        if (fixed)
            painter->fillRect(option.rect, pal.button());
        else if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, pal.highlight());
        else
            painter->fillRect(option.rect, pal.base());
        const QRect inner = option.rect.adjusted(2, 2, -2, -2);
        const QString text = m.DisplayText(col, row);
        // The mark is inset by 2 pixels, so the background shows around it, and an empty cell gets
        // no mark.
        if (!text.isEmpty()) {
            const QColor mark = m.MarkColor(col, row);
            if (mark.isValid())
                painter->fillRect(inner, mark);
            painter->setPen(fixed ? pal.buttonText().color()
                                  : (option.state & QStyle::State_Selected ? pal.highlightedText().color()
                                                                           : pal.text().color()));
            painter->drawText(inner, int(m.CellAlignment(col, row)), text);
        }
        // Restored before the hook, which therefore gets the painter as it came in and draws over
        // the finished cell.
        painter->restore();
        if (grid_->OnDrawCell)
            grid_->OnDrawCell(painter, col, row, option.rect, option.state);
    }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                auto* editor = qobject_cast<QWidget*>(object);
                // The text is committed first so that the model already holds it when it handles
                // code 13, the carriage return. Returning true keeps the base class from handling
                // the same Enter.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                grid_->Grid().KeyPress(13, true);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TVtGrid* grid_;
};

} // namespace

TVtGrid::TVtGrid(QWidget* parent) : QTableView(parent), model_(new TVtGridModel(5, 5, this))
{
    setModel(model_);
    setItemDelegate(new VtGridDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(24);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    connect(model_, &TVtGridModel::CurrentCellChanged, this, [this] { SyncCurrent(); });
    connect(model_, &TVtGridModel::ColWidthChanged, this,
            [this](int col) { setColumnWidth(col, model_->ColWidths(col)); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { ApplyWidths(); });
    // The connections cover only later changes, so the starting widths and current cell are set by
    // hand.
    ApplyWidths();
    SyncCurrent();
}

void TVtGrid::ApplyWidths()
{
    for (int c = 0; c < model_->ColCount(); ++c)
        setColumnWidth(c, model_->ColWidths(c));
}

void TVtGrid::SyncCurrent()
{
    const QModelIndex want = model_->index(model_->Row(), model_->Col());
    if (currentIndex() == want)
        return;
    // setCurrentIndex calls currentChanged before it returns; the flag keeps that call from
    // writing the cell back to the model.
    syncing_ = true;
    setCurrentIndex(want);
    syncing_ = false;
}

void TVtGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (syncing_ || !current.isValid())
        return;
    model_->SelectCell(current.column(), current.row());
    // Needed even without a signal from the model: if it kept its old cell, the view has already
    // moved and must be brought back.
    SyncCurrent(); // the model keeps the current cell out of the fixed row and column
}

void TVtGrid::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    // The model sees the key first, then the base class call at the end handles it for the view.
    case Qt::Key_Down: model_->KeyDown(Qt::Key_Down); break;
    case Qt::Key_F5:
        model_->KeyDown(Qt::Key_F5);
        viewport()->update();
        return;
    case Qt::Key_W:
        if (ctrl) {
            // Ctrl with a letter gives the control code of its place in the alphabet: W is 23, K
            // is 11. Without Ctrl the key goes on to the base class, where it can start an edit.
            model_->KeyPress(23, false);
            return;
        }
        break;
    case Qt::Key_K:
        if (ctrl) {
            model_->KeyPress(11, false);
            return;
        }
        break;
    default: break;
    }
    QTableView::keyPressEvent(event);
}

void TVtGrid::ImportDlg2(bool replaceHeader, bool replaceExistData)
{
    TOpenDialogEx dialog;
    dialog.ShowPlacesBar = true;
    dialog.Filter = kCsvFilter;
    // Cancelling skips both the read and the log entry; a file that cannot be read is only logged,
    // with no message shown here.
    if (dialog.Execute() && !model_->ReadCSV2(dialog.FileName, replaceHeader, replaceExistData))
        DebugLog(QStringLiteral("CSV import: cannot read %1").arg(dialog.FileName));
}

void TVtGrid::ExportDlg(bool addHeader, bool addFmtInfo)
{
    TSaveDialogEx dialog;
    dialog.ShowPlacesBar = true;
    dialog.Filter = kCsvFilter;
    dialog.FilterIndex = 1;
    dialog.DefaultExt = QStringLiteral("csv");
    // The model writes only after a confirmed dialog, so the log entry means a failed write and
    // not a cancelled one.
    if (dialog.Execute() && !model_->WriteCSV(dialog.FileName, addHeader, addFmtInfo))
        DebugLog(QStringLiteral("CSV export: cannot write %1").arg(dialog.FileName));
}
