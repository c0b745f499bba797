// Three-coordinate points with their value operations, and TPointList, an owning list of points with
// the polyline and polygon operations of the CAD element model. "Horizontal" means the x-y plane.
// A point list belongs to one thread; it has no locking.
#pragma once

#include "core/CadObjDefs.h"

#include <QString>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct TCadPoint3D {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
};
using PCadPoint3D = TCadPoint3D*;
using TCadPoint3DArray = std::vector<TCadPoint3D>;

void SetPoint3D(TCadPoint3D& P, double x, double y, double z);
void ClearPoint3D(TCadPoint3D& P);
void SetPoint3DOnes(TCadPoint3D& P);
void CopyPoint3D(TCadPoint3D& P, const TCadPoint3D& Q);
void GetPoint3DCoords(const TCadPoint3D& P, double& x, double& y, double& z);
std::unique_ptr<TCadPoint3D> NewPoint3D(const TCadPoint3D& P);
void AddPoint3D(TCadPoint3D& P, const TCadPoint3D& Q);
void SubtractPoint3D(TCadPoint3D& P, const TCadPoint3D& Q);
void MultiplyPoint3D(TCadPoint3D& P, const TCadPoint3D& Q);
void DividePoint3D(TCadPoint3D& P, const TCadPoint3D& Q);
void OffsetPoint3D(TCadPoint3D& P, double dx, double dy, double dz);
void ScalePoint3D(TCadPoint3D& P, double f);
void ScalePoint3DAround(TCadPoint3D& P, const TCadPoint3D& B, double f);
// Turns x and y about the origin by an angle in radians; z stays.
void RotatePoint3D(TCadPoint3D& P, double angle);
void RotatePoint3DAround(TCadPoint3D& P, const TCadPoint3D& B, double angle);
double BearingPoint3D(const TCadPoint3D& P, const TCadPoint3D& Q);
double HorizontalDistance3D(const TCadPoint3D& P, const TCadPoint3D& Q);
double Distance3D(const TCadPoint3D& P, const TCadPoint3D& Q);
// Each coordinate differs by less than 0.0001.
bool SameCoords3D(double x1, double y1, double z1, double x2, double y2, double z2);
bool SamePoint3D(const TCadPoint3D& P, const TCadPoint3D& Q);
bool SamePoint3DWithin(const TCadPoint3D& P, const TCadPoint3D& Q, double tolerance);
bool EqualPoint3D(const TCadPoint3D& P, const TCadPoint3D& Q);
bool Point3DInRect(const TCadPoint3D& P, double xmin, double ymin, double xmax, double ymax);
// The three coordinates with n decimals ("." as separator), separated by single blanks.
QString Point3DToText(const TCadPoint3D& P, int n = 2);
void SwapXY(TPoint2D& P);
// "LT", "RT", "CT", "RB", "CB", "LC", "L", "RC", "R", "CC", "C" for their codes, "LB" for any other.
QString JustificationText(int code);

class TPointList;
// Copies X and Y of every point into two arrays of at least Count values each.
void PointListToXY(const TPointList& list, std::span<double> x, std::span<double> y);

// Every access by an index outside 0..Count-1 raises std::out_of_range ("List index out of bounds (i)").
class TPointList {
public:
    TPointList() = default;
    TPointList(const TPointList& other);
    TPointList& operator=(const TPointList& other);
    TPointList(TPointList&&) noexcept = default;
    TPointList& operator=(TPointList&&) noexcept = default;
    virtual ~TPointList() = default;

    int Count() const { return static_cast<int>(points_.size()); }
    void Clear() { points_.clear(); }

    double GetX(int i) const { return At(i).X; }
    double GetY(int i) const { return At(i).Y; }
    double GetZ(int i) const { return At(i).Z; }
    void SetX(int i, double v) { At(i).X = v; }
    void SetY(int i, double v) { At(i).Y = v; }
    void SetZ(int i, double v) { At(i).Z = v; }
    TCadPoint3D Get_Item(int i) const { return At(i); }
    void Set_Item(int i, const TCadPoint3D& pt) { At(i) = pt; }

    void AddPoint(double X, double Y, double Z);
    void AddPoint(const TCadPoint3D& pt);
    // Index 0..Count.
    void InsertPoint(int Index, double X, double Y, double Z);
    void InsertPoint(int Index, const TCadPoint3D& pt);
    void DeletePoint(int Index);
    void AddPointList(const TPointList& PointList);
    void AddPointArray(const TCadPoint3DArray& PointArray);
    TPointList& WithArrays(std::span<const double> X, std::span<const double> Y, std::span<const double> Z,
                           int ptcount);
    // Appends a point for every complete triple of blank-separated numbers ("," or "." as separator).
    TPointList& WithXYZSpaceSeparatedText(const QString& cstext);
    // The arrays must hold at least Count values each.
    void ToArrays(std::span<double> xa, std::span<double> ya, std::span<double> za) const;
    void ToArray(TCadPoint3DArray& a) const;

