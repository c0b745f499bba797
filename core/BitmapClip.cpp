// Cutting a part out of a bitmap: the 1:1 copy of CopyPixels, optionally limited to a polygon by the
// non-zero winding rule, with the rest of the target filled in the same pass.
#include "core/Bitmap.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>

namespace {

struct Crossing {
    double x;
    int dir;
};

} // namespace

Bitmap Bitmap::BlankLike(int width, int height) const
{
    if (!dib_)
        return {};
    Bitmap b(width, height, bits_, rgb565_);
    if (b.IsNull())
        return b;
    for (int i = 0; i < PaletteSize() && i < b.PaletteSize(); ++i)
        b.SetPaletteColor(i, PaletteColor(i));
    b.SetDotsPerMeter(DotsPerMeterX(), DotsPerMeterY());
    b.FillRect(QRect(0, 0, width, height), b.ValueForColor(qRgb(255, 255, 255)));
    return b;
}

bool Bitmap::CopyFrom(const Bitmap& source, QPoint from)
{
    if (!top_ || !source.top_ || source.bits_ != bits_)
        return false;
    // The target columns and rows whose source pixels exist.
    CopyPixels(source, QRect(from, QSize(width_, height_)), QPoint(0, 0));
    return true;
}

bool Bitmap::CopyFrom(const Bitmap& source, QPoint from, const std::vector<QPointF>& clip, uint32_t outside)
{
    if (!top_ || !source.top_ || source.bits_ != bits_)
        return false;
    const int sx0 = std::max(0, -from.x()), sx1 = std::min(width_, source.width_ - from.x()) - 1;
    const size_t n = clip.size();
    std::vector<Crossing> crossings;
    for (int y = 0; y < height_; ++y) {
        const double yc = y + 0.5;
        const int sy = y + from.y();
        const bool rowInSource = sy >= 0 && sy < source.height_;
        crossings.clear();
        for (size_t i = 0; i < n && n >= 3; ++i) {
            const QPointF a = clip[i], b = clip[(i + 1) % n];
            if ((a.y() <= yc) != (b.y() <= yc))
                crossings.push_back({a.x() + (yc - a.y()) * (b.x() - a.x()) / (b.y() - a.y()), b.y() > a.y() ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
        int next = 0; // the first column not yet written
        int winding = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].dir;
            if (winding == 0)
                continue;
            // Columns whose centres lie in [crossings[i], crossings[i + 1]).
            const double left = std::clamp(crossings[i].x - 0.5, -1.0, double(width_));
            const double right = std::clamp(crossings[i + 1].x - 0.5, -1.0, double(width_));
            int x0 = std::max(next, int(std::ceil(left)));
            const int x1 = std::min(width_, int(std::ceil(right))) - 1;
            if (x0 > x1)
                continue;
            if (x0 > next)
                FillSpan(y, next, x0 - 1, outside);
            // Inside the polygon but outside the source: left as the outside.
            const int c0 = std::max(x0, sx0), c1 = std::min(x1, sx1);
            if (!rowInSource || c0 > c1) {
                FillSpan(y, x0, x1, outside);
            } else {
                if (c0 > x0)
                    FillSpan(y, x0, c0 - 1, outside);
                CopyPixels(source, QRect(c0 + from.x(), sy, c1 - c0 + 1, 1), QPoint(c0, y));
                if (x1 > c1)
                    FillSpan(y, c1 + 1, x1, outside);
            }
            x0 = x1 + 1;
            next = x0;
        }
        if (next < width_)
            FillSpan(y, next, width_ - 1, outside);
    }
    return true;
}
