// The fits of a calibration run as values: each fit's outputs together with whether it succeeded,
// and the transfer of a fit into the calibration state.
#pragma once

#include "calibration/CalibrationState.h"
#include "calibration/VtTransformations.h"

struct THelmertFit {
    double xc = 0, yc = 0, Xc = 0, Yc = 0;
    double a = 0, b = 0, Angle = 0, Scale = 0;
    double mx = 0, my = 0, mt = 0;
    bool Ok = false;
};

struct TPolynomialFit {
    int Kind = 0;
    double xc = 0, yc = 0, Xc = 0, Yc = 0;
    TCoefArray CoefX{}, CoefY{};
    double mx = 0, my = 0, mt = 0;
    bool Ok = false;
};

// Fits over points 1..count; the points receive the fit's residuals when it succeeds.
THelmertFit RunHelmertFit(int count, TFitPointArray& points);
TPolynomialFit RunPolynomialFit(int kind, int count, TFitPointArray& points);

// The methods fitted by a polynomial of their own code's kind: 2, 3, 7 and 8.
bool IsPolynomialMethod(int method);

// Centroids, a, b and the angle of the fit into the state.
void StoreFit(TCalibrationState& state, const THelmertFit& fit);
// Centroids and coefficients of the fit into the state.
void StoreFit(TCalibrationState& state, const TPolynomialFit& fit);

// The image of a source point.
void ApplyFit(const THelmertFit& fit, double x, double y, double& X, double& Y);
void ApplyFit(const TPolynomialFit& fit, double x, double y, double& X, double& Y);
