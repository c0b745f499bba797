/*
 * Fits plane transformations to point pairs and applies them. Both fits reduce the coordinates to
 * their centroids, solve for coefficients, then run the matching apply function over the same
 * points to store residuals, from which the root-mean-square errors follow. The anisotropy factor
 * needs the parameters of a Helmert fit, and the Hausbrandt correction reads the residuals stored
 * in the points, so a fit must come before either. Points are counted from index 1 throughout.
 */
#include "calibration/VtTransformations.h"

#include "calibration/MMatrix.h"

#include <cmath>

namespace {

bool CountFits(int count, std::span<const TFitPoint> points)
{
    // Index 0 is unused, so 1000 points need a span of at least 1001. The callers refuse small and
    // negative counts first, which keeps the cast from turning a negative into a huge number.
    return count <= MaxFitPoints && static_cast<size_t>(count) < points.size();
}

void FitResiduals(int count, std::span<TFitPoint> points, auto&& apply)
{
    for (int k = 1; k <= count; ++k) {
        double X = 0.0;
        double Y = 0.0;
        apply(points[k].RasterX, points[k].RasterY, X, Y);
        points[k].ResidualX = points[k].MapX - X;
        points[k].ResidualY = points[k].MapY - Y;
    }
}

} // namespace

// The kind numbers do not follow the number of terms: 7 has fewer than 3.
int PolynomialTermCount(int kind)
{
    switch (kind) {
    case 2: return 3;
    case 7: return 4;
    case 3: return 6;
    case 8: return 10;
    default: return 0;
    }
}

void PointCentroids(int count, std::span<const TFitPoint> points, double& xc, double& yc, double& Xc, double& Yc)
{
    double sx = 0.0, sy = 0.0, sX = 0.0, sY = 0.0;
    for (int k = 1; k <= count; ++k) {
        sx += points[k].RasterX;
        sy += points[k].RasterY;
        sX += points[k].MapX;
        sY += points[k].MapY;
    }
    // A count of zero would divide by zero; both fits check the count before calling.
    xc = sx / count;
    yc = sy / count;
    Xc = sX / count;
    Yc = sY / count;
}

void FitHelmert(int count, std::span<TFitPoint> points, double& xc, double& yc, double& Xc, double& Yc,
                double& a, double& b, double& Angle, double& Scale, double& mx, double& my, double& mt, int& Ok)
{
    Ok = 0;
    if (count <= 1 || !CountFits(count, points))
        return;
    // The centroids stay in locals until the fit is known to succeed, so a failure leaves the
    // caller's values alone.
    double cx, cy, cX, cY;
    PointCentroids(count, points, cx, cy, cX, cY);
    double Sa = 0.0, Sb = 0.0, S = 0.0;
    for (int k = 1; k <= count; ++k) {
        const double dx = points[k].RasterX - cx;
        const double dy = points[k].RasterY - cy;
        const double dX = points[k].MapX - cX;
        const double dY = points[k].MapY - cY;
        // Sa gathers the cross products and Sb the dot products of the reduced pairs. Sources
        // (0,0), (2,0) with targets (0,0), (0,4) give Sa = 4, Sb = 0 and S = 2, hence a = 2, b =
        // 0, a scale of 2 and an angle of 90 degrees.
        Sa += dx * dY - dy * dX;
        Sb += dx * dX + dy * dY;
        S += dx * dx + dy * dy;
    }
    // Coinciding source points leave no scale or rotation to fit.
    if (S == 0.0 || !std::isfinite(S) || !std::isfinite(Sa) || !std::isfinite(Sb))
        return;
    xc = cx;
    yc = cy;
    Xc = cX;
    Yc = cY;
    a = Sa / S;
    b = Sb / S;
    Scale = std::sqrt(a * a + b * b);
    Angle = std::atan2(a, b) * 180.0 / 3.141592653589793;
    FitResiduals(count, points, [&](double x, double y, double& X, double& Y) {
        ApplyHelmert(cx, cy, cX, cY, a, b, x, y, X, Y);
    });
    RmsErrors(count, points, mx, my, mt);
    Ok = 1;
}

