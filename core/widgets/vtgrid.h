// The editable table control: a thin view over the grid model (VtGridModel.h). Row 0 and column 0 are
// drawn as fixed cells; keys go to the model first (Enter, Down, F5, Ctrl+W, Ctrl+K), then to the view.
#pragma once

#include "core/VtGridModel.h"

#include <QStyleOptionViewItem>
#include <QTableView>
#include <functional>

class TVtGrid : public QTableView {
    Q_OBJECT
public:
    explicit TVtGrid(QWidget* parent = nullptr);

    TVtGridModel& Grid() { return *model_; }
    const TVtGridModel& Grid() const { return *model_; }

    // Called after a cell was painted, with the cell, its rectangle and state, so the owner can paint over it.
    std::function<void(QPainter* painter, int col, int row, const QRect& rect, QStyle::State state)> OnDrawCell;

    // File dialogs with the CSV filter, then ReadCSV2 / WriteCSV.
    void ImportDlg() { ImportDlg2(true, true); }
    void ImportDlg2(bool replaceHeader, bool replaceExistData);
    void ExportDlg(bool addHeader, bool addFmtInfo);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void SyncCurrent();
    void ApplyWidths();

    TVtGridModel* model_;
    bool syncing_ = false;
};
