/*
 * Finds the smallest enclosing rectangle by trying the polygon's edges as its base. For each
 * usable edge MinAreaRect projects the points on the edge for the extent and measures their
 * distance from it for the height, and RectFromEdge turns the best result so far into corners.
 */
#include "mainwindow/raster/uRectFromShape.h"

#include "core/VtGeometry.h"

#include <algorithm>
#include <cmath>

double PointDistance(double x1, double y1, double x2, double y2)
{
    return std::hypot(x2 - x1, y2 - y1);
}

point PerpendicularFoot(double x1, double y1, double x2, double y2, double px, double py)
{
    // The position along the line, 0 at the first point and 1 at the second. It isn't clamped: for
    // (0, 0)-(4, 0) and the point (6, 3) it is 1.5 and the foot is (6, 0). The two points must
    // differ.
    const double t = ((px - x1) * (x2 - x1) + (py - y1) * (y2 - y1)) / ((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
    return {x1 + t * (x2 - x1), y1 + t * (y2 - y1)};
}

TPointArray RectFromEdge(double x1, double y1, double x2, double y2, double x3, double y3, double h, double t1, double t2)
{
    // Twice the signed area of the triangle, positive when the third point lies left of the edge;
    // the sign turns the height to that side.
    const double d = x1 * y2 + x2 * y3 + x3 * y1 - x3 * y2 - x1 * y3 - x2 * y1;
    const double sign = d < 0 ? -1 : 1;
    const double theta = ArcTangent2(y2 - y1, x2 - x1);
    const double phi = theta + sign * 1.5707963267948968;
    const point p0{x1 + t1 * std::cos(theta), y1 + t1 * std::sin(theta)};
    const point p1{x1 + t2 * std::cos(theta), y1 + t2 * std::sin(theta)};
    const double hx = h * std::cos(phi), hy = h * std::sin(phi);
    return {p0, p1, {p0.x + hx, p0.y + hy}, {p1.x + hx, p1.y + hy}};
}

bool MinAreaRect(std::span<const double> xs, std::span<const double> ys, double& x0, double& y0, double& x1, double& y1,
                 double& x2, double& y2, double& x3, double& y3)
{
    const size_t n = std::min(xs.size(), ys.size());
    if (n < 3)
        return false;
    bool found = false;
    double bestArea = 0;
    TPointArray best;
    for (size_t k = 0; k < n; ++k) {
        const double ax = xs[k], ay = ys[k];
        // The remainder joins the last point to the first, closing the polygon.
        const double bx = xs[(k + 1) % n], by = ys[(k + 1) % n];
        const double length = PointDistance(ax, ay, bx, by);
        if (length == 0)
            continue;
        const double ex = (bx - ax) / length, ey = (by - ay) / length;
        // Starting below zero lets the first point set the height even at distance 0, so points on
        // one line yield a flat rectangle and true.
        double height = -1, start = 0, end = 0;
        size_t farthest = k;
        for (size_t i = 0; i < n; ++i) {
            const double qx = xs[i] - ax, qy = ys[i] - ay;
            const double along = qx * ex + qy * ey;
            const double h = std::abs(qx * ey - qy * ex);
            if (h > height) {
                height = h;
                farthest = i;
            }
            start = std::min(start, along);
            end = std::max(end, along);
        }
        const double area = height * (end - start);
        if (!found || area < bestArea) {
            found = true;
            bestArea = area;
            best = RectFromEdge(ax, ay, bx, by, xs[farthest], ys[farthest], height, start, end);
        }
    }
    if (!found)
        return false;
    // The corners don't run round the outline; that order would be 0, 1, 3, 2.
    x0 = best[0].x, y0 = best[0].y, x1 = best[1].x, y1 = best[1].y;
    x2 = best[2].x, y2 = best[2].y, x3 = best[3].x, y3 = best[3].y;
    return true;
}
