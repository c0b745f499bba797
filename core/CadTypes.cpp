/*
 * Implements value operations on 3D points and a list that owns each of its points on the heap.
 * Measurements, projections and polygon tests work in the x-y plane, with z at most interpolated
 * or averaged along. Polyline methods walk one-based segments through SegmentCount and
 * SegmentEnds, which treat the closing segment as segment Count. The centre line search sits on
 * top of the rest: it simplifies a copy, pairs two sides of the outline and accepts a candidate
 * only after the polygon test on the untouched list.
 */
#include "core/CadTypes.h"

#include "core/VtGeometry.h"
#include "core/_Funkcje.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

void SetPoint3D(TCadPoint3D& P, double x, double y, double z)
{
    P = {x, y, z};
}

void ClearPoint3D(TCadPoint3D& P)
{
    P = {0.0, 0.0, 0.0};
}

void SetPoint3DOnes(TCadPoint3D& P)
{
    P = {1.0, 1.0, 1.0};
}

void CopyPoint3D(TCadPoint3D& P, const TCadPoint3D& Q)
{
    P = Q;
}

void GetPoint3DCoords(const TCadPoint3D& P, double& x, double& y, double& z)
{
    x = P.X;
    y = P.Y;
    z = P.Z;
}

std::unique_ptr<TCadPoint3D> NewPoint3D(const TCadPoint3D& P)
{
    return std::make_unique<TCadPoint3D>(P);
}

void AddPoint3D(TCadPoint3D& P, const TCadPoint3D& Q)
{
    // The right side is complete before P is assigned, so P and Q may be the same object, here and
    // in the three functions below.
    P = {P.X + Q.X, P.Y + Q.Y, P.Z + Q.Z};
}

void SubtractPoint3D(TCadPoint3D& P, const TCadPoint3D& Q)
{
    P = {P.X - Q.X, P.Y - Q.Y, P.Z - Q.Z};
}

void MultiplyPoint3D(TCadPoint3D& P, const TCadPoint3D& Q)
{
    P = {P.X * Q.X, P.Y * Q.Y, P.Z * Q.Z};
}

void DividePoint3D(TCadPoint3D& P, const TCadPoint3D& Q)
{
    P = {P.X / Q.X, P.Y / Q.Y, P.Z / Q.Z};
}

void OffsetPoint3D(TCadPoint3D& P, double dx, double dy, double dz)
{
    P = {P.X + dx, P.Y + dy, P.Z + dz};
}

void ScalePoint3D(TCadPoint3D& P, double f)
{
    P = {P.X * f, P.Y * f, P.Z * f};
}

void ScalePoint3DAround(TCadPoint3D& P, const TCadPoint3D& B, double f)
{
    // Scales the offset from B, so B itself stays fixed: with B.X = 2, P.X = 5 and f = 2 the new X
    // is 2 + 3 * 2 = 8.
    P = {B.X + (P.X - B.X) * f, B.Y + (P.Y - B.Y) * f, B.Z + (P.Z - B.Z) * f};
}

void RotatePoint3D(TCadPoint3D& P, double angle)
{
    // Goes through polar form: radius and direction are taken first, because P.X is overwritten
    // before P.Y is computed. A point at the origin has r = 0 and stays there.
    const double r = std::sqrt(P.X * P.X + P.Y * P.Y);
    const double a = std::atan2(P.Y, P.X);
    P.X = r * std::cos(a + angle);
    P.Y = r * std::sin(a + angle);
}

void RotatePoint3DAround(TCadPoint3D& P, const TCadPoint3D& B, double angle)
{
    // Moves B to the origin, turns, and moves back. B must be a different object from P, since the
    // first step already changes P and the last one still needs the old B.
    SubtractPoint3D(P, B);
    RotatePoint3D(P, angle);
    AddPoint3D(P, B);
}

