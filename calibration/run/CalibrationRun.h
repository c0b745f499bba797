// The calibration driver: takes the counted rows of the control-point table, chooses the method,
// fits the transformation, writes the deviations back and, by mode, shows the parameters, writes the
// report, moves the source raster or hands the fit over to the making of a new raster.
#pragma once

#include "calibration/CalMode.h"
#include "platform/ui/DialogService.h"

#include <QString>

#include <cstdint>

enum class TCalRunStatus {
    Done,     // the mode's work is done
    Declined, // a person (or the batch policy's safe answer) declined; nothing changed
    Refused,  // the run could not go on (no source or image, no points, too few or too many, failed fit)
};

struct TCalRunResult {
    TCalRunStatus Status = TCalRunStatus::Done;
    // Why it was declined or refused; a batch command reports it as its failure.
    QString Message;
    // The run itself has not shown the message: an interactive caller shows it once, in this box
    // (ShowCalRunResult); otherwise the messages on the way told why.
    bool Unshown = false;
    ui::MsgDlgType Type = ui::MsgDlgType::Warning;
    ui::MsgDlgButtons Buttons = ui::mbOK;
    bool Succeeded() const { return Status == TCalRunStatus::Done; }
};

// Shows an unshown message in its box; nothing otherwise.
void ShowCalRunResult(const TCalRunResult& result);


// Runs on the installed calibration host and the program's calibration state. Rotation (radians,
// counter-clockwise) is the new raster's rotation in batch mode and is ignored otherwise.
TCalRunResult CalibrateRaster(int32_t Mode, double Rotation);
