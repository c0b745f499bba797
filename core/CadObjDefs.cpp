/*
 * Builds and tests flat points and rectangles as plain values. Intersection works axis by axis
 * through one interval helper, and nothing is kept between calls.
 */
#include "core/CadObjDefs.h"

#include <utility>

namespace {

// One axis of IntersectRect2D: [a1, b1] of the first rectangle against [a2, b2] of the second.
bool IntersectInterval(double a1, double b1, double a2, double b2, double& low, double& high)
{
    // The strict comparisons reject intervals that merely touch or have no width: [0, 5] and [3,
    // 8] give 3 to 5, while [0, 3] and [3, 8] reach the final else.
    if (a1 <= a2 && a2 < b1 && b1 <= b2) {
        low = a2;
        high = b1;
    } else if (a2 <= a1 && a1 < b2 && b2 <= b1) {
        low = a1;
        high = b2;
    } else if (a1 <= a2 && a2 < b2 && b2 <= b1) {
        low = a2;
        high = b2;
    } else if (a2 <= a1 && a1 < b1 && b1 <= b2) {
        low = a1;
        high = b1;
    } else {
        return false;
    }
    return true;
}

} // namespace

TPoint2D MakePoint2D(double x, double y)
{
    return {x, y};
}

TRect2D MakeRect2D(double xBL, double yBL, double xTR, double yTR)
{
    return {xBL, yBL, xTR, yTR};
}

bool Rect2DContains(const TRect2D& rect, const TPoint2D& point)
{
    return rect.xBL <= point.x && point.x <= rect.xTR && rect.yBL <= point.y && point.y <= rect.yTR;
}

bool IntersectRect2D(TRect2D& result, const TRect2D& R1, const TRect2D& R2)
{
    // The ends are passed by value, so result may be the same object as R1 or R2.
    const bool xOk = IntersectInterval(R1.xBL, R1.xTR, R2.xBL, R2.xTR, result.xBL, result.xTR);
    const bool yOk = IntersectInterval(R1.yBL, R1.yTR, R2.yBL, R2.yTR, result.yBL, result.yTR);
    return xOk && yOk;
}

TRect2D NormalizeRect2D(const TRect2D& rect)
{
    TRect2D r = rect;
    if (r.xBL > r.xTR)
        std::swap(r.xBL, r.xTR);
    if (r.yBL > r.yTR)
        std::swap(r.yBL, r.yTR);
    return r;
}
