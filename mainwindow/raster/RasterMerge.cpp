#include "mainwindow/raster/RasterMerge.h"

#include "calibration/CalResample.h"
#include "core/ImageLimits.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace {

// Whole pixels of an extent, halves to even; false when that is not a positive 32-bit count.
bool PixelCount(double extent, double pixel, int32_t& count)
{
    const double n = std::nearbyint(extent / pixel);
    if (!(n >= 1 && n <= double(INT32_MAX)))
        return false;
    count = static_cast<int32_t>(n);
    return true;
}

// The new raster's bitmap: the model's depth and palette, all white; null when its size does not fit
// in the memory available.
std::unique_ptr<Bitmap> NewWhiteBitmap(const Bitmap& model, int width, int height)
{
    const uint64_t pitch = ((uint64_t(width) * uint64_t(model.Bits()) + 31) / 32) * 4;
    if ((long double)pitch * height > (long double)AvailableMemoryBytes())
        return nullptr;
    auto bitmap = std::make_unique<Bitmap>(width, height, model.Bits(), model.Rgb565());
    if (bitmap->IsNull())
        return nullptr;
    for (int i = 0; i < model.PaletteSize() && i < bitmap->PaletteSize(); ++i)
        bitmap->SetPaletteColor(i, model.PaletteColor(i));
    bitmap->SetDotsPerMeter(model.DotsPerMeterX(), model.DotsPerMeterY());
    bitmap->FillRect(QRect(0, 0, width, height), bitmap->ValueForColor(qRgb(255, 255, 255)));
    return bitmap;
}

// A rotated raster resampled north up on the new raster's pixel grid, over the part of the new raster
// that its bounding box covers (`area`); pixels outside the raster are white. Null when nothing of it
// lies inside or memory runs out.
std::unique_ptr<Bitmap> NorthUpCopy(const TRas& ras, const TRas& merged, QRect& area)
{
    double minX, minY, maxX, maxY;
    RasterBounds(ras, minX, minY, maxX, maxY);
    const double px = merged.dimx / merged.Height, py = merged.dimy / merged.Width;
    const double top = merged.x + merged.dimx;
    const int left = std::max(0, int(std::floor((minY - merged.y) / py)));
    const int right = std::min(merged.Width, int(std::ceil((maxY - merged.y) / py)));
    const int first = std::max(0, int(std::floor((top - maxX) / px)));
    const int last = std::min(merged.Height, int(std::ceil((top - minX) / px)));
    area = QRect(left, first, right - left, last - first);
    if (area.isEmpty())
        return nullptr;
    auto copy = std::make_unique<Bitmap>(area.width(), area.height(), ras.Image0->Bits(), ras.Image0->Rgb565());
    if (copy->IsNull())
        return nullptr;
    for (int i = 0; i < ras.Image0->PaletteSize(); ++i)
        copy->SetPaletteColor(i, ras.Image0->PaletteColor(i));
    // Pixel (j, i) of the copy, its centre on the map, the source pixel whose area holds it: linear in
    // j and i, and the kernel rounds, so the source position is taken half a pixel back.
    const auto source = [&](double j, double i, double& column, double& row) {
        const double X = top - (area.top() + i + 0.5) * px, Y = merged.y + (area.left() + j + 0.5) * py;
        WorldToPixel(ras, X, Y, column, row);
        column -= 0.5;
        row -= 0.5;
    };
    double c0, r0, c1, r1, c2, r2;
    source(0, 0, c0, r0);
    source(1, 0, c1, r1);
    source(0, 1, c2, r2);
    TResampleParams params;
    params.CalMethod = 0;
    params.DstCentroidX = c0;
    params.DstCentroidY = r0;
    params.CoefX[1] = c1 - c0;
    params.CoefX[2] = c2 - c0;
    params.CoefY[1] = r1 - r0;
    params.CoefY[2] = r2 - r0;
    const std::atomic<bool> cancel{false};
    if (RunResampling(*ras.Image0, *copy, params, {}, cancel) != TResampleResult::Done)
        return nullptr;
    return copy;
}

} // namespace

TMergeResult MergeRasterRecords(const QList<const TRas*>& rasters, TRas& merged)
{
    const TRas* model = nullptr;
    double px = 1e20, py = 1e20;
    double xmin = 1e20, ymin = 1e20, xmax = -1e20, ymax = -1e20;
    for (auto it = rasters.rbegin(); it != rasters.rend(); ++it) {
        const TRas* ras = *it;
        if (!model || ras->Image0->Bits() > model->Image0->Bits())
            model = ras;
        px = std::min(px, ras->dimx / ras->Height);
        py = std::min(py, ras->dimy / ras->Width);
        double x0, y0, x1, y1;
        RasterBounds(*ras, x0, y0, x1, y1);
        xmin = std::min(xmin, x0);
        ymin = std::min(ymin, y0);
        xmax = std::max(xmax, x1);
        ymax = std::max(ymax, y1);
    }
    if (!model)
        return TMergeResult::Failed;
    merged.x = xmin;
    merged.y = ymin;
    merged.Rotation = 0;
    merged.Afinity = 0;
    if (!PixelCount(xmax - xmin, px, merged.Height) || !PixelCount(ymax - ymin, py, merged.Width))
        return TMergeResult::NoMemory;
    merged.Image0 = NewWhiteBitmap(*model->Image0, merged.Width, merged.Height);
    if (!merged.Image0)
        return TMergeResult::NoMemory;
    merged.dimx = merged.Height * px;
    merged.dimy = merged.Width * py;
    merged.fileinfo.Compression = model->fileinfo.Compression;
    merged.fileinfo.JPEGQuality = model->fileinfo.JPEGQuality;
    // The model's resolutions scaled to the new pixel size: finer pixels of another raster, more dots
    // an inch (columns run along y, rows along x).
    merged.fileinfo.Xdpi = model->fileinfo.Xdpi * (model->dimy / model->Width) / py;
    merged.fileinfo.Ydpi = model->fileinfo.Ydpi * (model->dimx / model->Height) / px;

    try {
        Bitmap& target = *merged.Image0;
        for (const TRas* ras : rasters) {
            const Bitmap& image = *ras->Image0;
            if (ras->Rotation != 0) {
                QRect area;
                const std::unique_ptr<Bitmap> copy = NorthUpCopy(*ras, merged, area);
                if (copy)
                    target.MergeFrom(*copy, QRect(0, 0, copy->Width(), copy->Height()), area);
                else if (!area.isEmpty())
                    return TMergeResult::Failed;
                continue;
            }
            double X0, Y0, X1, Y1;
            PixelToWorld(*ras, 0, ras->Height, X0, Y0); // lower left
            PixelToWorld(*ras, ras->Width, 0, X1, Y1);  // upper right
            int left, bottom, right, top;
            if (!WorldToPixel(merged, X0, Y0, left, bottom) || !WorldToPixel(merged, X1, Y1, right, top))
                return TMergeResult::Failed;
            target.MergeFrom(image, QRect(0, 0, image.Width(), image.Height()), QRect(left, top, right - left, bottom - top));
        }
    } catch (const std::exception&) {
        return TMergeResult::Failed;
    }
    return TMergeResult::Done;
}
