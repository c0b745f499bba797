#include "calibration/CalNewRaster.h"

#include "core/VTimgcvt.h"
#include "core/vtDebug.h"

#include <algorithm>
#include <cmath>

bool FitNewToSource(int method, double anisotropy, const TFitPointArray& points, int count, TResampleParams& params)
{
    TResampleParams fit = params;
    fit.FitPoints = points;
    fit.FitPointCount = count;
    double a, b, angle, scale, mx, my, mt;
    int ok = 0;
    FitHelmert(count, fit.FitPoints, fit.SrcCentroidX, fit.SrcCentroidY, fit.DstCentroidX, fit.DstCentroidY, a, b,
               angle, scale, mx, my, mt, ok);
    if (ok != 1)
        return false;
    angle = -angle;
    if (angle <= -180)
        angle += 360;
    fit.HelmertAngle = angle;
    fit.CalMethod = method;
    if (method == 2 || method == 3 || method == 7 || method == 8) {
        ok = 0;
        FitPolynomial(method, count, fit.FitPoints, fit.SrcCentroidX, fit.SrcCentroidY, fit.DstCentroidX,
                      fit.DstCentroidY, fit.CoefX, fit.CoefY, mx, my, mt, ok);
        if (ok != 1)
            return false;
    } else {
        fit.CoefX.fill(0);
        fit.CoefY.fill(0);
        fit.CoefX[1] = b;
        fit.CoefX[2] = -a;
        fit.CoefY[1] = a;
        fit.CoefY[2] = b;
        if (method == 1) {
            if (!(anisotropy != 0))
                return false;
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

int RoundEven(double v)
{
    return static_cast<int>(std::nearbyint(v)); // the default rounding mode: halves to even
}

} // namespace

void NewRasterGeometry(double rotation, double pixelSize, const std::array<QPointF, 8>& cornerImages, TRas& work)
{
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
        work.Width = RoundEven(work.dimy / pixelSize);
        return;
    }
    work.x = (minX + maxX) / 2;
    work.y = (minY + maxY) / 2;
    work.dimx = work.dimy = 1000;
    work.Width = work.Height = RoundEven(1000 / pixelSize);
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
    PixelToWorld(work, minC, maxR, x, y);
    work.x = x;
    work.y = y;
    work.Width = RoundEven(maxC - minC);
    work.dimy = work.Width * pixelSize;
    work.dimx = RoundEven(maxR - minR) * pixelSize;
}

int WidenedRowPixels(int width, int bits)
{
    return bits == 24 ? (width + 3) / 4 * 4 : width;
}

void SizeNewImage(TRas& work, int bits, double pixelSize)
{
    const int widened = WidenedRowPixels(work.Width, bits);
    work.dimy += (widened - work.Width) * pixelSize;
    work.Width = widened;
    work.Height = RoundEven(work.dimx / pixelSize);
}

TImageAllocator& ImageAllocator()
{
    static TImageAllocator allocator = [](int width, int height, int bits) { return Bitmap(width, height, bits); };
    return allocator;
}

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
        for (int i = 0; i < std::min(image.PaletteSize(), source.PaletteSize()); ++i)
            image.SetPaletteColor(i, source.PaletteColor(i));
        return image;
    }
    DebugLog(QStringLiteral("The new raster's image of %1 x %2 pixels could not be allocated").arg(width).arg(height));
    return {};
}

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
