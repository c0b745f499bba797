// The colour-depth conversions of a raster's whole file by FreeImage (threshold, greyscale, 256 colours,
// true colour, error diffusion): load, convert, save. Greyscale and threshold of 24- and 32-bit images
// are done in the loaded image's own memory, so that a large scan needs no second full-size bitmap.
#pragma once

#include <QString>

struct FIBITMAP;

// FreeImage's greyscale (FreeImage_ConvertToGreyscale) and threshold (FreeImage_Threshold) of a 24- or
// 32-bit bitmap, written over its own pixels: the new rows are packed from the start of its pixel memory.
// Each answers a header over those pixels with the conversion's palette, resolution and metadata, to be
// freed (FreeImage_Unload) before the source; the source's pixels are spent. Null, with the source
// unchanged, for other bitmaps.
FIBITMAP* GreyscaleInPlace(FIBITMAP* dib);
FIBITMAP* ThresholdInPlace(FIBITMAP* dib, unsigned char threshold);

// Converts the source file by the effect (effect::Threshold .. effect::Diffusion) into the target file,
// a file made exclusively before (or made here; never written through a link), whose format follows its extension; threshold 0..100 as the threshold query takes it; jpeg: the raster is
// a JPEG, so threshold and diffusion end in greyscale. Every bitmap is freed when this returns. False when
// the source cannot be read, the conversion fails or the target is not written.
bool ConvertFileByFreeImage(const QString& source, const QString& target, int effectNumber, int thresholdValue,
                            bool jpeg);