void ApplyHelmert(double xc, double yc, double Xc, double Yc, double a, double b, double x, double y, double& X,
                  double& Y)
{
    // Working from the centroids makes the source centroid land exactly on the target centroid.
    const double dx = x - xc;
    const double dy = y - yc;
    X = Xc + b * dx - a * dy;
    Y = Yc + a * dx + b * dy;
}

void FitPolynomial(int kind, int count, std::span<TFitPoint> points, double& xc, double& yc, double& Xc,
                   double& Yc, TCoefArray& CoefX, TCoefArray& CoefY, double& mx, double& my, double& mt, int& Ok)
{
    const int terms = PolynomialTermCount(kind);
    if (terms == 0)
        return;
    Ok = 0;
    // As many points as terms is enough; the fit then passes through them and the residuals are
    // zero but for rounding, so they say nothing about accuracy.
    if (count < terms || !CountFits(count, points))
        return;
    double cx, cy, cX, cY;
    PointCentroids(count, points, cx, cy, cX, cY);

    // The first index is the map axis in L and the term in A; the second is the point in both.
    TMatrix L(2, count);
    TMatrix A(terms, count);
    for (int k = 1; k <= count; ++k) {
        const TFitPoint& p = points[k];
        // The differences are centroid minus target, so the solution comes out with its sign
        // reversed and is negated when the coefficients are stored.
        L.setvalues(1, k, MakeComplex(cX - p.MapX, 0.0));
        L.setvalues(2, k, MakeComplex(cY - p.MapY, 0.0));
        const double dx = p.RasterX - cx;
        const double dy = p.RasterY - cy;
        // The order of the terms is fixed: column k + 1 becomes coefficient k, which
        // ApplyPolynomial multiplies by the same product. A change here must be made there too.
        int column = 1;
        auto term = [&](double value) { A.setvalues(column++, k, MakeComplex(value, 0.0)); };
        term(1.0);
        term(dx);
        term(dy);
        if (kind != 2)
            term(dx * dy);
        if (kind == 3 || kind == 8) {
            term(dx * dx);
            term(dy * dy);
        }
        if (kind == 8) {
            term(std::pow(dx, 3));
            term(dx * dx * dy);
            term(dx * dy * dy);
            term(std::pow(dy, 3));
        }
    }

    // Solves the normal equations: N is replaced by its inverse, M combines it with the transposed
    // A, and S holds the solution for both axes. A failed inversion returns before any result is
    // written.
    TMatrix N = MulTrnMatrix(A, A);
    if (!InvertMatrix(N))
        return;
    const TMatrix M = MulMatrixTrn(N, A);
    const TMatrix S = MulMatrix(M, L);

    xc = cx;
    yc = cy;
    // The constant term is folded into the target centroid. From the second degree on, the squares
    // do not average to zero, so Xc and Yc generally differ from the plain means.
    Xc = cX - S.Items(1, 1).r;
    Yc = cY - S.Items(2, 1).r;
    // Entries beyond the kind's terms keep their old values; ApplyPolynomial does not read them
    // for that kind.
    for (int k = 1; k < terms; ++k) {
        CoefX[k] = -S.Items(1, k + 1).r;
        CoefY[k] = -S.Items(2, k + 1).r;
    }
    FitResiduals(count, points, [&](double x, double y, double& X, double& Y) {
        ApplyPolynomial(kind, xc, yc, Xc, Yc, CoefX, CoefY, x, y, X, Y);
    });
    RmsErrors(count, points, mx, my, mt);
    Ok = 1;
}

