// What the calibration page holds for a run besides the rasters: the control-point table with its
// deviations and the ids of the lines read from the drawing, the method and Hausbrandt's correction. A
// run set up elsewhere (the straightening's) sets them for itself and gives them back.
#pragma once

#include "calibration/KalProgress.h"

#include <QStringList>

class TVtGridModel;

class TCalibrationInputs {
public:
    virtual ~TCalibrationInputs() = default;

    virtual TVtGridModel& CpGrid() const = 0;
    virtual void ClearCpTable() = 0;
    // Writes a point given in drawing units on the source raster; false without a source.
    virtual bool PutCpRow(double rasterNorth, double rasterEast, double designNorth, double designEast) = 0;
    // The smallest and largest deviation of the table and the row of the largest.
    struct TDeviations {
        double dmin = 0;
        double dmax = 0;
        int dmaxrow = 1;
    };
    virtual TDeviations Deviations() const = 0;
    virtual void SetDeviations(const TDeviations& deviations) = 0;
    // The ids of the lines read from the drawing into the table.
    virtual QStringList CpElements() const = 0;
    virtual void SetCpElements(const QStringList& ids) = 0;

    virtual TCalMethod SelectedCalMethod() const = 0;
    virtual void SetSelectedCalMethod(int newMethod) = 0;
    virtual bool HausbrandtChecked() const = 0;
    virtual void SetHausbrandt(bool on) = 0;
};
