/*
 * Prepares, sizes, allocates and saves the raster that a calibration produces. FitNewToSource
 * supplies the resampling parameters; NewRasterGeometry places the raster, and SizeNewImage must
 * follow it to settle the final width and height before AllocateNewImage is called. Allocation and
 * saving both retry after releasing memory through callbacks, giving up more at each step. Saving
 * goes through SaveWithWorldFile when an accompanying world file has to change together with the
 * image.
 */
#include "calibration/CalNewRaster.h"

#include "calibration/SideFiles.h"
#include "calibration/WorldFile.h"
#include "core/MyUtls.h"
#include "core/VTimgcvt.h"
#include "core/vtDebug.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TextCodec.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

bool FitNewToSource(int method, double anisotropy, const TFitPointArray& points, int count, TResampleParams& params)
{
    // All work is done on a copy that is assigned back only at the end, so a false return leaves
    // the caller's params untouched.
    TResampleParams fit = params;
    fit.FitPoints = points;
    fit.FitPointCount = count;
    double a, b, angle, scale, mx, my, mt;
    int ok = 0;
    // Runs for every method, since the angle below comes from this fit even when a polynomial
    // supplies the coefficients.
    FitHelmert(count, fit.FitPoints, fit.SrcCentroidX, fit.SrcCentroidY, fit.DstCentroidX, fit.DstCentroidY, a, b,
               angle, scale, mx, my, mt, ok);
    if (ok != 1)
        return false;
    angle = -angle;
    // Keeps the half turn positive after the sign change: a fitted 180 becomes -180 and then 180
    // again.
    if (angle <= -180)
        angle += 360;
    fit.HelmertAngle = angle;
    fit.CalMethod = method;
    if (method == 2 || method == 3 || method == 7 || method == 8) {
        ok = 0;
        // Overwrites the centroids of the Helmert fit, so that they belong to the same fit as the
        // coefficients.
        FitPolynomial(method, count, fit.FitPoints, fit.SrcCentroidX, fit.SrcCentroidY, fit.DstCentroidX,
                      fit.DstCentroidY, fit.CoefX, fit.CoefY, mx, my, mt, ok);
        if (ok != 1)
            return false;
    } else {
        fit.CoefX.fill(0);
        fit.CoefY.fill(0);
        // The Helmert a and b written as linear terms in slots 1 and 2: a = 0 and b = 1 give (1,
        // 0) for X and (0, 1) for Y, the identity.
        fit.CoefX[1] = b;
        fit.CoefX[2] = -a;
        fit.CoefY[1] = a;
        fit.CoefY[2] = b;
        if (method == 1) {
            if (!(anisotropy != 0))
                return false;
            // Centroid, X coefficients and X residuals must be divided together, or the mapping
            // and its reported errors would be in different X units. The points start at index 1.
            fit.DstCentroidX /= anisotropy;
            fit.CoefX[1] /= anisotropy;
            fit.CoefX[2] /= anisotropy;
            for (int k = 1; k <= count; ++k)
                fit.FitPoints[static_cast<size_t>(k)].ResidualX /= anisotropy;
        }
    }
    params = fit;
    return true;
}

namespace {

// A pixel count of the new raster, halves to even; false when it does not fit.
bool RoundEven(double v, int32_t& out)
{
    const std::optional<int> n = RoundToInt(v);
    if (!n)
        DebugLog(QStringLiteral("A size of the new raster does not fit: %1 pixels").arg(v, 0, 'g', 17));
    // The output becomes 0 on failure, so callers have to test the return value before using it.
    out = n.value_or(0);
    return n.has_value();
}

} // namespace

