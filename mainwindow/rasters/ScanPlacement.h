// Where a scan goes once saved: placed in the drawing as a raster loaded from that file, its bitmap
// taken as it is rather than read back.
#pragma once

#include "core/VTimgcvt.h"

#include <QString>

#include <memory>

class TScanPlacement {
public:
    virtual ~TScanPlacement() = default;

    // 1 when the placement dialog was confirmed and the raster loaded (as LoadRasterWithPlacement);
    // 0 otherwise. The bitmap and its file options are the scan's, saved at path.
    virtual int PlaceScan(const QString& path, std::unique_ptr<Bitmap> scan, const TIMG_FILE_INFO& info) = 0;
};