double BearingPoint3D(const TCadPoint3D& P, const TCadPoint3D& Q)
{
    // Direction from P to Q in radians, counter-clockwise from the positive x axis, within -pi to
    // pi.
    return std::atan2(Q.Y - P.Y, Q.X - P.X);
}

double HorizontalDistance3D(const TCadPoint3D& P, const TCadPoint3D& Q)
{
    return Distance2D(P.X, P.Y, Q.X, Q.Y);
}

double Distance3D(const TCadPoint3D& P, const TCadPoint3D& Q)
{
    return std::sqrt((Q.X - P.X) * (Q.X - P.X) + (Q.Y - P.Y) * (Q.Y - P.Y) + (Q.Z - P.Z) * (Q.Z - P.Z));
}

bool SameCoords3D(double x1, double y1, double z1, double x2, double y2, double z2)
{
    return SamePoint3DWithin({x1, y1, z1}, {x2, y2, z2}, 0.0001);
}

bool SamePoint3D(const TCadPoint3D& P, const TCadPoint3D& Q)
{
    return SamePoint3DWithin(P, Q, 0.0001);
}

bool SamePoint3DWithin(const TCadPoint3D& P, const TCadPoint3D& Q, double tolerance)
{
    // The comparison is strict and made per axis, not on the distance, so a tolerance of 0 matches
    // nothing, not even identical points.
    return std::fabs(P.X - Q.X) < tolerance && std::fabs(P.Y - Q.Y) < tolerance && std::fabs(P.Z - Q.Z) < tolerance;
}

bool EqualPoint3D(const TCadPoint3D& P, const TCadPoint3D& Q)
{
    // Exact comparison without tolerance; PointIndex and IsClosed depend on it, whereas Equals
    // uses the tolerant SamePoint3D.
    return P.X == Q.X && P.Y == Q.Y && P.Z == Q.Z;
}

bool Point3DInRect(const TCadPoint3D& P, double xmin, double ymin, double xmax, double ymax)
{
    return xmin <= P.X && P.X <= xmax && ymin <= P.Y && P.Y <= ymax;
}

QString Point3DToText(const TCadPoint3D& P, int n)
{
    return FloatToTextRounded(P.X, n) + ' ' + FloatToTextRounded(P.Y, n) + ' ' + FloatToTextRounded(P.Z, n);
}

void SwapXY(TPoint2D& P)
{
    std::swap(P.x, P.y);
}

QString JustificationText(int code)
{
    switch (code) {
    case 0: return QStringLiteral("LT");
    case 2: return QStringLiteral("RT");
    case 6: return QStringLiteral("CT");
    case 10: return QStringLiteral("RB");
    case 14: return QStringLiteral("CB");
    case 24: return QStringLiteral("LC");
    case 25: return QStringLiteral("L");
    case 26: return QStringLiteral("RC");
    case 27: return QStringLiteral("R");
    case 30: return QStringLiteral("CC");
    case 31: return QStringLiteral("C");
    default: return QStringLiteral("LB");
    }
}

namespace {

[[noreturn]] void IndexError(int i)
{
    throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
}

void RequireRoom(size_t size, int count)
{
    // A negative count turns into a huge size_t and therefore raises as well.
    if (size < static_cast<size_t>(count))
        throw std::out_of_range("Array too small for " + std::to_string(count) + " points");
}

} // namespace

void PointListToXY(const TPointList& list, std::span<double> x, std::span<double> y)
{
    // Checked before the first write, so arrays that are too short are left untouched; values
    // beyond Count are not changed either.
    RequireRoom(std::min(x.size(), y.size()), list.Count());
    for (int i = 0; i < list.Count(); ++i) {
        x[i] = list.GetX(i);
        y[i] = list.GetY(i);
    }
}

TPointList::TPointList(const TPointList& other)
{
    // The unique_ptr elements cannot be copied, so a copy creates new points and the two lists
    // share none.
    AddPointList(other);
}