// Sets position, extent and Width, with dimy running along the columns and dimx along the rows.
// Height is not final here: it is untouched without rotation and provisional with it, until
// SizeNewImage derives it from dimx. After a false return, work may be partly filled.
bool NewRasterGeometry(double rotation, double pixelSize, const std::array<QPointF, 8>& cornerImages, TRas& work)
{
    // Only images 4 to 7 form this box; the rotated case below takes all eight into account.
    double minX = cornerImages[4].x(), maxX = minX, minY = cornerImages[4].y(), maxY = minY;
    for (int k = 5; k < 8; ++k) {
        minX = std::min(minX, cornerImages[static_cast<size_t>(k)].x());
        maxX = std::max(maxX, cornerImages[static_cast<size_t>(k)].x());
        minY = std::min(minY, cornerImages[static_cast<size_t>(k)].y());
        maxY = std::max(maxY, cornerImages[static_cast<size_t>(k)].y());
    }
    work.Rotation = rotation;
    if (rotation == 0) {
        work.x = minX;
        work.y = minY;
        work.dimx = maxX - minX;
        work.dimy = maxY - minY;
        return RoundEven(work.dimy / pixelSize, work.Width);
    }
    work.x = (minX + maxX) / 2;
    work.y = (minY + maxY) / 2;
    // A provisional square frame, 1000 units wide at the box centre, gives WorldToPixel a rotated
    // grid to measure in. With a pixel size of 0.5 it has 2000 by 2000 pixels. Corners may fall
    // outside it, even at negative positions, because only their extremes matter.
    work.dimx = work.dimy = 1000;
    if (!RoundEven(1000 / pixelSize, work.Width))
        return false;
    work.Height = work.Width;
    double minC = 0, maxC = 0, minR = 0, maxR = 0;
    for (size_t k = 0; k < cornerImages.size(); ++k) {
        double c = 0, r = 0;
        WorldToPixel(work, cornerImages[k].x(), cornerImages[k].y(), c, r);
        if (k == 0) {
            minC = maxC = c;
            minR = maxR = r;
        }
        minC = std::min(minC, c);
        maxC = std::max(maxC, c);
        minR = std::min(minR, r);
        maxR = std::max(maxR, r);
    }
    double x = 0, y = 0;
    // Has to come before Width, dimx and dimy change, because minC and maxR are positions in the
    // provisional frame.
    PixelToWorld(work, minC, maxR, x, y);
    work.x = x;
    work.y = y;
    int32_t rows = 0;
    if (!RoundEven(maxC - minC, work.Width) || !RoundEven(maxR - minR, rows))
        return false;
    // Extents are rebuilt from the rounded counts so that they match whole pixels: columns from
    // -100 to 300.2 give Width 400 and, at 0.5 per pixel, dimy 200.
    work.dimy = work.Width * pixelSize;
    work.dimx = rows * pixelSize;
    return true;
}

int WidenedRowPixels(int width, int bits)
{
    // Rounds up to a multiple of four pixels, which makes a 24-bit row a multiple of 12 bytes: 101
    // becomes 104, and 104 stays. The 64-bit sum keeps the + 3 from overflowing.
    return bits == 24 ? int((int64_t(width) + 3) / 4 * 4) : width;
}

bool SizeNewImage(TRas& work, int bits, double pixelSize)
{
    // Widening adds at most 3 pixels, so this bound keeps the result within int32_t.
    if (work.Width > std::numeric_limits<int32_t>::max() - 3)
        return false;
    const int widened = WidenedRowPixels(work.Width, bits);
    // The extent grows with the added columns to preserve the pixel size: 101 to 104 pixels at 0.5
    // adds 1.5.
    work.dimy += (widened - work.Width) * pixelSize;
    work.Width = widened;
    return RoundEven(work.dimx / pixelSize, work.Height);
}

// Returns a reference to the one shared allocator, so assigning to it changes how AllocateNewImage
// obtains later images.
TImageAllocator& ImageAllocator()
{
    static TImageAllocator allocator = [](int width, int height, int bits) { return Bitmap(width, height, bits); };
    return allocator;
}

