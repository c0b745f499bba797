#include "mainwindow/raster/CropFrame.h"

#include "core/VtGeometry.h"
#include "mainwindow/raster/uRectFromShape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

TCropFrame RectCropFrame(double xBL, double yBL, double xTR, double yTR)
{
    return {{xBL, yBL}, {xTR, yBL}, {xTR, yTR}, {xBL, yTR}, 0};
}

TCropFrame FrameFromRect(const std::array<TCadPoint, 4>& P)
{
    const auto length = [](const TCadPoint& a, const TCadPoint& b) { return PointDistance(a.x, a.y, b.x, b.y); };
    TCropFrame f;
    double azimuth = 0;
    if (length(P[0], P[1]) > length(P[0], P[2])) {
        azimuth = ArcTangent2(P[1].y - P[0].y, P[1].x - P[0].x);
        f.A = P[2], f.B = P[0], f.C = P[1], f.D = P[3];
    } else {
        azimuth = ArcTangent2(P[2].y - P[0].y, P[2].x - P[0].x);
        f.A = P[0], f.B = P[1], f.C = P[3], f.D = P[2];
    }
    f.Rotation = 1.5707963267948966 - azimuth;
    constexpr double pi = std::numbers::pi;
    while (f.Rotation > pi / 2 || f.Rotation <= -pi / 2) {
        f.Rotation += f.Rotation > 0 ? -pi : pi;
        std::swap(f.A, f.C);
        std::swap(f.B, f.D);
    }
    return f;
}

bool PolygonCropFrame(std::span<const double> xa, std::span<const double> ya, TCropFrame& frame)
{
    TCadPointArray hull;
    for (size_t i = 0; i < std::min(xa.size(), ya.size()); ++i)
        hull.push_back({xa[i], ya[i]});
    if (!ConvexHull(hull))
        return false;
    // Three points come back in their picked order; the corners below need the hull counter-clockwise.
    double area = 0;
    for (size_t i = 0; i < hull.size(); ++i) {
        const TCadPoint& a = hull[i];
        const TCadPoint& b = hull[(i + 1) % hull.size()];
        area += a.x * b.y - b.x * a.y;
    }
    if (area < 0)
        std::reverse(hull.begin(), hull.end());
    std::vector<double> xs, ys;
    for (const TCadPoint& p : hull) {
        xs.push_back(p.x);
        ys.push_back(p.y);
    }
    std::array<TCadPoint, 4> P;
    if (!MinAreaRect(xs, ys, P[0].x, P[0].y, P[1].x, P[1].y, P[2].x, P[2].y, P[3].x, P[3].y))
        return false;
    const double base = PointDistance(P[0].x, P[0].y, P[1].x, P[1].y);
    const double side = PointDistance(P[0].x, P[0].y, P[2].x, P[2].y);
    if (!(base > 0) || !(side > 1e-12 * base))
        return false;
    frame = FrameFromRect(P);
    return true;
}