TPointList& TPointList::operator=(const TPointList& other)
{
    if (this != &other) {
        // The copy is finished before points_ is replaced, so the list keeps its old points if an
        // allocation fails on the way.
        TPointList copy(other);
        points_ = std::move(copy.points_);
    }
    return *this;
}

TCadPoint3D& TPointList::At(int i)
{
    if (i < 0 || i >= Count())
        IndexError(i);
    return *points_[i];
}

const TCadPoint3D& TPointList::At(int i) const
{
    if (i < 0 || i >= Count())
        IndexError(i);
    return *points_[i];
}

void TPointList::AddPoint(double X, double Y, double Z)
{
    points_.push_back(std::make_unique<TCadPoint3D>(TCadPoint3D{X, Y, Z}));
}

void TPointList::AddPoint(const TCadPoint3D& pt)
{
    // The vector holds pointers, so growing it does not move the points themselves; pt may
    // therefore refer to a point of this list.
    points_.push_back(NewPoint3D(pt));
}

void TPointList::InsertPoint(int Index, double X, double Y, double Z)
{
    InsertPoint(Index, TCadPoint3D{X, Y, Z});
}

void TPointList::InsertPoint(int Index, const TCadPoint3D& pt)
{
    // Index equal to Count is allowed here, unlike in At, and appends.
    if (Index < 0 || Index > Count())
        IndexError(Index);
    points_.insert(points_.begin() + Index, NewPoint3D(pt));
}

void TPointList::DeletePoint(int Index)
{
    // Called only for its range check, since erasing at an invalid position would be undefined
    // behaviour.
    At(Index);
    points_.erase(points_.begin() + Index);
}

void TPointList::AddPointList(const TPointList& PointList)
{
    const int n = PointList.Count(); // the list may be this one
    for (int i = 0; i < n; ++i)
        AddPoint(PointList.At(i));
}

void TPointList::AddPointArray(const TCadPoint3DArray& PointArray)
{
    for (const TCadPoint3D& p : PointArray)
        AddPoint(p);
}

TPointList& TPointList::WithArrays(std::span<const double> X, std::span<const double> Y, std::span<const double> Z,
                                   int ptcount)
{
    // Appends to what the list already holds and returns the list for chaining. The arrays may be
    // longer than ptcount; the surplus is ignored.
    RequireRoom(std::min({X.size(), Y.size(), Z.size()}), ptcount);
    for (int i = 0; i < ptcount; ++i)
        AddPoint(X[i], Y[i], Z[i]);
    return *this;
}

TPointList& TPointList::WithXYZSpaceSeparatedText(const QString& cstext)
{
    const QStringList items = SplitToList(cstext, QStringLiteral(" "), false);
    // An incomplete triple at the end is dropped: with 7 items k takes the values 0 and 3, giving
    // two points, and the seventh item is ignored.
    for (qsizetype k = 0; k + 2 < items.size(); k += 3)
        AddPoint(TextToFloatDot(items[k]), TextToFloatDot(items[k + 1]), TextToFloatDot(items[k + 2]));
    return *this;
}

void TPointList::ToArrays(std::span<double> xa, std::span<double> ya, std::span<double> za) const
{
    RequireRoom(std::min({xa.size(), ya.size(), za.size()}), Count());
    for (int i = 0; i < Count(); ++i) {
        xa[i] = points_[i]->X;
        ya[i] = points_[i]->Y;
        za[i] = points_[i]->Z;
    }
}

void TPointList::ToArray(TCadPoint3DArray& a) const
{
    // Replaces the former content of the array, whereas ToArrays needs storage that is already
    // large enough.
    a.resize(points_.size());
    for (size_t i = 0; i < points_.size(); ++i)
        a[i] = *points_[i];
}

