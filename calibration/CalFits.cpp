/*
 * Wraps the out-parameter Helmert and polynomial routines so that a fit travels as one value: a
 * Run function fills it, the caller checks Ok, and the StoreFit and ApplyFit overloads then take
 * it by type.
 */
#include "calibration/CalFits.h"

THelmertFit RunHelmertFit(int count, TFitPointArray& points)
{
    THelmertFit f;
    int ok = 0;
    FitHelmert(count, points, f.xc, f.yc, f.Xc, f.Yc, f.a, f.b, f.Angle, f.Scale, f.mx, f.my, f.mt, ok);
    // Only 1 means success; ok starts at 0, so a routine that leaves it untouched counts as
    // failed.
    f.Ok = ok == 1;
    return f;
}

TPolynomialFit RunPolynomialFit(int kind, int count, TFitPointArray& points)
{
    TPolynomialFit f;
    // Kept with the coefficients because ApplyPolynomial needs the same kind to evaluate them.
    f.Kind = kind;
    int ok = 0;
    FitPolynomial(kind, count, points, f.xc, f.yc, f.Xc, f.Yc, f.CoefX, f.CoefY, f.mx, f.my, f.mt, ok);
    f.Ok = ok == 1;
    return f;
}

bool IsPolynomialMethod(int method)
{
    return method == cmGeneralAffine || method == cmBisquared || method == cmBilinear || method == cmBicubic;
}

namespace {

template <class Fit>
void StoreCentroids(TCalibrationState& state, const Fit& fit)
{
    state.SrcCentroidX = fit.xc;
    state.SrcCentroidY = fit.yc;
    state.DstCentroidX = fit.Xc;
    state.DstCentroidY = fit.Yc;
}

} // namespace

// Ok is not consulted here; test it first, or a failed fit replaces the stored values.
void StoreFit(TCalibrationState& state, const THelmertFit& fit)
{
    StoreCentroids(state, fit);
    state.HelmertA = fit.a;
    state.HelmertB = fit.b;
    state.HelmertAngle = fit.Angle;
}

void StoreFit(TCalibrationState& state, const TPolynomialFit& fit)
{
    StoreCentroids(state, fit);
    state.CoefX = fit.CoefX;
    state.CoefY = fit.CoefY;
}

void ApplyFit(const THelmertFit& fit, double x, double y, double& X, double& Y)
{
    ApplyHelmert(fit.xc, fit.yc, fit.Xc, fit.Yc, fit.a, fit.b, x, y, X, Y);
}

void ApplyFit(const TPolynomialFit& fit, double x, double y, double& X, double& Y)
{
    ApplyPolynomial(fit.Kind, fit.xc, fit.yc, fit.Xc, fit.Yc, fit.CoefX, fit.CoefY, x, y, X, Y);
}
