// TIFF through libtiff: tags (FreeImage reports no TIFF metadata here) and the common image kinds decoded
// row by row into a bitmap. libtiff's warnings and errors go to the debug log instead of the terminal.
#pragma once

#include "core/Bitmap.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// The Compression tag (259) of the first directory; -1 when the file is no readable TIFF.
int ReadTiffCompressionTag(const QString& fileName);

// What the first directory of a TIFF declares, read without decoding pixels.
struct TTiffProbe {
    uint64_t Width = 0;
    uint64_t Height = 0;
    int BitsPerPixel = 0;
    int BitsPerSample = 0;
    int SamplesPerPixel = 0;
    int Compression = 0;
    // Every strip or tile lies inside the file (false for a file cut short).
    bool DataPresent = false;
    uint64_t FileBytes = 0;
};
// False when the file is no readable TIFF.
bool ProbeTiff(const QString& fileName, TTiffProbe& probe);
// Whether the probed image may be decoded: its data present, its size within DeclaredImageFits, and not a
// pixel of several samples under a byte each, which no reader here decodes (FreeImage aborts on some).
bool TiffMayBeDecoded(const TTiffProbe& probe, QString* why = nullptr);

// 24-bit pixels with their first and third bytes exchanged (B, G, R as R, G, B and back); `out` may be `in`.
void SwapRedBlue(const uint8_t* in, uint8_t* out, size_t pixels);

// Routes libtiff's warning and error handlers to the debug log (once per process).
void SilenceLibTiff();

// Decodes a 1-bit, one-sample TIFF (black- or white-is-zero; strips or tiles, any coding libtiff reads)
// row by row straight into a bitmap with black = 0, so that a large scan in one strip needs no second
// full-size buffer. Answers false when the file is of another kind or fails to decode (the caller then
// tries another reader).
bool ReadBilevelTiff(const QString& fileName, Bitmap& out);

// Decodes bilevel images, 8-bit grey (black is zero) and 8-bit RGB, in contiguous samples, strips or tiles,
// uncompressed, LZW, deflate or PackBits (bilevel: any coding) by libtiff straight into a bitmap, with the
// pixels and resolution that FreeImage gives them. False for other kinds and for data that fails to decode.
bool ReadPlainTiff(const QString& fileName, Bitmap& out);

// The pixels of `part` (rows counted from the top), clipped to the image, of a TIFF that ReadPlainTiff
// reads, as ReadPlainTiff gives them, in a bitmap of the clipped part's size: strips and tiles that hold
// none of its pixels are not decoded, and the row bits past the part's width are 0. False when
// ReadPlainTiff would fail or nothing of the part lies inside the image.
bool ReadPlainTiffPart(const QString& fileName, const QRect& part, Bitmap& out);

// While one lives, ReadTiffBitmap on this thread decodes only `part` of an image that ReadPlainTiffPart
// reads and Cut() then tells so; other images it reads whole. Scopes nest.
class TTiffPartScope {
public:
    explicit TTiffPartScope(const QRect& part);
    ~TTiffPartScope();
    TTiffPartScope(const TTiffPartScope&) = delete;
    TTiffPartScope& operator=(const TTiffPartScope&) = delete;
    // Whether a bitmap read since the scope began holds only the part.
    bool Cut() const;

private:
    QRect part_;
    const QRect* outer_;
    bool outerCut_;
};

// A TIFF file's first image as a bitmap: through ReadPlainTiff, else decoded by FreeImage. CIELab colour
// comes through libtiff's conversion to RGB, and grey in signed integers with its range spread over black to
// white; signed samples of other kinds are refused (RefuseImageFile), never shown as their bare numbers.
// Null when nothing can read it, and for a file whose image data is cut short or larger than may be allocated.
Bitmap ReadTiffBitmap(const QString& fileName);