void TPointList::Coordinates(std::vector<double>& x, std::vector<double>& y, std::vector<double>* z) const
{
    x.resize(points_.size());
    y.resize(points_.size());
    if (z)
        z->resize(points_.size());
    for (size_t i = 0; i < points_.size(); ++i) {
        x[i] = points_[i]->X;
        y[i] = points_[i]->Y;
        if (z)
            (*z)[i] = points_[i]->Z;
    }
}

void TPointList::GetBoundingBox(TCadPoint3D& MinPoint, TCadPoint3D& MaxPoint) const
{
    // The six fields are passed by reference and written directly, so MinPoint and MaxPoint must
    // be two different objects.
    GetBoundingBox(MinPoint.X, MinPoint.Y, MinPoint.Z, MaxPoint.X, MaxPoint.Y, MaxPoint.Z);
}

void TPointList::GetBoundingBox(double& minx, double& miny, double& minz, double& maxx, double& maxy,
                                double& maxz) const
{
    minx = miny = minz = 1e300;
    maxx = maxy = maxz = -1e300;
    for (const auto& p : points_) {
        minx = std::min(minx, p->X);
        miny = std::min(miny, p->Y);
        minz = std::min(minz, p->Z);
        maxx = std::max(maxx, p->X);
        maxy = std::max(maxy, p->Y);
        maxz = std::max(maxz, p->Z);
    }
}

void TPointList::CenterOfMass(double& X, double& Y, double& Z) const
{
    X = Y = Z = 0.0;
    // Leaves the zeros in place and avoids dividing by a count of 0. Otherwise each listed point
    // weighs the same, so a closing point that repeats the first counts twice.
    if (points_.empty())
        return;
    for (const auto& p : points_) {
        X += p->X;
        Y += p->Y;
        Z += p->Z;
    }
    X /= Count();
    Y /= Count();
    Z /= Count();
}

void TPointList::Translate(const TCadPoint3D& pt)
{
    // pt must not refer to a point of this list: that point would change during the loop and later
    // points would get another shift. The same holds for the factors in Multiply.
    for (auto& p : points_)
        AddPoint3D(*p, pt);
}

void TPointList::Multiply(const TCadPoint3D& pt)
{
    for (auto& p : points_)
        MultiplyPoint3D(*p, pt);
}

void TPointList::Rotate(const TCadPoint3D& BasePoint, double Rotation)
{
    // BasePoint must be a separate object for the reason given at RotatePoint3DAround; copy it
    // first when it comes from this list.
    for (auto& p : points_)
        RotatePoint3DAround(*p, BasePoint, Rotation);
}

void TPointList::Scale(const TCadPoint3D& BasePoint, double ScaleFactor)
{
    for (auto& p : points_)
        ScalePoint3DAround(*p, BasePoint, ScaleFactor);
}

int TPointList::PointIndex(double aX, double aY, double aZ) const
{
    // Returns the first exact match, z included, or -1 when there is none.
    for (int i = 0; i < Count(); ++i)
        if (EqualPoint3D(*points_[i], {aX, aY, aZ}))
            return i;
    return -1;
}

bool TPointList::IsClosed() const
{
    // Looks for a repeated first point, z included. A single point counts as closed, and an empty
    // list raises std::out_of_range.
    return EqualPoint3D(At(0), At(Count() - 1));
}

int TPointList::SegmentCount(bool Is_Closed) const
{
    // Four points have 3 segments open and 4 closed; two points closed have 2, there and back. If
    // the list already repeats its first point, closing it adds a segment of length 0.
    if (Count() < 2)
        return 0;
    return Is_Closed ? Count() : Count() - 1;
}

void TPointList::SegmentEnds(int i, const TCadPoint3D*& S, const TCadPoint3D*& E) const
{
    // No range check here: i must lie in 1..Count, which loops bounded by SegmentCount guarantee.
    S = points_[i - 1].get();
    E = i == Count() ? points_[0].get() : points_[i].get();
}

