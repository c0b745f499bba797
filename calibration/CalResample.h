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
    // 1-bit images: the source is read with its bits inverted (pixels outside it stay white, bit 1), so
    // that a scan with dark corners is resampled as its negative without being changed.
    bool InvertSource = false;
    // Workers that resample bands side by side; 0: ResampleThreads(). The result does not depend on it.
    int Threads = 0;
};

// Workers of a resampling by default: the environment variable SHEETSMITH_RESAMPLE_THREADS when it holds
// a number of at least 1, else one per CPU this process may use.
int ResampleThreads();

enum class TResampleResult { Done, Cancelled, Failed };

// Called on the calling thread after each band with the band's last row (strips) or the centre row of
// its last block row (blocks), in band order; with several workers, bands after the one reported may
// already be under way.
using TResampleProgress = std::function<void(int position)>;

// Whether the block path (11 x 11 blocks, Hausbrandt weights once per block) serves this job.
bool UsesBlockPath(const TResampleParams& params, const Bitmap& source);

// Writes every pixel of `target`, which must have the source's depth (and palette); pixels that map
// outside the source become white (1-bit: bit 1, others the value nearest white). Failed for null
// bitmaps, differing depths or depths other than 1, 4, 8, 16, 24 and 32 bits; Cancelled when `cancel`
// was seen set between bands (the bands already done stay written; no band starts after a worker saw it).
TResampleResult RunResampling(const Bitmap& source, Bitmap& target, const TResampleParams& params,
                              const TResampleProgress& progress, const std::atomic<bool>& cancel);

// Rows of the bands of RunResamplingInBands: some megabytes of the new image's rows.
int ResampleBandRows(int width, int bits);

// Takes the first `rows` rows of a band (the next rows of the new image, from the top); false stops the run.
using TResampleBandSink = std::function<bool(Bitmap& band, int rows)>;

// The new image of `height` rows and the band's width, depth and palette, made band by band and handed to
// `sink` in order, with the pixels RunResampling gives the whole image: in `band` and a second band like it,
// the sink taking one on a thread of its own while the next is made (so it must not touch the resampling's
// inputs). Progress after the sink took each band, with its last row; Failed for what RunResampling fails
// and when the sink refuses a band, Cancelled when `cancel` was seen set between bands or their parts. No
// sink runs after the call has answered.
TResampleResult RunResamplingInBands(const Bitmap& source, Bitmap& band, int height, const TResampleParams& params,
                                     const TResampleBandSink& sink, const TResampleProgress& progress,
                                     const std::atomic<bool>& cancel);

// The four corner pixels of the new image of width x height pixels with the source's depth and palette that
// RunResampling makes, in a 2 x 2 bitmap of that depth and palette (row 0: top left, top right; row 1: the
// bottom corners). Null when the resampling fails.
Bitmap ResampledCorners(const Bitmap& source, int width, int height, const TResampleParams& params);

// A seam for tests: with several workers, each runs `gate` with the band's index after it took a part of the
// band and before it reads the cancel flag and starts it, so a test can hold bands back. Empty: none.
void SetResampleBandGate(std::function<void(size_t index)> gate);

// The source pixel that new pixel (column, row) takes, or false when it maps outside the source of
// the given size: the same arithmetic as the kernel's per-pixel path, for tests and diagnostics.
bool SourcePixelOf(const TResampleParams& params, int sourceWidth, int sourceHeight, int column, int row,
                   int& sourceColumn, int& sourceRow);
