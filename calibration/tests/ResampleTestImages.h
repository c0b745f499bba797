// Small images and point sets shared by the resampling tests: a 24-bit source whose pixels encode their
// own position, and new-pixel to source-pixel sets of a known mapping.
#pragma once

#include "calibration/CalNewRaster.h"
#include "core/Bitmap.h"

#include <cmath>
#include <functional>

namespace resampletest {

constexpr uint32_t White = 0xFFFFFF;

// Pixel (c, r) holds c + r * width; width * height must stay below 0xFFFFFF (white marks "outside").
inline Bitmap PositionCoded(int width, int height)
{
    Bitmap b(width, height, 24);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            b.SetPixel(c, r, static_cast<uint32_t>(c + r * width));
    return b;
}

// The source pixel a new pixel took, or (-1, -1) for white.
inline void DecodePosition(const Bitmap& image, int sourceWidth, int column, int row, int& c, int& r)
{
    const uint32_t v = image.Pixel(column, row);
    if (v == White) {
        c = r = -1;
        return;
    }
    c = static_cast<int>(v % static_cast<uint32_t>(sourceWidth));
    r = static_cast<int>(v / static_cast<uint32_t>(sourceWidth));
}

// new pixel (x, y) -> source position
using Mapping = std::function<void(double x, double y, double& sx, double& sy)>;

// Points of the mapping on a grid over the new image, with optional noise on the source side.
inline TFitPointArray GridPoints(const Mapping& map, int newWidth, int newHeight, int& count, double noise = 0)
{
    TFitPointArray points{};
    count = 0;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) {
            const double x = (newWidth - 1) * (0.05 + 0.3 * i) + 0.37 * k;
            const double y = (newHeight - 1) * (0.07 + 0.29 * k) + 0.21 * i;
            double sx, sy;
            map(x, y, sx, sy);
            ++count;
            const double n = noise * std::sin(count * 1.7);
            points[static_cast<size_t>(count)] = TFitPoint{x, y, sx + n, sy - 0.7 * n, 0, 0};
        }
    return points;
}

inline TRas Placed(double x, double y, double dimx, double dimy, double rotation, int width, int height)
{
    TRas r;
    r.x = x, r.y = y, r.dimx = dimx, r.dimy = dimy, r.Rotation = rotation, r.Width = width, r.Height = height;
    return r;
}

// P1..P4 = H1..H4 = the images of the corners C1 (0, 0), C2 (0, H), C3 (W, H), C4 (W, 0) of a placed raster.
inline std::array<QPointF, 8> CornerImagesOf(const TRas& placed)
{
    std::array<QPointF, 8> images;
    const double pixels[4][2] = {{0, 0}, {0, double(placed.Height)}, {double(placed.Width), double(placed.Height)},
                                 {double(placed.Width), 0}};
    for (size_t k = 0; k < 4; ++k) {
        double X, Y;
        PixelToWorld(placed, pixels[k][0], pixels[k][1], X, Y);
        images[k] = images[k + 4] = QPointF(X, Y);
    }
    return images;
}

} // namespace resampletest