double TPointList::LengthHorizontal(bool Is_Closed) const
{
    double length = 0.0;
    for (int i = 1; i <= SegmentCount(Is_Closed); ++i) {
        const TCadPoint3D *S, *E;
        SegmentEnds(i, S, E);
        length += HorizontalDistance3D(*S, *E);
    }
    return length;
}

double TPointList::Distance(int segmentIndexOneBased) const
{
    // Covers only the listed segments 1..Count-1; the closing segment is not reachable, as an
    // index of Count raises.
    return HorizontalDistance3D(At(segmentIndexOneBased - 1), At(segmentIndexOneBased));
}

double TPointList::Area() const
{
    // Makes an empty list raise instead of returning 0.
    At(0);
    double sum = 0.0;
    for (int i = 0; i < Count(); ++i) {
        const TCadPoint3D& p = *points_[i];
        // The modulo closes the outline. The square (0,0), (0,1), (1,1), (1,0) gives the terms 0,
        // 1, 1, 0 and so the area 1. A repeated first point adds a term of 0.
        const TCadPoint3D& q = *points_[(i + 1) % Count()];
        sum += p.Y * q.X - p.X * q.Y;
    }
    return sum / 2;
}

bool TPointList::IsPointInPolygon(double X, double Y) const
{
    std::vector<double> x, y;
    Coordinates(x, y);
    return PointInPolygon(x, y, Count() - 1, X, Y);
}

bool TPointList::IsPointsInPolygon(const TPointList& Points) const
{
    std::vector<double> x, y;
    Coordinates(x, y);
    // A point that exactly equals a vertex of this polygon, z included, is accepted even if
    // PointInPolygon rejects it. An empty Points list gives true.
    for (const auto& p : Points.points_)
        if (!PointInPolygon(x, y, Count() - 1, p->X, p->Y) && PointIndex(p->X, p->Y, p->Z) < 0)
            return false;
    return true;
}

bool TPointList::IsPolylineInPolygon(const TPointList& Polyline) const
{
    // Having all vertices inside is not enough for a concave outline, where a segment can leave
    // and come back, so the segments are tested against the edges as well.
    if (!IsPointsInPolygon(Polyline))
        return false;
    const int n = Count();
    for (int s = 1; s < Polyline.Count(); ++s) {
        const TCadPoint3D& a = *Polyline.points_[s - 1];
        const TCadPoint3D& b = *Polyline.points_[s];
        // prev starts at the last point, so the first edge tested is the closing one and the
        // outline need not repeat its first point.
        for (int e = 0, prev = n - 1; e < n; prev = e++) {
            double X, Y;
            const TCadPoint3D& c = *points_[prev];
            const TCadPoint3D& d = *points_[e];
            if (SegmentIntersection(a.X, a.Y, b.X, b.Y, c.X, c.Y, d.X, d.Y, X, Y) == CrossOnBoth)
                return false;
        }
    }
    return true;
}

bool TPointList::IsIntersectRect(double xBL, double yBL, double xTR, double yTR, bool Is_Closed) const
{
    for (int i = 1; i <= SegmentCount(Is_Closed); ++i) {
        const TCadPoint3D *S, *E;
        SegmentEnds(i, S, E);
        if (SegmentIntersectsRect(S->X, S->Y, E->X, E->Y, xBL, yBL, xTR, yTR))
            return true;
    }
    return false;
}

const TCadPoint3D* TPointList::GetHorizontalClosestPoint(const TCadPoint3D& RefPoint) const
{
    const TCadPoint3D* best = nullptr;
    double bestDistance = 0.0;
    for (const auto& p : points_) {
        const double d = HorizontalDistance3D(*p, RefPoint);
        // The strict comparison keeps the earliest of equally near points. The returned pointer
        // refers to the list's own point and is valid only until that point is deleted or the list
        // is cleared, reassigned or destroyed.
        if (!best || d < bestDistance) {
            best = p.get();
            bestDistance = d;
        }
    }
    return best;
}

