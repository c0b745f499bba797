/*
 * Turns control-point table rows into the coordinate pairs of a fit; counting and gathering share
 * one row test, so their totals agree up to MaxFitPoints.
 */
#include "calibration/CalPointSets.h"

#include "core/_Funkcje.h"

bool CpRowCounted(const TVtGridModel& table, int row)
{
    // A selected row is left out. An empty Y cell does not exclude a row, so its text still
    // reaches TextToFloat.
    return !table.RowSelected(row) && !table.Cells(cpcRasterX, row).isEmpty()
           && !table.Cells(cpcProjectX, row).isEmpty();
}

int CountCpRows(const TVtGridModel& table)
{
    int n = 0;
    for (int row = 1; row < table.RowCount(); ++row)
        n += CpRowCounted(table, row) ? 1 : 0;
    return n;
}

int GatherFitPoints(const TVtGridModel& table, TPointSetKind kind, double anisotropy, const TRas* source,
                    TFitPointArray& points)
{
    int n = 0;
    for (int row = 1; row < table.RowCount() && n < MaxFitPoints; ++row) {
        if (!CpRowCounted(table, row))
            continue;
        const double rasterX = TextToFloat(table.Cells(cpcRasterX, row));
        const double rasterY = TextToFloat(table.Cells(cpcRasterY, row));
        const double projectX = TextToFloat(table.Cells(cpcProjectX, row));
        const double projectY = TextToFloat(table.Cells(cpcProjectY, row));
        // n is tested before it grows, so the highest index written is MaxFitPoints; points[0]
        // stays untouched.
        TFitPoint& p = points[++n];
        switch (kind) {
        case TPointSetKind::ProjectToRaster:
            p.RasterX = projectX;
            p.RasterY = projectY;
            // Unstretched: with anisotropy 2, raster X 100 gives 100 here but 200 under
            // RasterToProject.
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
            // Only this kind dereferences source; the others accept null.
            PixelToWorld(*source, rasterX * anisotropy, rasterY, p.RasterX, p.RasterY);
            p.MapX = projectX;
            p.MapY = projectY;
            break;
        }
    }
    return n;
}