// Tries up to three times: as things stand, after releasing the destination, then after releasing
// everything. The source's depth and palette are read after those callbacks, so they must leave it
// valid. A null bitmap reports failure.
Bitmap AllocateNewImage(int width, int height, const Bitmap& source, const TMemoryRelease& release)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt == 1 && release.Destination)
            release.Destination();
        if (attempt == 2 && release.All)
            release.All();
        Bitmap image = ImageAllocator()(width, height, source.Bits());
        if (image.IsNull())
            continue;
        // The smaller palette sets the limit, so neither is indexed past its end.
        for (int i = 0; i < std::min(image.PaletteSize(), source.PaletteSize()); ++i)
            image.SetPaletteColor(i, source.PaletteColor(i));
        return image;
    }
    DebugLog(QStringLiteral("The new raster's image of %1 x %2 pixels could not be allocated").arg(width).arg(height));
    return {};
}

// A release callback runs only after a failed attempt, and an empty one skips its retry. The image
// itself must survive both callbacks, as it is saved again afterwards.
int SaveNewImage(const Bitmap& image, const QString& fileName, const TIMG_FILE_INFO& info,
                 const std::function<void()>& releaseSourceImage, const std::function<void()>& releaseAll)
{
    int result = SaveImageFile(image, fileName, info);
    if (result != 0 && releaseSourceImage) {
        releaseSourceImage();
        result = SaveImageFile(image, fileName, info);
    }
    if (result != 0 && releaseAll) {
        releaseAll();
        result = SaveImageFile(image, fileName, info);
    }
    if (result != 0)
        DebugLog(QStringLiteral("The calibrated raster could not be saved as %1 (result %2)").arg(fileName).arg(result));
    return result;
}

int SaveNewImageWithWorldFile(const Bitmap& image, const QString& fileName, const TIMG_FILE_INFO& info,
                              const TRas& placement, const std::function<void()>& releaseSourceImage,
                              const std::function<void()>& releaseAll)
{
    return SaveWithWorldFile(fileName, placement, [&](const QString& file) {
        // Must write to the name passed in, which may be a temporary one, and not to fileName.
        return SaveNewImage(image, file, info, releaseSourceImage, releaseAll);
    });
}

int SaveWithWorldFile(const QString& fileName, const TRas& placement,
                      const std::function<int(const QString& file)>& save)
{
    const QString worldName = WorldFileName(fileName);
    const QString world = worldName.isEmpty() ? QString() : FindSideFile(worldName);
    // With no world file found, or no geometry to write into it, the raster is saved straight to
    // its own name.
    if (world.isEmpty() || !HasRasterGeometry(placement))
        return save(fileName);
    // Both files complete beside their targets first; the raster's under a name with its extension,
    // by which the converter picks the writer.
    const QString suffix = QFileInfo(fileName).suffix();
    const QString rasterTemp = os::CreateSiblingTempFile(fileName, suffix.isEmpty() ? QString() : "." + suffix);
    const QString worldTemp = os::CreateSiblingTempFile(world);
    const auto dropTemps = [&] {
        for (const QString& temp : {rasterTemp, worldTemp})
            if (!temp.isEmpty())
                QFile::remove(temp);
    };
    // One name may have been created without the other, so the cleanup removes whichever exists.
    if (rasterTemp.isEmpty() || worldTemp.isEmpty()) {
        dropTemps();
        DebugLog(QStringLiteral("The calibrated raster could not be saved as %1: no temporary files").arg(fileName));
        return imgcvt::NoTempCopy;
    }
    const int result = save(rasterTemp);
    if (result != imgcvt::Done) {
        dropTemps();
        return result;
    }
    QString error;
    // The targets are touched only once both temporary files are written; a failure in either step
    // discards them and returns NoTempCopy.
    if (!os::WriteFileChecked(worldTemp, os::EncodeLines(WorldFileLines(placement), os::LineEnd::CRLF), &error)
        || !os::ReplaceFilesTogether({{worldTemp, world}, {rasterTemp, fileName}}, &error)) {
        dropTemps();
        DebugLog(QStringLiteral("The calibrated raster and its world file could not replace %1: %2").arg(fileName, error));
        return imgcvt::NoTempCopy;
    }
    return imgcvt::Done;
}
