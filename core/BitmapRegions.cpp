// Polygon areas and rectangles of the raster editing, on the bitmap's span routines.
#include "core/Bitmap.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>

namespace {

struct Span {
    int x0, x1;
};

// The pixels of row y that the edge from a to b passes: the part of the edge inside the row's band,
// widened to the pixels it touches.
bool OutlineSpan(QPoint a, QPoint b, int y, Span& span)
{
    const double ay = a.y(), by = b.y();
    const double top = std::min(ay, by), bottom = std::max(ay, by);
    if (y < top || y > bottom)
        return false;
    double lo = 0, hi = 0;
    if (a.y() == b.y()) {
        lo = std::min(a.x(), b.x());
        hi = std::max(a.x(), b.x());
    } else {
        const double y0 = std::max(y - 0.5, top), y1 = std::min(y + 0.5, bottom);
        const double slope = (b.x() - double(a.x())) / (by - ay);
        const double xa = a.x() + (y0 - ay) * slope, xb = a.x() + (y1 - ay) * slope;
        lo = std::min(xa, xb);
        hi = std::max(xa, xb);
    }
    // Kept in the range of int before the conversion; the caller clips to the bitmap.
    lo = std::clamp(lo, -2.0, 2147483000.0);
    hi = std::clamp(hi, -2.0, 2147483000.0);
    span.x0 = static_cast<int>(std::floor(lo + 0.5));
    span.x1 = std::max(span.x0, static_cast<int>(std::ceil(hi + 0.5)) - 1);
    return true;
}

// Calls apply(y, x0, x1) once for every run of the polygon's area on each row of the bitmap, runs of
// one row neither overlapping nor touching.
template <typename Apply>
void ForEachAreaRun(const std::vector<QPoint>& polygon, int width, int height, Apply&& apply)
{
    if (polygon.empty() || width <= 0 || height <= 0)
        return;
    const QRect bounds = PolygonPixelBounds(polygon);
    const int yStart = std::max(0, bounds.top()), yEnd = std::min(height - 1, bounds.bottom());
    const size_t n = polygon.size();
    std::vector<double> crossings;
    std::vector<Span> spans;
    for (int y = yStart; y <= yEnd; ++y) {
        spans.clear();
        crossings.clear();
        for (size_t i = 0; i < n; ++i) {
            const QPoint a = polygon[i], b = polygon[(i + 1) % n];
            if (Span s; OutlineSpan(a, b, y, s))
                spans.push_back(s);
            // Half-open in y, so a vertex on the row counts once.
            if (n >= 3 && (a.y() <= y) != (b.y() <= y))
                crossings.push_back(a.x() + (y - double(a.y())) * (b.x() - double(a.x())) / (b.y() - double(a.y())));
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Pixels x with crossings[i] <= x < crossings[i + 1].
            const double left = std::clamp(crossings[i], -2.0, width + 2.0);
            const double right = std::clamp(crossings[i + 1], -2.0, width + 2.0);
            const int x0 = static_cast<int>(std::ceil(left)), x1 = static_cast<int>(std::ceil(right)) - 1;
            if (x0 <= x1)
                spans.push_back({x0, x1});
        }
        std::sort(spans.begin(), spans.end(), [](const Span& l, const Span& r) { return l.x0 < r.x0; });
        int runStart = 0, runEnd = -2;
        bool open = false;
        for (const Span& s : spans) {
            const int x0 = std::max(s.x0, 0), x1 = std::min(s.x1, width - 1);
            if (x0 > x1)
                continue;
            if (open && x0 <= runEnd + 1) {
                runEnd = std::max(runEnd, x1);
                continue;
            }
            if (open)
                apply(y, runStart, runEnd);
            runStart = x0;
            runEnd = x1;
            open = true;
        }
        if (open)
            apply(y, runStart, runEnd);
    }
}

} // namespace

QRect PolygonPixelBounds(const std::vector<QPoint>& polygon)
{
    if (polygon.empty())
        return {};
    int minX = polygon[0].x(), maxX = minX, minY = polygon[0].y(), maxY = minY;
    for (const QPoint& p : polygon) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    return QRect(QPoint(minX, minY), QPoint(maxX, maxY));
}

void Bitmap::FillPolygonArea(const std::vector<QPoint>& polygon, uint32_t value)
{
    ForEachAreaRun(polygon, width_, height_, [&](int y, int x0, int x1) { FillRect(QRect(x0, y, x1 - x0 + 1, 1), value); });
}

void Bitmap::InvertPolygon(const std::vector<QPoint>& polygon)
{
    ForEachAreaRun(polygon, width_, height_, [&](int y, int x0, int x1) { InvertRect(QRect(x0, y, x1 - x0 + 1, 1)); });
}

QRect Bitmap::Clipped(const QRect& rect) const
{
    const QRect r = rect.normalized().intersected(QRect(0, 0, width_, height_));
    return r.isEmpty() ? QRect() : r;
}

Bitmap Bitmap::CopyRect(const QRect& rect) const
{
    const QRect r = Clipped(rect);
    if (!dib_ || r.isEmpty())
        return {};
    // FreeImage counts rows from the top here and keeps the palette and resolution.
    return Bitmap(FreeImage_Copy(dib_, r.left(), r.top(), r.right() + 1, r.bottom() + 1));
}