TCadPoint3D TPointList::GetHorizontalClosestCenterPoint(const TCadPoint3D& RefPoint, bool Is_Closed) const
{
    TCadPoint3D best;
    double bestDistance = 0.0;
    for (int i = 1; i <= SegmentCount(Is_Closed); ++i) {
        const TCadPoint3D *S, *E;
        SegmentEnds(i, S, E);
        const TCadPoint3D mid{(S->X + E->X) / 2, (S->Y + E->Y) / 2, (S->Z + E->Z) / 2};
        const double d = HorizontalDistance3D(mid, RefPoint);
        // The first midpoint is taken unconditionally, because bestDistance holds no real distance
        // yet.
        if (i == 1 || d < bestDistance) {
            best = mid;
            bestDistance = d;
        }
    }
    return best;
}

std::optional<TCadPoint3D> TPointList::GetHorizontalClosestProjectedPoint(const TCadPoint3D& RefPoint,
                                                                          bool Is_Closed) const
{
    double fromBegin, fromSegment, fromRef;
    int segment;
    return GetHorizontalClosestProjectedPoint(RefPoint, Is_Closed, fromBegin, fromSegment, fromRef, segment);
}

std::optional<TCadPoint3D> TPointList::GetHorizontalClosestProjectedPoint(const TCadPoint3D& RefPoint,
                                                                          bool Is_Closed,
                                                                          double& DistanceFromBegin,
                                                                          double& DistanceFromSegmentBegin,
                                                                          double& DistanceFromRef,
                                                                          int& SegmentIndex) const
{
    // Returns before any output parameter is written, so callers must not read them when there is
    // no result.
    if (points_.empty())
        return std::nullopt;
    // The first point is the starting candidate. After that each segment only has to offer its
    // inner part or its end, because its start was already considered.
    TCadPoint3D result = *points_[0];
    DistanceFromRef = HorizontalDistance3D(result, RefPoint);
    DistanceFromBegin = 0.0;
    DistanceFromSegmentBegin = 0.0;
    SegmentIndex = 0;
    double sum = 0.0;
    for (int i = 1; i <= SegmentCount(Is_Closed); ++i) {
        const TCadPoint3D *S, *E;
        SegmentEnds(i, S, E);
        const double c = HorizontalDistance3D(*S, *E);
        const double a = HorizontalDistance3D(RefPoint, *S);
        const double b = HorizontalDistance3D(RefPoint, *E);
        // The foot of the perpendicular lies within the segment when the angle at the nearer end
        // is acute. For S (0,0), E (10,0) and RefPoint (3,4), a² + c² = 125 exceeds b² = 65, so it
        // does; for (-3,4), 125 is below 185. Segments of length 0 are excluded, which also
        // protects the division by c below.
        const bool inside = c != 0.0 && (b > a ? a * a + c * c > b * b : b * b + c * c > a * a);
        if (inside) {
            double along, offset;
            ProjectOnSegment(RefPoint.X, RefPoint.Y, S->X, S->Y, E->X, E->Y, along, offset);
            // The offset carries a sign, hence the absolute value. Equal distances keep the
            // earlier candidate.
            if (std::fabs(offset) < DistanceFromRef) {
                DistanceFromRef = std::fabs(offset);
                SegmentIndex = i;
                DistanceFromBegin = sum + along;
                DistanceFromSegmentBegin = along;
                PointAlongSegment(S->X, S->Y, E->X, E->Y, along, result.X, result.Y);
                result.Z = S->Z + (E->Z - S->Z) * along / c;
            }
        } else if (b < DistanceFromRef) {
            result = *E;
            DistanceFromRef = b;
            DistanceFromBegin = sum + c;
            DistanceFromSegmentBegin = c;
            SegmentIndex = i; // the end of segment i, measured along segment i
        }
        // Added only after the segment is handled, so sum is the length before segment i while its
        // candidates are measured.
        sum += c;
    }
    return result;
}

