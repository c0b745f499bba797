// The calibration report: rasters, method, Hausbrandt correction, parameters and the control points
// with their deviations, as a UTF-8 text file with CR LF line ends.
#pragma once

#include "calibration/CalibrationHost.h"
#include "calibration/CalibrationState.h"

#include <QStringList>

// The lines of one report.
QStringList CalibrationReportLines(const TCalibrationState& state, const TVtGridModel& table);

// Writes the report to the state's ReportPath. A report file in the temporary folder is replaced by a
// new temporary file; one elsewhere collects the reports, each after an empty line; an empty path gets
// a new temporary name. Nothing is shown: a failure is logged and answers false, leaving an earlier
// file as it was.
bool WriteCalibrationReport(TCalibrationState& state, const TVtGridModel& table);
// The same for the program's state and the installed host's table.
bool WriteCalibrationReport();
