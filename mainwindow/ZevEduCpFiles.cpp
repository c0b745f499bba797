// The control-point table to and from ".kal" and ".cav" files.
#include "mainwindow/ZevEdu.h"

#include "mainwindow/CpFiles.h"

#include <QFileInfo>
#include <QTableWidget>

namespace {

QString Cell(const QTableWidget& grid, int column, int row)
{
    const QTableWidgetItem* item = grid.item(row, column);
    return item ? item->text() : QString();
}

} // namespace

// Takes columns 2 to 5 of each table row, blank rows included. Point numbers, used marks and
// deviations are not passed on.
QList<TCpFileRow> TZevEdu::CpRowsForFile() const
{
    QList<TCpFileRow> rows;
    for (int r = 0; r < CalGrd->rowCount(); ++r)
        rows.append({Cell(*CalGrd, 2, r), Cell(*CalGrd, 3, r), Cell(*CalGrd, 4, r), Cell(*CalGrd, 5, r)});
    return rows;
}

// Replaces the whole table, used marks included, and keeps one blank row when there is nothing to
// put in.
void TZevEdu::PutCpFileRows(const QList<TCpFileRow>& rows)
{
    ClearCpTable();
    CalGrd->setRowCount(std::max<int>(1, rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const TCpFileRow& row = rows[r];
        const QString cells[] = {row.RasterX, row.RasterY, row.DesignX, row.DesignY};
        for (int c = 0; c < 4; ++c)
            CalGrd->setItem(r, c + 2, new QTableWidgetItem(cells[c]));
    }
}

// A source image is needed first: ".kal" rows are converted with its height, other files with its
// world-to-pixel function. The rows are read completely before the table is touched, so a ".cav"
// file that fails leaves the old points in place.
bool TZevEdu::LoadCpFromFile(const QString& path)
{
    int imageHeight = 0;
    WorldToPixelFn worldToPixel;
    if (!SourceImageGeometry(imageHeight, worldToPixel))
        return false;
    // A missing file leaves the table as it is.
    if (!QFileInfo(path).isFile())
        return false;
    QList<TCpFileRow> rows;
    if (IsKalFile(path)) {
        rows = ReadKalFile(path, imageHeight);
    } else if (!ReadCavFile(path, worldToPixel, rows)) {
        return false;
    }
    PutCpFileRows(rows);
    return !rows.isEmpty();
}

// Writes the ".kal" format whatever the extension of the path. Without a source image it returns
// false with no message, while a failed write is reported.
bool TZevEdu::SaveCpToFile(const QString& path)
{
    int imageHeight = 0;
    WorldToPixelFn worldToPixel;
    if (!SourceImageGeometry(imageHeight, worldToPixel))
        return false;
    QString error;
    if (!SaveKalFile(path, CpRowsForFile(), imageHeight, &error)) {
        ReportCommandError(error);
        return false;
    }
    return true;
}
