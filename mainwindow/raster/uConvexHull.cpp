/*
 * Builds a convex hull in place with a Graham scan. ConvexHull drops repeats, takes out the pivot,
 * sorts the rest around it with SortPointsByKey, removes points that make no left turn and puts
 * the pivot back at the end. The array is altered even when the answer is false.
 */
#include "mainwindow/raster/uConvexHull.h"

#include <algorithm>
#include <cmath>
#include <utility>

void SortPointsByKey(TCadPointArray& points, std::vector<double>& keys, int first, int last)
{
    while (first < last) {
        // Copied, because the swaps below may move the element. Both inner loops stop at a key
        // equal to it, so they need no bounds check.
        const double value = keys[size_t((first + last) / 2)];
        int i = first, j = last;
        while (i <= j) {
            while (keys[size_t(i)] < value)
                ++i;
            while (keys[size_t(j)] > value)
                --j;
            if (i <= j) {
                std::swap(points[size_t(i)], points[size_t(j)]);
                std::swap(keys[size_t(i)], keys[size_t(j)]);
                ++i;
                --j;
            }
        }
        // The smaller part recursively, the larger one in this loop: the depth stays logarithmic.
        if (j - first < last - i) {
            if (first < j)
                SortPointsByKey(points, keys, first, j);
            first = i;
        } else {
            if (i < last)
                SortPointsByKey(points, keys, i, last);
            last = j;
        }
    }
}

namespace {

// Compares coordinates exactly and keeps the first of equal points in its place. A second copy of
// the pivot would later give the key 0 / 0.
void DropRepeats(TCadPointArray& points)
{
    TCadPointArray distinct;
    distinct.reserve(points.size());
    for (const TCadPoint& p : points)
        if (std::none_of(distinct.begin(), distinct.end(), [&](const TCadPoint& q) { return q.x == p.x && q.y == p.y; }))
            distinct.push_back(p);
    points = std::move(distinct);
}

// Twice the signed area of the triangle: positive for a left turn a, b, c.
double Turn(const TCadPoint& a, const TCadPoint& b, const TCadPoint& c)
{
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

} // namespace

bool ConvexHull(TCadPointArray& points)
{
    DropRepeats(points);
    const size_t n = points.size();
    if (n < 3)
        return false;
    if (n == 3)
        return Turn(points[0], points[1], points[2]) != 0;

    size_t pivotIndex = 0;
    for (size_t i = 1; i < n; ++i) {
        const TCadPoint& p = points[i];
        const TCadPoint& q = points[pivotIndex];
        // On equal y the rightmost point wins, so the others at that height lie to its left and
        // sort last.
        if (p.y < q.y || (p.y == q.y && p.x > q.x))
            pivotIndex = i;
    }
    const TCadPoint pivot = points[pivotIndex];
    points[pivotIndex] = points.back();
    points.pop_back();

    std::vector<double> keys(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const double dx = pivot.x - points[i].x, dy = pivot.y - points[i].y;
        // The negated cosine of the angle around the pivot, rising from -1 at the right to 1 at
        // the left: seen from (0, 0), the point (1, 1) gets -0.71, (0, 1) gets 0 and (-1, 1) gets
        // 0.71.
        keys[i] = dx / std::hypot(dx, dy);
    }
    SortPointsByKey(points, keys, 0, int(points.size()) - 1);

    size_t j = 1;
    while (j + 1 < points.size()) {
        const TCadPoint& prev = points[j - 1];
        const TCadPoint& cur = points[j];
        const TCadPoint& next = points[j + 1];
        if ((prev.x - cur.x) * (next.y - cur.y) - (next.x - cur.x) * (prev.y - cur.y) < 0) {
            ++j;
        } else {
            points.erase(points.begin() + std::ptrdiff_t(j));
            // Removing a point changes the turn at the one before it, so that one is tested again.
            j = j > 1 ? j - 1 : 1;
        }
    }
    points.push_back(pivot);

    // No width: every point on the line through the pivot and the first one.
    bool wide = false;
    for (size_t i = 1; i + 1 < points.size() && !wide; ++i)
        wide = Turn(points.back(), points[0], points[i]) != 0;
    return points.size() >= 3 && wide;
}
