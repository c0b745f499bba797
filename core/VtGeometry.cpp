/*
 * Plane geometry on points, segments and polylines, leading up to the centre line between two
 * polylines. Projection, intersection and nearest-point routines are the base; CenterLinePoints
 * combines them by pairing points of both lines, dropping conflicting pairs and emitting midpoints
 * in order. Nothing is kept between calls, and results come back as return values or through
 * reference parameters. Segment and vertex results count from 1, with -1 for none, while the
 * coordinate arrays count from 0. Parameters named N are vertex counts, those named high are last
 * indices.
 */
#include "core/VtGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Doubles as the "not on the line" result of DistanceAlongPolyline and as the starting distance of
// a nearest-point search.
constexpr double kFar = 1e20;

// The usable vertex count: N, bounded by both arrays.
int Vertices(Coords x, Coords y, int N)
{
    // A negative N gives 0, and an N beyond the shorter array is cut down, so loops up to this
    // count stay within both arrays.
    return std::max(0, std::min({N, static_cast<int>(x.size()), static_cast<int>(y.size())}));
}

// Sign of the turn from PQ to PR: 1 left, -1 right, 0 collinear.
int Orientation(double px, double py, double qx, double qy, double rx, double ry)
{
    // The cross product of PQ and PR, compared with zero exactly: P (0,0), Q (1,0), R (0,1) gives
    // 1, a left turn.
    const double cross = (qx - px) * (ry - py) - (qy - py) * (rx - px);
    return (cross > 0) - (cross < 0);
}

// R lies within the bounding box of PQ (for R collinear with PQ: on the segment).
bool WithinBox(double px, double py, double qx, double qy, double rx, double ry)
{
    return std::min(px, qx) <= rx && rx <= std::max(px, qx) && std::min(py, qy) <= ry && ry <= std::max(py, qy);
}

bool Between(double v, double a, double b)
{
    // Both orders are tried because segment ends come in any order.
    return (a <= v && v <= b) || (b <= v && v <= a);
}

} // namespace

double ArcTangent2(double y, double x)
{
    return std::atan2(y, x);
}

// Brings an angle into [0, period) when Positive is set, else into -period/2 to period/2 with both
// ends allowed. The period must be above zero. With period 360, 450 becomes 90, and 270 becomes
// -90 unless Positive is set.
double NormalizeAngle(double angle, double period, bool Positive)
{
    const double q = angle / period;
    // trunc rounds towards zero, so the remainder keeps the sign of the angle and lies strictly
    // within one period; a single correction below is enough.
    double r = period * (q - std::trunc(q));
    if (Positive) {
        if (r < 0)
            r += period;
        if (r >= period) // a tiny negative remainder rounds up to the period itself
            r -= period;
    } else if (r > period / 2) {
        r -= period;
    } else if (r < -period / 2) {
        r += period;
    }
    return r + 0.0; // no negative zero
}

