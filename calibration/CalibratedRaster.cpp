#include "calibration/CalibratedRaster.h"

#include "core/vtDebug.h"

TCalRunResult MakeCalibratedRaster(const TCalibratedRasterRequest& request)
{
    // The resampling is not part of this build yet: the run ends here with the fit in the state.
    DebugLog(QStringLiteral("MakeCalibratedRaster: pixel size %1, no resampling available").arg(request.PixelSize));
    return {TCalRunStatus::Refused, QStringLiteral("Resampling is not available")};
}
