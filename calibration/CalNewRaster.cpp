#include "calibration/CalNewRaster.h"

bool FitNewToSource(int method, double anisotropy, const TFitPointArray& points, int count, TResampleParams& params)
{
    TResampleParams fit = params;
    fit.FitPoints = points;
    fit.FitPointCount = count;
    double a, b, angle, scale, mx, my, mt;
    int ok = 0;
    FitHelmert(count, fit.FitPoints, fit.SrcCentroidX, fit.SrcCentroidY, fit.DstCentroidX, fit.DstCentroidY, a, b,
               angle, scale, mx, my, mt, ok);
    if (ok != 1)
        return false;
    angle = -angle;
    if (angle <= -180)
        angle += 360;
    fit.HelmertAngle = angle;
    fit.CalMethod = method;
    if (method == 2 || method == 3 || method == 7 || method == 8) {
        ok = 0;
        FitPolynomial(method, count, fit.FitPoints, fit.SrcCentroidX, fit.SrcCentroidY, fit.DstCentroidX,
                      fit.DstCentroidY, fit.CoefX, fit.CoefY, mx, my, mt, ok);
        if (ok != 1)
            return false;
    } else {
        fit.CoefX.fill(0);
        fit.CoefY.fill(0);
        fit.CoefX[1] = b;
        fit.CoefX[2] = -a;
        fit.CoefY[1] = a;
        fit.CoefY[2] = b;
        if (method == 1) {
            if (!(anisotropy != 0))
                return false;
            fit.DstCentroidX /= anisotropy;
            fit.CoefX[1] /= anisotropy;
            fit.CoefX[2] /= anisotropy;
            for (int k = 1; k <= count; ++k)
                fit.FitPoints[static_cast<size_t>(k)].ResidualX /= anisotropy;
        }
    }
    params = fit;
    return true;
}
