// The resampling kernel of a calibration: fills the new raster's image from the source image by
// inverse mapping (new pixel -> fitted source position -> nearest source pixel, copied unchanged).
// A pure function of its inputs: no user interface, progress through a callback, a cancel flag read
// between bands.
#pragma once

#include "calibration/VtTransformations.h"

#include <atomic>
#include <cstdint>
#include <functional>

class Bitmap;

// What one resampling needs; the job owns copies so the caller may change its own state meanwhile.
// The fit maps new-image pixels (column, row) to source pixels: the source side of the points and
// SrcCentroid are new-image positions, the target side and DstCentroid source positions.
struct TResampleParams {
    int CalMethod = 0; // 0, 1: linear terms CoefX/Y[1..2]; 2, 3, 7, 8: the polynomial kinds
    bool UseHausbrandt = false;
    bool Plausible = true;
    double HelmertAngle = 0.0; // degrees
    bool EnableFastC = true;   // allow the block path
    double SrcCentroidX = 0.0;
    double SrcCentroidY = 0.0;
    double DstCentroidX = 0.0;
    double DstCentroidY = 0.0;
    TCoefArray CoefX{};
    TCoefArray CoefY{};
    TFitPointArray FitPoints{}; // 1..FitPointCount; residuals in source pixels
    int FitPointCount = 0;
};

enum class TResampleResult { Done, Cancelled, Failed };

// Called after each band with the band's last row (strips) or the centre row of its last block
// row (blocks).
using TResampleProgress = std::function<void(int position)>;

// Whether the block path (11 x 11 blocks, Hausbrandt weights once per block) serves this job.
bool UsesBlockPath(const TResampleParams& params, const Bitmap& source);

// Writes every pixel of `target`, which must have the source's depth (and palette); pixels that map
// outside the source become white (1-bit: bit 1, others the value nearest white). Failed for null
// bitmaps, differing depths or depths other than 1, 4, 8, 16, 24 and 32 bits; Cancelled when `cancel`
// was seen set between bands (the bands already done stay written).
TResampleResult RunResampling(const Bitmap& source, Bitmap& target, const TResampleParams& params,
                              const TResampleProgress& progress, const std::atomic<bool>& cancel);

// The source pixel that new pixel (column, row) takes, or false when it maps outside the source of
// the given size: the same arithmetic as the kernel's per-pixel path, for tests and diagnostics.
bool SourcePixelOf(const TResampleParams& params, int sourceWidth, int sourceHeight, int column, int row,
                   int& sourceColumn, int& sourceRow);