void ApplyPolynomial(int kind, double xc, double yc, double Xc, double Yc, const TCoefArray& CoefX,
                     const TCoefArray& CoefY, double x, double y, double& X, double& Y)
{
    const double dx = x - xc;
    const double dy = y - yc;
    X = Xc + CoefX[1] * dx + CoefX[2] * dy;
    Y = Yc + CoefY[1] * dx + CoefY[2] * dy;
    // Each test adds a group of terms: kind 7 stops after dx dy and kind 3 after the squares. The
    // kind is not checked here, so it must be the one used for the fit.
    if (kind > 2) {
        X = X + CoefX[3] * dx * dy;
        Y = Y + CoefY[3] * dx * dy;
        if (kind != 7) {
            X = X + CoefX[4] * dx * dx + CoefX[5] * dy * dy;
            Y = Y + CoefY[4] * dx * dx + CoefY[5] * dy * dy;
            if (kind != 3) {
                const double dx3 = std::pow(dx, 3);
                const double dy3 = std::pow(dy, 3);
                X = X + CoefX[6] * dx3 + CoefX[7] * dx * dx * dy + CoefX[8] * dx * dy * dy + CoefX[9] * dy3;
                Y = Y + CoefY[6] * dx3 + CoefY[7] * dx * dx * dy + CoefY[8] * dx * dy * dy + CoefY[9] * dy3;
            }
        }
    }
}

void RmsErrors(int count, std::span<const TFitPoint> points, double& mx, double& my, double& mt)
{
    double sx = 0.0, sy = 0.0;
    for (int k = 1; k <= count; ++k) {
        sx += points[k].ResidualX * points[k].ResidualX;
        sy += points[k].ResidualY * points[k].ResidualY;
    }
    if (count <= 0) {
        mx = my = mt = 0.0;
        return;
    }
    mx = std::sqrt(sx / count);
    my = std::sqrt(sy / count);
    // The total combines both axes: a single point with residuals 3 and 4 gives mx = 3, my = 4 and
    // mt = 5.
    mt = std::sqrt((sx + sy) / count);
}

bool AnisotropyFactor(int count, std::span<const TFitPoint> points, double xc, double yc, double Xc, double Yc,
                      double a, double b, double& factor, double& ratioX, double& ratioY)
{
    double SX = 0.0, SY = 0.0, HX = 0.0, HY = 0.0;
    for (int i = 1; i <= count; ++i) {
        double Xi, Yi;
        ApplyHelmert(xc, yc, Xc, Yc, a, b, points[i].RasterX, points[i].RasterY, Xi, Yi);
        // Starting at i + 1 takes each pair once; the work grows with the square of the count.
        for (int j = i + 1; j <= count; ++j) {
            double Xj, Yj;
            ApplyHelmert(xc, yc, Xc, Yc, a, b, points[j].RasterX, points[j].RasterY, Xj, Yj);
            SX += std::fabs(points[j].MapX - points[i].MapX);
            SY += std::fabs(points[j].MapY - points[i].MapY);
            HX += std::fabs(Xj - Xi);
            HY += std::fabs(Yj - Yi);
        }
    }
    // Images without spread along an axis make the divisor zero; the infinity or NaN is caught
    // below, before any output is written. Ratios of 1.0 and 1.1 give a factor of 1.1.
    const double rx = SX / HX;
    const double ry = SY / HY;
    const double f = ry / rx;
    if (!std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(f) || rx == 0.0 || ry == 0.0)
        return false;
    ratioX = rx;
    ratioY = ry;
    factor = f;
    return true;
}

void HausbrandtCorrection(int count, std::span<const TFitPoint> points, double x, double y, double& vx,
                          double& vy)
{
    double sw = 0.0, swx = 0.0, swy = 0.0;
    for (int k = 1; k <= count; ++k) {
        const double ex = points[k].RasterX - x;
        const double ey = points[k].RasterY - y;
        // The small addend keeps the weight finite at a control point: about 1e15 there against
        // 0.01 for a point 10 away, so that point's residuals prevail.
        const double w = 1.0 / (ex * ex + ey * ey + 1e-15);
        sw += w;
        swx += w * points[k].ResidualX;
        swy += w * points[k].ResidualY;
    }
    vx = sw > 0.0 ? swx / sw : 0.0;
    vy = sw > 0.0 ? swy / sw : 0.0;
}
