#include "mainwindow/raster/RasterImage.h"

#include "core/VTimgcvt.h"

bool LoadRasterImage(TRas& ras)
{
    if (ras.Image0 && !ras.Image0->IsNull())
        return true;
    auto bitmap = std::make_unique<Bitmap>();
    if (LoadImageFile(*bitmap, ras.FilePath, ras.fileinfo) != 0) {
        ras.Image0.reset();
        return false;
    }
    ras.Width = bitmap->Width();
    ras.Height = bitmap->Height();
    ras.Image0 = std::move(bitmap);
    return true;
}
