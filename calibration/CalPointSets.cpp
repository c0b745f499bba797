#include "calibration/CalPointSets.h"

#include "core/_Funkcje.h"

bool CpRowCounted(const TCpTable& table, int row)
{
    return table.RowUsed(row) && !table.Cell(cpcRasterX, row).isEmpty() && !table.Cell(cpcProjectX, row).isEmpty();
}

int CountCpRows(const TCpTable& table)
{
    int n = 0;
    for (int row = 1; row < table.RowCount(); ++row)
        n += CpRowCounted(table, row) ? 1 : 0;
    return n;
}

int GatherFitPoints(const TCpTable& table, TPointSetKind kind, double anisotropy, const TRas* source,
                    TFitPointArray& points)
{
    int n = 0;
    for (int row = 1; row < table.RowCount() && n < MaxFitPoints; ++row) {
        if (!CpRowCounted(table, row))
            continue;
        const double rasterX = TextToFloat(table.Cell(cpcRasterX, row));
        const double rasterY = TextToFloat(table.Cell(cpcRasterY, row));
        const double projectX = TextToFloat(table.Cell(cpcProjectX, row));
        const double projectY = TextToFloat(table.Cell(cpcProjectY, row));
        TFitPoint& p = points[++n];
        switch (kind) {
        case TPointSetKind::ProjectToRaster:
            p.RasterX = projectX;
            p.RasterY = projectY;
            p.MapX = rasterX;
            p.MapY = rasterY;
            break;
        case TPointSetKind::RasterToProject:
            p.RasterX = rasterX * anisotropy;
            p.RasterY = rasterY;
            p.MapX = projectX;
            p.MapY = projectY;
            break;
        case TPointSetKind::PlacementToProject:
            PixelToWorld(*source, rasterX * anisotropy, rasterY, p.RasterX, p.RasterY);
            p.MapX = projectX;
            p.MapY = projectY;
            break;
        }
    }
    return n;
}
