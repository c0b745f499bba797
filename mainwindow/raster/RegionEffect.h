// The pixel effects of the raster editing on one loaded bitmap: inversion, fill, frame-trace removal,
// despeckling and the hand-over of a fragment to an outside editor, on the whole bitmap, a rectangle or
// a polygon. Pure: the caller picks the area, keeps the undo copy and writes the file.
#pragma once

#include "core/Bitmap.h"

#include <QRect>
#include <functional>
#include <vector>

// Effect numbers of the raster editing.
namespace effect {
constexpr int Crop = -1;
constexpr int Inversion = 0;
constexpr int Fill = 1;
constexpr int FrameTrace = 2;
constexpr int OutsideEditor = 3;
constexpr int Despeckle = 4;
constexpr int OutsideConversion = 5;
constexpr int Threshold = 6;
constexpr int Greyscale = 7;
constexpr int Colors256 = 9;
constexpr int TrueColor = 10;
constexpr int Diffusion = 11;
} // namespace effect

// Result codes of an edit.
namespace edit {
constexpr int Done = 0;
constexpr int Error = -1;
constexpr int NotDone = -2;
constexpr int Stop = -3;        // not done, and a run over several rasters ends
constexpr int NoArea = -6;
constexpr int NotSuitable = -7; // the effect does not work on this raster's pixel format
} // namespace edit

// Region kinds: the whole bitmap, the region rectangle, the polygon.
enum class RegionKind { Whole = 1, Rect = 2, Polygon = 3 };

struct TRegionEffect {
    int effect = effect::Inversion;
    QRgb fillColor = qRgb(255, 255, 255);
    int speck = 3;     // despeckling: the speck size (negative: remove set pixels); frame trace: the band width
    RegionKind kind = RegionKind::Whole;
    QRect rect;        // the region rectangle in pixels (kinds 2 and 3); clipped to the bitmap here
    std::vector<QPoint> polygon; // kind 3, pixel points
};

// Edits a fragment in place (it may come back in another size or depth) and answers a result code.
using FragmentEditor = std::function<int(Bitmap& fragment)>;

// Applies the effect and answers a result code; an exception inside gives edit::Error. Despeckling
// works on 1-bit bitmaps only (edit::NotSuitable otherwise); an area that lies wholly outside the
// bitmap gives edit::NotDone. An edited fragment is copied back into its rectangle, stretched when its
// size changed.
int ApplyRegionEffect(Bitmap& target, const TRegionEffect& e, const FragmentEditor& editor = {});
