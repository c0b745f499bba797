// Small planar records: a point and an axis-parallel rectangle, with their helpers.
#pragma once

struct TPoint2D {
    double x = 0.0;
    double y = 0.0;
};

// Lower-left and upper-right corners; the helpers expect xBL <= xTR and yBL <= yTR unless they normalise.
struct TRect2D {
    double xBL = 0.0;
    double yBL = 0.0;
    double xTR = 0.0;
    double yTR = 0.0;
};

TPoint2D MakePoint2D(double x, double y);
TRect2D MakeRect2D(double xBL, double yBL, double xTR, double yTR);
// Borders included.
bool Rect2DContains(const TRect2D& rect, const TPoint2D& point);
// The common part of R1 and R2 and true when it has positive width and height; the result's fields
// of an axis are written only when that axis overlaps.
bool IntersectRect2D(TRect2D& result, const TRect2D& R1, const TRect2D& R2);
// Exchanges each pair of coordinates that stands in the wrong order.
TRect2D NormalizeRect2D(const TRect2D& rect);
