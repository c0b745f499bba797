// The texts of a calibration run: the parameter lines of each method, the deviations written into the
// control-point table, and the parameters of the two simple moves.
#pragma once

#include "calibration/VtTransformations.h"

#include <QString>

#include <array>

// What the parameter text needs of the last fit that ran.
struct TParameterFit {
    double a = 0, b = 0, Scale = 0;
    double mx = 0, my = 0, mt = 0;
};

// The parameter lines of the method (CR LF after each method line); the RMS line "mx=..., my=...,
// mt=..." follows without a line end when the method has more points than its minimum. ratioX and
// ratioY are those of the orthogonal affine method; angle is the angle "E" in degrees; centroidX and
// centroidY hold the folded constants of a polynomial.
QString ParameterText(int method, int count, const TParameterFit& fit, double angle, double ratioX, double ratioY,
                      double centroidX, double centroidY, const TCoefArray& CoefX, const TCoefArray& CoefY);

// The deviation cells of a point: X, negated Y and their length, 3 decimals with ".".
std::array<QString, 3> DeviationTexts(double residualX, double residualY);

// "dx=... , dy=... , k=..." with the locale's decimal separator (3 decimals for the shifts, 7 for k).
QString ShiftScaleText(double dx, double dy, double k);
// "dx=... , dy=..." likewise.
QString ShiftText(double dx, double dy);
