// Planar geometry on Double coordinates: angles, distances, feet of points on segments, closest points
// of polylines, segment crossings, point-in-polygon, polygon overlap and the centre line between two
// polylines. Polylines are parallel x and y arrays with a vertex count N or a highest index; segment s
// runs from vertex s-1 to vertex s. Plain mathematics without Qt and without state.
#pragma once

#include <span>
#include <vector>

using Coords = std::span<const double>;

// Statuses of SegmentIntersection.
enum SegmentCrossing : int {
    CrossOutsideBoth = 0,
    CrossOnBoth = 1,          // also when the segments share an end point
    CrossOnFirstOnly = -1,
    CrossOnSecondOnly = -2,
    CrossParallel = -3,       // no point is given
};

double ArcTangent2(double y, double x);
// The angle modulo the period, truncated towards zero; with Positive in [0, period), without it in
// [-period / 2, period / 2].
double NormalizeAngle(double angle, double period, bool Positive);
double Distance2D(double x1, double y1, double x2, double y2);
void PolarToXY(double r, double angle, double& x, double& y);

// along: signed distance from A to the foot of P; offset: signed distance of P from AB, positive on
// the left. A segment of zero length gives along 0 and offset |AP|.
void ProjectOnSegment(double Px, double Py, double Ax, double Ay, double Bx, double By, double& along,
                      double& offset);
// A + (B - A) d / |AB|; A itself when |AB| < 1e-5.
void PointAlongSegment(double Ax, double Ay, double Bx, double By, double d, double& x, double& y);

// True when the closed segments P1P2 and P3P4 share at least one point (crossing, touching at an end,
// collinear overlap).
bool SegmentsTouch(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);

// 1-based number of the nearest vertex (the first of equal distances), -1 for no vertex.
int ClosestVertex(Coords x, Coords y, double Px, double Py);
// Number of the nearest segment whose foot lies within it, or -1; side 1 skips segments with P on
// their right, side -1 those with P on their left, other values filter nothing.
int ClosestSegment(Coords x, Coords y, int N, double Px, double Py, int side);
// Segment number of the point Q of the polyline closest to P (a vertex or a foot), or -1 with Q untouched.
int ClosestPointOnPolylineSide(double Px, double Py, Coords x, Coords y, int N, int side, double& Qx, double& Qy);
int ClosestPointOnPolyline(double Px, double Py, Coords x, Coords y, int N, double& Qx, double& Qy);

// True when the segment shares a point with one of the rectangle's edges (a segment wholly inside gives false).
bool SegmentIntersectsRect(double P1x, double P1y, double P2x, double P2y, double xBL, double yBL, double xTR,
                           double yTR);
// Crossing point of the lines through both segments and a SegmentCrossing status; X and Y are written
// for every status but CrossParallel. No tolerance: only exactly equal slopes are parallel.
int SegmentIntersection(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        double& X, double& Y);
// True when the segment has status 1 with an edge of the polyline (vertices 0..high, no closing edge).
bool SegmentCrossesPolyline(double x1, double y1, double x2, double y2, Coords x, Coords y, int high);
// Even-odd rule over vertices 0..high, closing edge included.
bool PointInPolygon(Coords x, Coords y, int high, double PX, double PY);
bool PolygonsOverlap(Coords ax, Coords ay, int ahigh, Coords bx, Coords by, int bhigh);
double PolylineLength(Coords x, Coords y, int N);
// Distance along the polyline from its first vertex to a point on it, 1e20 when it lies on no segment;
// a segment starting at a vertex with x = 1e20 marks a gap.
double DistanceAlongPolyline(Coords x, Coords y, int high, double Px, double Py);
// True when polyline A runs, on balance, the same way as B.
bool SameDirection(Coords ax, Coords ay, int NA, Coords bx, Coords by, int NB);
// A partner of (X, Y) on the other line that is reachable without crossing the own line; PZ = Z.
bool FindPartnerPoint(double X, double Y, double Z, Coords ownX, Coords ownY, int ownN, Coords otherX,
                      Coords otherY, int otherN, bool checkVertices, double& PX, double& PY, double& PZ);
// The centre line between polylines A and B, ordered along A; the outputs are replaced.
void CenterLinePoints(Coords ax, Coords ay, Coords az, int NA, Coords bx, Coords by, Coords bz, int NB,
                      bool checkVertices, std::vector<double>& x, std::vector<double>& y, std::vector<double>& z,
                      int& count);
