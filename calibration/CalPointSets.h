// The fit-point sets of a calibration run, gathered from the counted rows of the control-point table.
#pragma once

#include "calibration/CalibrationHost.h"
#include "calibration/RasterRecord.h"
#include "calibration/VtTransformations.h"

enum class TPointSetKind {
    ProjectToRaster,    // project X, Y -> raster X, Y
    RasterToProject,    // raster X times the anisotropy factor, raster Y -> project X, Y
    PlacementToProject, // the drawing position of that raster point -> project X, Y
};

// A row counts when it is used and its raster X and project X cells are not empty.
bool CpRowCounted(const TVtGridModel& table, int row);
// The number of counted rows.
int CountCpRows(const TVtGridModel& table);

// Fills points 1..n from the counted rows, in table order, and answers n. Only the coordinates are
// written: the residuals of the previous fit stay with their points. At most MaxFitPoints rows are
// taken (the run refuses larger tables first). The placement set needs the source raster.
int GatherFitPoints(const TVtGridModel& table, TPointSetKind kind, double anisotropy, const TRas* source,
                    TFitPointArray& points);