std::optional<TCadPoint3D> TPointList::GetHorizontalProjectedPoint(double DistanceFromBegin, bool Is_Closed) const
{
    int segment;
    return GetHorizontalProjectedPoint(DistanceFromBegin, Is_Closed, segment);
}

std::optional<TCadPoint3D> TPointList::GetHorizontalProjectedPoint(double DistanceFromBegin, bool Is_Closed,
                                                                   int& SegmentIndex) const
{
    SegmentIndex = -1;
    double a = 0.0;
    for (int i = 1; i <= SegmentCount(Is_Closed); ++i) {
        const TCadPoint3D *S, *E;
        SegmentEnds(i, S, E);
        const double b = HorizontalDistance3D(*S, *E);
        // For points (0,0), (10,0), (10,5) and distance 12, the second segment matches with a = 10
        // and d = 2, giving (10,2). The half-open range assigns a shared corner to the segment
        // ending there, and no segment of length 0 can match, so b is not 0 in the division.
        if (a < DistanceFromBegin && DistanceFromBegin <= a + b) {
            const double d = DistanceFromBegin - a;
            TCadPoint3D p;
            PointAlongSegment(S->X, S->Y, E->X, E->Y, d, p.X, p.Y);
            p.Z = S->Z + (E->Z - S->Z) * d / b;
            // Zero-based start point, one less than the one-based segment number that
            // GetHorizontalClosestProjectedPoint reports.
            SegmentIndex = i - 1;
            return p;
        }
        a += b;
    }
    return std::nullopt;
}

bool TPointList::Equals(const TPointList& PointList, bool IgnoreDirection) const
{
    const int n = Count();
    if (PointList.Count() != n)
        return false;
    // Compares by position within the tolerance of SamePoint3D, so closed outlines that start at
    // different corners are not equal. Reversed, index i is matched with n - 1 - i. Two empty
    // lists are equal.
    auto matches = [&](bool reversed) {
        for (int i = 0; i < n; ++i)
            if (!SamePoint3D(*points_[i], *PointList.points_[reversed ? n - 1 - i : i]))
                return false;
        return true;
    };
    return matches(false) || (IgnoreDirection && matches(true));
}

bool TPointList::SimplifyPolyline(bool Is_Closed, double tolerance)
{
    const int n = Count();
    if (n < 2 || (n < 3 && !IsClosed()) || (Is_Closed && n < 4))
        return false;
    std::vector<bool> removed(n, false);
    // Point 0 is not a candidate, and neither is the last point of an open polyline, so the ends
    // stay. For a closed one the last point is tested against point 0 as its successor.
    const int last = Is_Closed ? n - 1 : n - 2;
    int kept = 0;
    for (int c = 1; c <= last; ++c) {
        // P is the last point kept, not simply the previous one. With (0,0), (5,0), (10,0), (10,5)
        // and tolerance 0.1, the second point has offset 0 and goes; the third is then measured
        // from (0,0) to (10,5), lies about 4.47 away and stays.
        const TCadPoint3D& P = *points_[kept];
        const TCadPoint3D& C = *points_[c];
        const TCadPoint3D& N = *points_[c + 1 < n ? c + 1 : 0];
        double along, offset;
        ProjectOnSegment(C.X, C.Y, P.X, P.Y, N.X, N.Y, along, offset);
        if (std::fabs(offset) <= tolerance)
            removed[c] = true;
        else
            kept = c;
    }
    bool any = false;
    // Points are only marked above and erased here from the back, so the remaining indices stay
    // valid.
    for (int i = n - 1; i >= 0; --i)
        if (removed[i]) {
            points_.erase(points_.begin() + i);
            any = true;
        }
    return any;
}

