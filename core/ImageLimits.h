// Limits on what a raster file may declare before its pixels are allocated: the pixels must fit in
// the memory available and bear a sane relation to the size of the file that claims to hold them.
#pragma once

#include <QString>

#include <cstdint>

// How the file codes its pixels, for the bound on the pixels per byte of file.
enum class TPixelCoding {
    Packed,   // any compression of pixel values (none, LZW, deflate, JPEG, PackBits, RLE)
    RowCoded, // fax coding: a row may cost one bit, whatever its width
};

// The memory this process may still take (MemAvailable, bounded by the address-space limit).
uint64_t AvailableMemoryBytes();

// Whether an image of the declared size may be allocated for a file of fileBytes bytes. Packed
// coding allows 4096 bytes of pixels per byte of file (well above what deflate, LZW or JPEG reach),
// row coding one row per bit; every image of up to 16 MB passes that test. The pixels must also fit
// in the memory available. The reason of a refusal goes to why.
bool DeclaredImageFits(uint64_t width, uint64_t height, int bitsPerPixel, uint64_t fileBytes, TPixelCoding coding,
                       QString* why = nullptr);
