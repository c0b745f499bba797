// Least-squares plane transformations: the Helmert similarity and the polynomials of the first,
// bilinear, second and third degree, their application, residuals and root-mean-square errors,
// the anisotropy factor of the orthogonal affine method and the Hausbrandt correction.
// Plain mathematics without Qt.
#pragma once

#include <array>
#include <span>

struct TFitPoint {
    double RasterX = 0.0; // source side of the fit
    double RasterY = 0.0;
    double MapX = 0.0; // target side
    double MapY = 0.0;
    double ResidualX = 0.0; // target minus the fitted image of the source
    double ResidualY = 0.0;
};

// A fit-point set holds at most MaxFitPoints points, used from index 1 (index 0 is not read).
constexpr int MaxFitPoints = 1000;
using TFitPointArray = std::array<TFitPoint, MaxFitPoints + 1>;

// Coefficients of the terms 1..9 (dx, dy, dx dy, dx², dy², dx³, dx² dy, dx dy², dy³) about the
// source centroid; indices 0 and 10 are never written, the constant lives in the target centroid.
using TCoefArray = std::array<double, 11>;

// Polynomial kinds: 2 general affine, 7 bilinear, 3 second degree, 8 third degree.
// Number of terms of a kind (the constant included), 0 for any other kind.
int PolynomialTermCount(int kind);

// Means of the four coordinates over points 1..count.
void PointCentroids(int count, std::span<const TFitPoint> points, double& xc, double& yc, double& Xc, double& Yc);

// Ok = 0 and nothing else written for fewer than two points, for source points that all coincide,
// or for a count beyond the set. Otherwise writes every point's residuals and Ok = 1.
void FitHelmert(int count, std::span<TFitPoint> points, double& xc, double& yc, double& Xc, double& Yc,
                double& a, double& b, double& Angle, double& Scale, double& mx, double& my, double& mt, int& Ok);

void ApplyHelmert(double xc, double yc, double Xc, double Yc, double a, double b, double x, double y, double& X,
                  double& Y);

// An unknown kind writes nothing, Ok included. Ok = 0 and nothing else written for fewer points than
// terms, for a count beyond the set, or when the normal matrix is singular (collinear or clustered points).
void FitPolynomial(int kind, int count, std::span<TFitPoint> points, double& xc, double& yc, double& Xc,
                   double& Yc, TCoefArray& CoefX, TCoefArray& CoefY, double& mx, double& my, double& mt, int& Ok);

void ApplyPolynomial(int kind, double xc, double yc, double Xc, double Yc, const TCoefArray& CoefX,
                     const TCoefArray& CoefY, double x, double y, double& X, double& Y);

// Root-mean-square residuals over points 1..count (divisor count); zero for no points.
void RmsErrors(int count, std::span<const TFitPoint> points, double& mx, double& my, double& mt);

// Anisotropy of the orthogonal affine method from a set of at least three points and its Helmert fit:
// ratioX and ratioY compare the spread of the targets with that of the Helmert images per axis, and
// factor = ratioY / ratioX stretches the first source coordinate. False when a ratio is zero or not finite.
bool AnisotropyFactor(int count, std::span<const TFitPoint> points, double xc, double yc, double Xc, double Yc,
                      double a, double b, double& factor, double& ratioX, double& ratioY);

// Inverse-distance-weighted (power 2) mean of the residuals of points 1..count at the source
// position (x, y); at a control point it equals that point's residuals. Zero for no points.
void HausbrandtCorrection(int count, std::span<const TFitPoint> points, double x, double y, double& vx,
                          double& vy);
