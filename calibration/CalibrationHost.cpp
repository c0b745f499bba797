/*
 * Keeps one process-wide host pointer, null until a host is installed; installing swaps it without
 * taking ownership.
 */
#include "calibration/CalibrationHost.h"

#include <utility>

namespace {

TCalibrationHost*& InstalledHost()
{
    static TCalibrationHost* host = nullptr;
    return host;
}

} // namespace

TCalibrationHost* CalibrationHost() { return InstalledHost(); }

TCalibrationHost* SetCalibrationHost(TCalibrationHost* host) { return std::exchange(InstalledHost(), host); }
