// The smallest rectangle on an edge of a convex polygon that encloses it, and its helpers.
#pragma once

#include <span>
#include <vector>

struct point {
    double x = 0, y = 0;
};
using TPointArray = std::vector<point>;

double PointDistance(double x1, double y1, double x2, double y2);
// The foot of the perpendicular from (px, py) on the line through the two points.
point PerpendicularFoot(double x1, double y1, double x2, double y2, double px, double py);

// The rectangle on the edge (x1, y1)-(x2, y2): base from t1 to t2 along the edge (from its first
// point), the opposite side at the distance h on the side of (x3, y3). Corners P0 (t1), P1 (t2) on
// the base, P2 above P0, P3 above P1.
TPointArray RectFromEdge(double x1, double y1, double x2, double y2, double x3, double y3, double h, double t1,
                         double t2);

// The enclosing rectangle of a convex polygon with the smallest area among those on its edges (an
// earlier edge wins a tie; edges of two equal points are passed over). Positions along an edge are
// signed projections, so a point before the edge's first point widens the base backwards. Corners as
// RectFromEdge gives them. False for fewer than three points or when no edge could be used.
bool MinAreaRect(std::span<const double> xs, std::span<const double> ys, double& x0, double& y0, double& x1,
                 double& y1, double& x2, double& y2, double& x3, double& y3);
