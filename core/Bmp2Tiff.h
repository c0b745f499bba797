// A small writer of uncompressed baseline TIFF files (one strip, little-endian) that needs no library.
#pragma once

#include <QString>

class Bitmap;
class QIODevice;

// Writes the TIFF into an empty stream (the image starts at position 0). Raises std::runtime_error when
// the stream fails or the bitmap has no pixels. 15- and 16-bit bitmaps are written as 24-bit.
void WriteTiffStream(QIODevice& stream, const Bitmap& bitmap, float xDpi, float yDpi);

// Creates (or overwrites) the file and writes the TIFF into it; raises like WriteTiffStream.
void WriteTiffFile(const QString& fileName, const Bitmap& bitmap, float xDpi, float yDpi);
