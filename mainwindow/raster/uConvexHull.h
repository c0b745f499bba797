// The convex hull of the points of a picked polygon: the pivot of the smallest y, the others sorted
// by their angle around it, and a scan that keeps strict left turns.
#pragma once

#include <vector>

struct TCadPoint {
    double x = 0, y = 0;
};
using TCadPointArray = std::vector<TCadPoint>;

// Sorts points[first..last] by ascending keys (quicksort on the key of the middle index); points and
// keys move together.
void SortPointsByKey(TCadPointArray& points, std::vector<double>& keys, int first, int last);

// Replaces the points by their convex hull, counter-clockwise and ending with the pivot. Repeated
// points are dropped first (a closed polyline repeats its first vertex); three distinct points stay
// as they are, in their order. False when fewer than three distinct points remain, or the hull has
// no width (all points on one line).
bool ConvexHull(TCadPointArray& points);
