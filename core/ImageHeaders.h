// What a raster file's header declares about its image, read before any pixel is decoded, and the one
// check of that against the file's size and the memory left that every loader makes before it allocates.
#pragma once

#include "core/ImageLimits.h"

#include <QString>

#include <cstdint>
#include <optional>

class QIODevice;

struct TDeclaredImage {
    uint64_t Width = 0;
    uint64_t Height = 0;
    int BitsPerPixel = 0;
    TPixelCoding Coding = TPixelCoding::Packed;
    bool operator==(const TDeclaredImage&) const = default;
};

// The largest image that the header of a BMP, GIF (the logical screen and the first image in it), PNG,
// JPEG (its first frame header), PCX or PNM file declares, the format told by the content; nothing for
// another format or a header cut short. Reads from the device's start, no further than the header.
std::optional<TDeclaredImage> ReadDeclaredImage(QIODevice& file);

// Whether a loader may decode the file: what its header declares (the formats above, TIFF through
// libtiff's directory, any other format whose header FreeImage reads alone) passes DeclaredImageFits for
// the file's size. A file whose header tells nothing passes: its reader finds what is wrong. A refusal is
// logged with its reason and recorded for the load cascade (RefuseImageFile).
bool DeclaredImageMayBeLoaded(const QString& file);