    double x0() const { return At(0).X; }
    double y0() const { return At(0).Y; }
    double z0() const { return At(0).Z; }
    TCadPoint3D FirstPoint() const { return At(0); }
    TCadPoint3D LastPoint() const { return At(Count() - 1); }

    // Minima start at 1e300 and maxima at -1e300, which an empty list keeps.
    void GetBoundingBox(TCadPoint3D& MinPoint, TCadPoint3D& MaxPoint) const;
    void GetBoundingBox(double& minx, double& miny, double& minz, double& maxx, double& maxy, double& maxz) const;
    // The mean of the points, (0, 0, 0) for an empty list.
    void CenterOfMass(double& X, double& Y, double& Z) const;
    void Translate(const TCadPoint3D& pt);
    void Multiply(const TCadPoint3D& pt);
    void Rotate(const TCadPoint3D& BasePoint, double Rotation);
    void Scale(const TCadPoint3D& BasePoint, double ScaleFactor);

    int PointIndex(double aX, double aY, double aZ) const;
    bool IsClosed() const;
    double LengthHorizontal() const { return LengthHorizontal(false); }
    double LengthHorizontal(bool Is_Closed) const;
    // Horizontal distance between points s-1 and s.
    double Distance(int segmentIndexOneBased) const;
    // Shoelace area, positive for clockwise order with x to the right and y up.
    double Area() const;

    bool IsPointInPolygon(double X, double Y) const;
    bool IsPointsInPolygon(const TPointList& Points) const;
    bool IsPolylineInPolygon(const TPointList& Polyline) const;
    bool IsIntersectRect(double xBL, double yBL, double xTR, double yTR, bool Is_Closed) const;

    // The list's own point nearest to RefPoint, nullptr for an empty list.
    const TCadPoint3D* GetHorizontalClosestPoint(const TCadPoint3D& RefPoint) const;
    // The midpoint of the nearest segment, (0, 0, 0) without segments.
    TCadPoint3D GetHorizontalClosestCenterPoint(const TCadPoint3D& RefPoint, bool Is_Closed) const;
    // The point of the polyline nearest to RefPoint (z interpolated), nothing for an empty list.
    // SegmentIndex is the segment holding it (0 for the first point), DistanceFromSegmentBegin the
    // distance along that segment.
    std::optional<TCadPoint3D> GetHorizontalClosestProjectedPoint(const TCadPoint3D& RefPoint, bool Is_Closed) const;
    std::optional<TCadPoint3D> GetHorizontalClosestProjectedPoint(const TCadPoint3D& RefPoint, bool Is_Closed,
                                                                  double& DistanceFromBegin,
                                                                  double& DistanceFromSegmentBegin,
                                                                  double& DistanceFromRef, int& SegmentIndex) const;
    // The point at a distance along the polyline (0 excluded), with SegmentIndex the index of the
    // segment's start point; nothing, and SegmentIndex -1, outside the polyline.
    std::optional<TCadPoint3D> GetHorizontalProjectedPoint(double DistanceFromBegin, bool Is_Closed) const;
    std::optional<TCadPoint3D> GetHorizontalProjectedPoint(double DistanceFromBegin, bool Is_Closed,
                                                           int& SegmentIndex) const;

    bool Equals(const TPointList& PointList, bool IgnoreDirection) const;
    // Removes points within tolerance of the line through their neighbours; true when any went.
    bool SimplifyPolyline(bool Is_Closed, double tolerance);
    // The centre line of an elongated closed outline (the two edges of a road); empty when none is found.
    std::unique_ptr<TPointList> ComputeCenterLine() const;
    // "X Y Z X Y Z ..." with 4 decimals each, one line.
    QString GetXYXSpaceSeparatedText() const;

private:
    TCadPoint3D& At(int i);
    const TCadPoint3D& At(int i) const;
    // The segment from point i-1 to point i, or the closing one for i = Count.
    void SegmentEnds(int i, const TCadPoint3D*& S, const TCadPoint3D*& E) const;
    int SegmentCount(bool Is_Closed) const;
    void Coordinates(std::vector<double>& x, std::vector<double>& y, std::vector<double>* z = nullptr) const;

    std::vector<std::unique_ptr<TCadPoint3D>> points_;
};
