// TIFF through libtiff: tags (FreeImage reports no TIFF metadata here) and bilevel images decoded row by
// row into a bitmap. libtiff's warnings and errors go to the debug log instead of the terminal.
#pragma once

#include "core/Bitmap.h"

#include <QString>

// The Compression tag (259) of the first directory; -1 when the file is no readable TIFF.
int ReadTiffCompressionTag(const QString& fileName);

// Routes libtiff's warning and error handlers to the debug log (once per process).
void SilenceLibTiff();

// Decodes a 1-bit, one-sample, striped TIFF (black- or white-is-zero) scanline by scanline straight into a
// bitmap with black = 0, so that a large scan in one strip needs no second full-size buffer. Answers
// false when the file is of another kind or fails to decode (the caller then tries another reader).
bool ReadBilevelTiff(const QString& fileName, Bitmap& out);

// A TIFF file's first image as a bitmap: bilevel images through ReadBilevelTiff, others decoded by
// FreeImage straight into the bitmap that keeps them. Null when neither can read it.
Bitmap ReadTiffBitmap(const QString& fileName);