double Distance2D(double x1, double y1, double x2, double y2)
{
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

void PolarToXY(double r, double angle, double& x, double& y)
{
    x = r * std::cos(angle);
    y = r * std::sin(angle);
}

// Splits the position of P into the distance along AB from A and the signed distance from its
// line, positive on the left. Nothing is clamped: along is negative before A and above the length
// beyond B. For A (0,0), B (10,0), P (3,4) the result is along 3, offset 4.
void ProjectOnSegment(double Px, double Py, double Ax, double Ay, double Bx, double By, double& along,
                      double& offset)
{
    const double length = Distance2D(Ax, Ay, Bx, By);
    // A segment without length has no direction, so the plain distance serves as offset and the
    // division below is avoided.
    if (length == 0.0) {
        along = 0.0;
        offset = Distance2D(Ax, Ay, Px, Py);
        return;
    }
    along = ((Bx - Ax) * (Px - Ax) + (By - Ay) * (Py - Ay)) / length;
    offset = ((Bx - Ax) * (Py - Ay) - (By - Ay) * (Px - Ax)) / length;
}

void PointAlongSegment(double Ax, double Ay, double Bx, double By, double d, double& x, double& y)
{
    const double length = Distance2D(Ax, Ay, Bx, By);
    // Too short to give a reliable direction, so the answer is A whatever d is. Otherwise d may be
    // negative or exceed the length, which extends the line.
    if (length < 1e-5) {
        x = Ax;
        y = Ay;
        return;
    }
    x = Ax + (Bx - Ax) * d / length;
    y = Ay + (By - Ay) * d / length;
}

bool SegmentsTouch(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    const int o1 = Orientation(x1, y1, x2, y2, x3, y3);
    const int o2 = Orientation(x1, y1, x2, y2, x4, y4);
    const int o3 = Orientation(x3, y3, x4, y4, x1, y1);
    const int o4 = Orientation(x3, y3, x4, y4, x2, y2);
    // Each segment has the other's ends on different sides. A zero differs from 1 or -1 as well,
    // so an end resting on the other segment is usually caught here; collinear segments give four
    // zeros and need the box tests below.
    if (o1 != o2 && o3 != o4)
        return true;
    return (o1 == 0 && WithinBox(x1, y1, x2, y2, x3, y3)) || (o2 == 0 && WithinBox(x1, y1, x2, y2, x4, y4)) ||
           (o3 == 0 && WithinBox(x3, y3, x4, y4, x1, y1)) || (o4 == 0 && WithinBox(x3, y3, x4, y4, x2, y2));
}

// Returns the vertex number counted from 1, or -1 for empty arrays. Of equally near vertices the
// first wins, because the comparison is strict.
int ClosestVertex(Coords x, Coords y, double Px, double Py)
{
    const int n = Vertices(x, y, static_cast<int>(x.size()));
    int best = -1;
    double bestDistance = 0.0;
    for (int k = 0; k < n; ++k) {
        const double d = Distance2D(x[k], y[k], Px, Py);
        if (best < 0 || d < bestDistance) {
            best = k + 1;
            bestDistance = d;
        }
    }
    return best;
}

namespace {

// Side 1 rejects points right of the segment, side -1 those left of it, and 0 rejects none. An
// offset of exactly zero passes for either side.
bool PassesSide(double offset, int side)
{
    return !((side == 1 && offset < 0) || (side == -1 && offset > 0));
}

} // namespace

// Considers only segments on which the foot of the perpendicular falls between the ends, so -1 is
// possible even for a long polyline. Result s is the segment from x[s - 1] to x[s].
int ClosestSegment(Coords x, Coords y, int N, double Px, double Py, int side)
{
    const int n = Vertices(x, y, N);
    int best = -1;
    double bestOffset = 0.0;
    for (int s = 1; s < n; ++s) {
        double along, offset;
        ProjectOnSegment(Px, Py, x[s - 1], y[s - 1], x[s], y[s], along, offset);
        if (!PassesSide(offset, side))
            continue;
        if (along < 0 || along > Distance2D(x[s - 1], y[s - 1], x[s], y[s]))
            continue;
        if (best < 0 || std::fabs(offset) < bestOffset) {
            best = s;
            bestOffset = std::fabs(offset);
        }
    }
    return best;
}

// Finds the nearest point Q in two stages: first the perpendicular foot from ClosestSegment, then
// the vertices, which also cover points facing an outer corner. Returns the segment number. Q is
// left untouched when the result is -1, which happens with fewer than two vertices or no segment
// on the wanted side.
int ClosestPointOnPolylineSide(double Px, double Py, Coords x, Coords y, int N, int side, double& Qx, double& Qy)
{
    const int n = Vertices(x, y, N);
    if (n < 2)
        return -1;
    int result = ClosestSegment(x, y, n, Px, Py, side);
    double best = kFar;
    if (result > 0) {
        double along, offset;
        ProjectOnSegment(Px, Py, x[result - 1], y[result - 1], x[result], y[result], along, offset);
        PointAlongSegment(x[result - 1], y[result - 1], x[result], y[result], along, Qx, Qy);
        best = std::fabs(offset);
    }
    if (side == 0) {
        // With no side to respect, one nearest vertex is enough. Vertex v is also the start of
        // segment v, so its number can serve as the result.
        const int v = ClosestVertex(x.first(n), y.first(n), Px, Py);
        const double d = Distance2D(x[v - 1], y[v - 1], Px, Py);
        if (result < 0 || best > d) {
            Qx = x[v - 1];
            Qy = y[v - 1];
            result = v;
        }
    } else {
        // A vertex by itself has no side, so it is judged through the segments it belongs to: only
        // ends of segments that pass the side test compete.
        for (int s = 1; s < n; ++s) {
            double along, offset;
            ProjectOnSegment(Px, Py, x[s - 1], y[s - 1], x[s], y[s], along, offset);
            if (!PassesSide(offset, side))
                continue;
            for (int k : {s - 1, s}) {
                const double d = Distance2D(x[k], y[k], Px, Py);
                // The first clause accepts a starting candidate even when its distance is not
                // below kFar.
                if ((result < 0 && k == s - 1) || d < best) {
                    Qx = x[k];
                    Qy = y[k];
                    best = d;
                    result = s;
                }
            }
        }
    }
    // The last vertex starts no segment, so it is reported with the one that ends there: in a line
    // of 3 vertices, 3 becomes 2.
    return result == n ? n - 1 : result;
}

int ClosestPointOnPolyline(double Px, double Py, Coords x, Coords y, int N, double& Qx, double& Qy)
{
    return ClosestPointOnPolylineSide(Px, Py, x, y, N, 0, Qx, Qy);
}

bool SegmentIntersectsRect(double P1x, double P1y, double P2x, double P2y, double xBL, double yBL, double xTR,
                           double yTR)
{
    const double edges[4][4] = {
        {xBL, yBL, xBL, yTR}, {xBL, yTR, xTR, yTR}, {xTR, yTR, xTR, yBL}, {xTR, yBL, xBL, yBL}};
    for (const auto& e : edges)
        if (SegmentsTouch(P1x, P1y, P2x, P2y, e[0], e[1], e[2], e[3]))
            return true;
    return false;
}

// Intersects the two infinite lines, then classifies the point by the segments it lies on. Lines
// (0,0)-(2,2) and (0,2)-(2,0) have slopes 1 and -1 and meet at (1,1), on both. For CrossParallel,
// which includes overlapping collinear segments, X and Y are not set.
int SegmentIntersection(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        double& X, double& Y)
{
    if (x1 == x2 && x3 == x4)
        return CrossParallel;
    // A vertical line has no finite slope, so its x is taken directly and y is computed from the
    // other line.
    if (x1 == x2) {
        X = x1;
        Y = y3 + (y4 - y3) / (x4 - x3) * (x1 - x3);
    } else if (x3 == x4) {
        X = x3;
        Y = y1 + (y2 - y1) / (x2 - x1) * (x3 - x1);
    } else {
        const double h = (y2 - y1) / (x2 - x1);
        const double g = (y4 - y3) / (x4 - x3);
        if (h == g)
            return CrossParallel;
        const double l = y1 - h * x1;
        X = (y3 - g * x3 - l) / (h - g);
        Y = h * X + l;
    }
    // Shared ends are decided from the input coordinates, since rounding in X and Y could put the
    // point just outside the exact range tests below.
    if ((x1 == x3 && y1 == y3) || (x1 == x4 && y1 == y4) || (x2 == x3 && y2 == y3) || (x2 == x4 && y2 == y4))
        return CrossOnBoth;
    const bool onFirst = Between(X, x1, x2) && Between(Y, y1, y2);
    const bool onSecond = Between(X, x3, x4) && Between(Y, y3, y4);
    if (onFirst)
        return onSecond ? CrossOnBoth : CrossOnFirstOnly;
    return onSecond ? CrossOnSecondOnly : CrossOutsideBoth;
}

bool SegmentCrossesPolyline(double x1, double y1, double x2, double y2, Coords x, Coords y, int high)
{
    // high is the last index, hence the + 1 to get a count.
    const int n = Vertices(x, y, high + 1);
    for (int k = 1; k < n; ++k) {
        double X, Y;
        if (SegmentIntersection(x1, y1, x2, y2, x[k - 1], y[k - 1], x[k], y[k], X, Y) == CrossOnBoth)
            return true;
    }
    return false;
}

// Even-odd rule: counts the edges crossed by a ray from the point towards larger x. In the square
// (0,0) to (4,4), the point (1,2) meets only the edge at x = 4, so it is inside.
bool PointInPolygon(Coords x, Coords y, int high, double PX, double PY)
{
    const int n = Vertices(x, y, high + 1);
    bool inside = false;
    // j trails i by one and starts at the last vertex, which closes the polygon without a repeated
    // first point.
    for (int i = 0, j = n - 1; i < n; j = i++) {
        // The half-open range counts a vertex at the ray's height once for two edges passing
        // through it. It also excludes horizontal edges, whose y difference would be a zero
        // divisor in the next test.
        const bool spans = (y[i] <= PY && PY < y[j]) || (y[j] <= PY && PY < y[i]);
        if (spans && x[i] + (x[j] - x[i]) * (PY - y[i]) / (y[j] - y[i]) > PX)
            inside = !inside;
    }
    return inside;
}

bool PolygonsOverlap(Coords ax, Coords ay, int ahigh, Coords bx, Coords by, int bhigh)
{
    const int na = Vertices(ax, ay, ahigh + 1);
    const int nb = Vertices(bx, by, bhigh + 1);
    // The vertex tests catch one polygon lying inside the other, where no edges cross. The edge
    // test further down catches shapes that cross like a plus sign with no vertex inside the
    // other.
    for (int k = 0; k < na; ++k)
        if (PointInPolygon(bx, by, nb - 1, ax[k], ay[k]))
            return true;
    for (int k = 0; k < nb; ++k)
        if (PointInPolygon(ax, ay, na - 1, bx[k], by[k]))
            return true;
    for (int i = 0, pi = na - 1; i < na; pi = i++)
        for (int j = 0, pj = nb - 1; j < nb; pj = j++) {
            double X, Y;
            if (SegmentIntersection(ax[pi], ay[pi], ax[i], ay[i], bx[pj], by[pj], bx[j], by[j], X, Y) == CrossOnBoth)
                return true;
        }
    return false;
}

double PolylineLength(Coords x, Coords y, int N)
{
    const int n = Vertices(x, y, N);
    double length = 0.0;
    for (int k = 1; k < n; ++k)
        length += Distance2D(x[k - 1], y[k - 1], x[k], y[k]);
    return length;
}

// Adds up whole segments until one holds the point within 1e-5, and returns the first match. On
// (0,0), (3,0), (3,4) the point (3,2) gives 3 + 2 = 5. A point on no segment gives kFar.
double DistanceAlongPolyline(Coords x, Coords y, int high, double Px, double Py)
{
    const int n = Vertices(x, y, high + 1);
    double running = 0.0;
    for (int k = 1; k < n; ++k) {
        // A segment starting at this mark is passed over and adds nothing to the running length.
        if (x[k - 1] == kFar)
            continue;
        const double length = Distance2D(x[k - 1], y[k - 1], x[k], y[k]);
        double along, offset;
        ProjectOnSegment(Px, Py, x[k - 1], y[k - 1], x[k], y[k], along, offset);
        if (along >= -1e-5 && std::fabs(offset) < 1e-5 && along <= length + 1e-5)
            return running + along;
        running += length;
    }
    return kFar;
}

// Walks along the first line and votes on whether the nearest place on the second moves forwards
// or backwards. A tie or no votes, as when either line has fewer than two vertices, answers false.
bool SameDirection(Coords ax, Coords ay, int NA, Coords bx, Coords by, int NB)
{
    const int na = Vertices(ax, ay, NA);
    const int nb = Vertices(bx, by, NB);
    int votes = 0;
    int previousSegment = 0;
    double previousF = 0.0;
    for (int k = 0; k < na; ++k) {
        double qx = ax[k], qy = ay[k];
        const int s = ClosestPointOnPolyline(ax[k], ay[k], bx, by, nb, qx, qy);
        const double f = s >= 1 ? Distance2D(bx[s - 1], by[s - 1], qx, qy) : 0.0;
        if (k > 0) {
            // Places are compared by segment number first, and by distance from the segment's
            // start only within the same segment; moves up to 1e-5 do not vote.
            if (s > previousSegment)
                ++votes;
            else if (s < previousSegment)
                --votes;
            else if (f > previousF + 1e-5)
                ++votes;
            else if (f < previousF - 1e-5)
                --votes;
        }
        previousSegment = s;
        previousF = f;
    }
    return votes > 0;
}

// Looks for the point on the other line to connect with a vertex of the own line, and refuses
// connections that run across or too near the own line. PX and PY are set only on success; PZ is
// the given Z in either case.
bool FindPartnerPoint(double X, double Y, double Z, Coords ownX, Coords ownY, int ownN, Coords otherX,
                      Coords otherY, int otherN, bool checkVertices, double& PX, double& PY, double& PZ)
{
    PZ = Z;
    const int own = Vertices(ownX, ownY, ownN);
    const int other = Vertices(otherX, otherY, otherN);
    if (other < 1)
        return false;
    double qx = X, qy = Y;
    // Infinity lets the vertex win below when the other line has a single vertex and therefore no
    // segment.
    double g = std::numeric_limits<double>::infinity();
    if (ClosestPointOnPolyline(X, Y, otherX, otherY, other, qx, qy) > 0)
        g = Distance2D(X, Y, qx, qy);
    const int v = ClosestVertex(otherX.first(other), otherY.first(other), X, Y);
    const double l = Distance2D(X, Y, otherX[v - 1], otherY[v - 1]);
    // Prefers a real vertex unless the nearest point is clearly closer: with the vertex at 10, a
    // point at 8 gives way to it, while one at 6 stays.
    if (g > 0.7 * l) {
        qx = otherX[v - 1];
        qy = otherY[v - 1];
        g = l;
    }
    auto accept = [&] {
        PX = qx;
        PY = qy;
        return true;
    };
    // Practically the same point; stepping 0.01 along such a connection would overshoot its end.
    if (g < 0.01)
        return accept();
    double mx, my;
    // Starts 0.01 away from the vertex, because the vertex itself lies on the own line and would
    // count as a crossing.
    PointAlongSegment(X, Y, qx, qy, 0.01, mx, my);
    if (SegmentCrossesPolyline(mx, my, qx, qy, ownX, ownY, own - 1))
        return false;
    if (!checkVertices)
        return accept();
    for (int k = 0; k < own; ++k) {
        double along, offset;
        ProjectOnSegment(ownX[k], ownY[k], X, Y, qx, qy, along, offset);
        // Rejects a connection when another own vertex lies beside its inner part: at length 10,
        // within 2 on either side. The starting vertex has along 0 and so never blocks itself.
        if (along > 0.01 && along < g - 0.01 && std::fabs(offset) < 0.2 * g)
            return false;
    }
    return accept();
}

namespace {

// A connection from a point on the first line (ax, ay) to one on the second (bx, by). Pairs are
// flagged instead of erased, so indices stay valid throughout CenterLinePoints.
struct CenterPair {
    double ax, ay, bx, by, z;
    bool removed = false;
};

// The connection of a pair shortened by 1e-5 at both ends.
struct Connection {
    double x1, y1, x2, y2, length;
};

// Cutting both ends keeps connections that merely share an end point, such as two vertices with
// one partner, from counting as crossing.
Connection Shortened(const CenterPair& p)
{
    Connection c;
    PointAlongSegment(p.ax, p.ay, p.bx, p.by, 1e-5, c.x1, c.y1);
    PointAlongSegment(p.bx, p.by, p.ax, p.ay, 1e-5, c.x2, c.y2);
    c.length = Distance2D(c.x1, c.y1, c.x2, c.y2);
    return c;
}

} // namespace

// Builds the centre line in stages: align directions, collect pairs from both lines and their
// crossings, drop duplicates and crossing connections, then output midpoints in order. The output
// vectors are cleared first, and count equals their size at the end.
void CenterLinePoints(Coords ax, Coords ay, Coords az, int NA, Coords bx, Coords by, Coords bz, int NB,
                      bool checkVertices, std::vector<double>& x, std::vector<double>& y, std::vector<double>& z,
                      int& count)
{
    x.clear();
    y.clear();
    z.clear();
    count = 0;
    // The z arrays limit the counts too, since every used vertex needs its height.
    const int na = std::min(Vertices(ax, ay, NA), static_cast<int>(az.size()));
    const int nb = std::min(Vertices(bx, by, NB), static_cast<int>(bz.size()));

    // Copies, because the second line may have to be reversed and the caller's data must stay as
    // it is.
    std::vector<double> cx(bx.begin(), bx.begin() + nb), cy(by.begin(), by.begin() + nb),
        cz(bz.begin(), bz.begin() + nb);
    if (!SameDirection(ax, ay, na, cx, cy, nb)) {
        std::reverse(cx.begin(), cx.end());
        std::reverse(cy.begin(), cy.end());
        std::reverse(cz.begin(), cz.end());
    }

    std::vector<CenterPair> pairs;
    for (int k = 0; k < na; ++k) {
        double px, py, pz;
        if (FindPartnerPoint(ax[k], ay[k], az[k], ax, ay, na, cx, cy, nb, checkVertices, px, py, pz))
            pairs.push_back({ax[k], ay[k], px, py, az[k]});
    }
    // The search now runs from the second line, so the partner goes into the first half of the
    // pair; the a point must stay on the first line for the distances measured later.
    for (int k = 0; k < nb; ++k) {
        double px, py, pz;
        if (FindPartnerPoint(cx[k], cy[k], cz[k], cx, cy, nb, ax, ay, na, checkVertices, px, py, pz))
            pairs.push_back({px, py, cx[k], cy[k], cz[k]});
    }
    // Where the lines cross, the centre line passes through the crossing itself, entered as a pair
    // without length and with height 0.
    for (int i = 1; i < na; ++i)
        for (int j = 1; j < nb; ++j) {
            double X, Y;
            if (SegmentIntersection(ax[i - 1], ay[i - 1], ax[i], ay[i], cx[j - 1], cy[j - 1], cx[j], cy[j], X, Y) ==
                CrossOnBoth)
                pairs.push_back({X, Y, X, Y, 0.0});
        }

    const size_t n = pairs.size();
    // Pairs with both ends within 0.01 are the same connection found twice; the earlier one stays,
    // along with its height. Writing k + 1 < n avoids the unsigned wrap of n - 1 when there are no
    // pairs.
    for (size_t k = 0; k + 1 < n; ++k) {
        if (pairs[k].removed)
            continue;
        for (size_t m = k + 1; m < n; ++m)
            if (!pairs[m].removed && Distance2D(pairs[m].ax, pairs[m].ay, pairs[k].ax, pairs[k].ay) <= 0.01 &&
                Distance2D(pairs[m].bx, pairs[m].by, pairs[k].bx, pairs[k].by) <= 0.01)
                pairs[m].removed = true;
    }

    // Of two crossing connections the longer goes, or the earlier one when they are equally long.
    // Passes repeat until one removes nothing; a repeating pass has flagged at least one more
    // pair, so the loop ends.
    for (bool removedAny = true; removedAny;) {
        removedAny = false;
        for (size_t k = 0; k + 1 < n; ++k) {
            if (pairs[k].removed)
                continue;
            const Connection ck = Shortened(pairs[k]);
            for (size_t m = k + 1; m < n; ++m) {
                if (pairs[m].removed)
                    continue;
                const Connection cm = Shortened(pairs[m]);
                double X, Y;
                if (SegmentIntersection(ck.x1, ck.y1, ck.x2, ck.y2, cm.x1, cm.y1, cm.x2, cm.y2, X, Y) != CrossOnBoth)
                    continue;
                if (cm.length > ck.length)
                    pairs[m].removed = true;
                else
                    pairs[k].removed = true;
                removedAny = true;
            }
        }
    }

    // Measured on the aligned copy of the second line, so both distances grow in the same
    // direction.
    std::vector<double> alongA(n), alongB(n);
    for (size_t k = 0; k < n; ++k) {
        alongA[k] = DistanceAlongPolyline(ax, ay, na - 1, pairs[k].ax, pairs[k].ay);
        alongB[k] = DistanceAlongPolyline(cx, cy, nb - 1, pairs[k].bx, pairs[k].by);
    }
    for (;;) {
        int best = -1;
        for (size_t k = 0; k < n; ++k) {
            if (pairs[k].removed)
                continue;
            // The position on the first line decides. Within 1e-5 the position on the second does,
            // which orders several connections leaving one vertex.
            if (best < 0 || alongA[k] < alongA[best] - 1e-5 ||
                (std::fabs(alongA[k] - alongA[best]) <= 1e-5 && alongB[k] < alongB[best]))
                best = static_cast<int>(k);
        }
        if (best < 0)
            break;
        CenterPair& p = pairs[best];
        // From here the flag also means "already output", which is what ends the selection loop.
        p.removed = true;
        // The pair (2,0) and (2,4) yields the centre point (2,2); the height is that of the vertex
        // the pair was found from, not an average.
        x.push_back((p.ax + p.bx) / 2);
        y.push_back((p.ay + p.by) / 2);
        z.push_back(p.z);
        ++count;
    }
}
