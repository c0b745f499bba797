// The new raster of a calibration: its placement and size, the fit from new-raster pixels to source
// pixels that drives the resampling, the allocation of its image with the release-and-retry ladder,
// and the saving of the image.
#pragma once

#include "calibration/CalResample.h"
#include "calibration/RasterRecord.h"

#include <QPointF>
#include <QString>

#include <array>
#include <functional>

// Placement (x, y, dimx, dimy, Rotation) and width of the new raster from the images of the source's
// corners, in the order P1..P4 (the fitted transformation) and H1..H4 (its Helmert), as (X, Y).
// Rotation 0 takes the Helmert box; any other rotation the box of all eight images in the rotated
// frame. Width is [dimy / p] (halves to even); Height is left to SizeNewImage. False when a pixel
// count does not fit a 32-bit integer (the record is then not usable).
bool NewRasterGeometry(double rotation, double pixelSize, const std::array<QPointF, 8>& cornerImages, TRas& work);

// Row width of an image in pixels as the new image is laid out: 24-bit rows a multiple of 4 pixels.
int WidenedRowPixels(int width, int bits);

// The new image's size: a 24-bit width is raised to a multiple of 4 pixels and dimy grows by the added
// columns times the pixel size; Height := [dimx / p]. False when a count does not fit.
bool SizeNewImage(TRas& work, int bits, double pixelSize);

// Allocates a bitmap; null when memory runs out. The default uses Bitmap's constructor; tests install
// one that fails.
using TImageAllocator = std::function<Bitmap(int width, int height, int bits)>;
TImageAllocator& ImageAllocator();

// What the ladder releases between attempts: first the destination raster's bitmaps, then those of
// every listed raster.
struct TMemoryRelease {
    std::function<void()> Destination;
    std::function<void()> All;
};

// The new image with the source's depth and palette; on failure the destination's bitmaps are released
// and it is tried again, then all rasters' bitmaps and once more. Null after the third failure.
Bitmap AllocateNewImage(int width, int height, const Bitmap& source, const TMemoryRelease& release);

// Saves through the image converter (temporary file beside the target, renamed over it only on
// success); on failure the source image is released and the save tried again, then all rasters'
// bitmaps and once more. Answers the converter's last result (0 saved); the old file is kept otherwise.
int SaveNewImage(const Bitmap& image, const QString& fileName, const TIMG_FILE_INFO& info,
                 const std::function<void()>& releaseSourceImage, const std::function<void()>& releaseAll);

// Saves a raster through `save`, which writes the file it is given whole or leaves it as it was and answers
// 0 when it saved, for a file that may have a world file beside it already, which would then describe
// the old raster: the raster is saved under a temporary name, the new raster's world file (from
// `placement`) is written with it, and the two are renamed over the old ones back to back
// (os::ReplaceFilesTogether). Without a world file there, `save` writes the file itself.
int SaveWithWorldFile(const QString& fileName, const TRas& placement,
                      const std::function<int(const QString& file)>& save);

// SaveNewImage through SaveWithWorldFile.
int SaveNewImageWithWorldFile(const Bitmap& image, const QString& fileName, const TIMG_FILE_INFO& info,
                              const TRas& placement, const std::function<void()>& releaseSourceImage,
                              const std::function<void()>& releaseAll);

// Fits the new-pixel to source-pixel set (RasterX/Y: new column and row; MapX/Y: source column times
// `anisotropy` and source row) for the method and writes the fit members of `params`: centroids,
// coefficients (the Helmert of methods 0 and 1 as a linear polynomial, method 1 divided back to
// unstretched source columns), the points with their residuals and the Helmert angle of the mapping.
// False when a fit fails (too few points, coinciding or collinear points); `params` is then unchanged.
bool FitNewToSource(int method, double anisotropy, const TFitPointArray& points, int count, TResampleParams& params);
