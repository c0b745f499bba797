// What the simulated CADs read from a raster file themselves: its size in pixels.
#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace cadsim {

// The pixel size (width, height) of a BMP, PNG or TIFF file ("\" taken as "/"); nullopt for a missing,
// unknown or broken file. A TIFF's first directory is read wherever the file puts it.
std::optional<std::pair<int, int>> RasterFilePixels(const QString& path);

} // namespace cadsim