std::unique_ptr<TPointList> TPointList::ComputeCenterLine() const
{
    // Stays an empty list, not a null pointer, when no candidate passes; the caller owns it.
    auto result = std::make_unique<TPointList>();
    TPointList copy(*this);
    // Works on a copy, so this list is unchanged. Dropping nearly straight points leaves fewer
    // ways to split the outline.
    if (copy.Count() > 4)
        copy.SimplifyPolyline(true, 0.1);
    const double L = copy.LengthHorizontal(true);
    double best = -1.0;
    const int n = copy.Count();
    std::vector<double> ax, ay, az, bx, by, bz, rx, ry, rz;
    for (int k = 1; k <= n - 3; ++k) {
        ax.clear(), ay.clear(), az.clear(), bx.clear(), by.clear(), bz.clear();
        // Points 0..k form one side. The other side is read backwards from n - 1 to k + 1, so both
        // run in the same direction; the segments k to k + 1 and n - 1 to 0 are the short ends
        // between them. With n = 4 and k = 1 the sides are 0, 1 and 3, 2.
        for (int i = 0; i <= k; ++i) {
            ax.push_back(copy.points_[i]->X);
            ay.push_back(copy.points_[i]->Y);
            az.push_back(copy.points_[i]->Z);
        }
        for (int i = n - 1; i >= k + 1; --i) {
            bx.push_back(copy.points_[i]->X);
            by.push_back(copy.points_[i]->Y);
            bz.push_back(copy.points_[i]->Z);
        }
        const int na = static_cast<int>(ax.size());
        const int nb = static_cast<int>(bx.size());
        const double lenA = PolylineLength(ax, ay, na);
        const double lenB = PolylineLength(bx, by, nb);
        // Each side must exceed a fifth of the whole outline, which discards splits where one side
        // is little more than an end. For a 10 by 2 rectangle the limit is 24 / 5 = 4.8, so sides
        // of 10 pass and sides of 2 do not.
        if (lenA > L / 5 && lenB > L / 5) {
            int count = 0;
            CenterLinePoints(ax, ay, az, na, bx, by, bz, nb, true, rx, ry, rz, count);
            if (count >= 2) {
                const double t = PolylineLength(rx, ry, count);
                // The line may not be much longer than the mean of the sides, the sides must be of
                // similar length, and the line must beat the longest accepted so far. Sides of 10
                // and 10 with t = 10 pass, since 10 > 9 and 0 < 5.
                if ((lenA + lenB) / 2 > 0.9 * t && t > best && std::fabs(lenA - lenB) < 0.5 * t) {
                    // Pulls both ends inward by 0.0001, because an end lying exactly on the
                    // outline could fail the polygon test. This needs the two points ensured by
                    // count >= 2.
                    PointAlongSegment(rx[0], ry[0], rx[1], ry[1], 0.0001, rx[0], ry[0]);
                    PointAlongSegment(rx[count - 1], ry[count - 1], rx[count - 2], ry[count - 2], 0.0001,
                                      rx[count - 1], ry[count - 1]);
                    auto line = std::make_unique<TPointList>();
                    line->WithArrays(rx, ry, rz, count);
                    // Tested against the original outline, not the simplified copy. best rises
                    // only after this test, so a rejected line does not block a shorter valid one.
                    if (IsPolylineInPolygon(*line)) {
                        result = std::move(line);
                        best = t;
                    }
                }
            }
        }
        std::rotate(copy.points_.rbegin(), copy.points_.rbegin() + 1, copy.points_.rend());
    }
    return result;
}

QString TPointList::GetXYXSpaceSeparatedText() const
{
    QStringList values;
    // Values are in the order WithXYZSpaceSeparatedText reads, but digits beyond the fourth
    // decimal are lost on the way. An empty list gives an empty text.
    for (const auto& p : points_)
        values << FloatToTextRounded(p->X, 4) << FloatToTextRounded(p->Y, 4) << FloatToTextRounded(p->Z, 4);
    return values.join(' ');
}
