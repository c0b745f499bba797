// The control-point table to and from ".kal" and ".cav" files.
#include "mainwindow/calpage/CalibrationPage.h"

#include "mainwindow/calpage/pointfiles/CpFiles.h"

#include <QFileInfo>
#include "core/widgets/vtgrid.h"

// Row 0 is skipped, and columns 2 to 5 are taken as text in the order raster X, raster Y, design
// X, design Y. Blank rows are passed on too; SaveKalFile cuts the list at the first one.
QList<TCpFileRow> TCalibrationPage::CpRowsForFile() const
{
    QList<TCpFileRow> rows;
    const TVtGridModel& grid = CpGrid();
    for (int r = 1; r < grid.RowCount(); ++r)
        rows.append({grid.Cells(2, r), grid.Cells(3, r), grid.Cells(4, r), grid.Cells(5, r)});
    return rows;
}

void TCalibrationPage::PutCpFileRows(const QList<TCpFileRow>& rows)
{
    ClearCpTable();
    TVtGridModel& grid = CpGrid();
    // At least two rows remain, row 0 and one for data: no points give 2 rows, three points give
    // 4.
    grid.SetRowCount(std::max<int>(2, int(rows.size()) + 1));
    for (int r = 0; r < rows.size(); ++r) {
        const TCpFileRow& row = rows[r];
        const QString cells[] = {row.RasterX, row.RasterY, row.DesignX, row.DesignY};
        for (int c = 0; c < 4; ++c)
            grid.SetCells(c + 2, r + 1, cells[c]);
    }
}

bool TCalibrationPage::LoadCpFromFile(const QString& path, QString* refusal)
{
    int imageHeight = 0;
    WorldToPixelFn worldToPixel;
    // Both readers depend on this geometry: the ".kal" one needs the height to turn raster Y
    // round, the ".cav" one needs the conversion to pixels.
    if (!SourceImageGeometry(imageHeight, worldToPixel))
        return false;
    // A missing file leaves the table as it is.
    if (!QFileInfo(path).isFile())
        return false;
    QList<TCpFileRow> rows;
    bool read = true;
    // ReadKalFile has no success flag, so a refused ".kal" file shows only as an empty list, which
    // the check further down catches.
    if (IsKalFile(path))
        rows = ReadKalFile(path, imageHeight, refusal);
    else
        read = ReadCavFile(path, worldToPixel, rows, refusal);
    if (!read)
        return false;
    // A file that gave no point (garbage, another kind of file) leaves the table as it was.
    if (rows.isEmpty())
        return false;
    PutCpFileRows(rows);
    return true;
}

bool TCalibrationPage::SaveCpToFile(const QString& path)
{
    int imageHeight = 0;
    WorldToPixelFn worldToPixel;
    if (!SourceImageGeometry(imageHeight, worldToPixel))
        return false;
    QString error;
    if (!SaveKalFile(path, CpRowsForFile(), imageHeight, &error)) {
        host_.ReportCommandError(error);
        return false;
    }
    return true;
}
