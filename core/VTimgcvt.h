// The image converter: loading and saving raster files through a cascade of readers and writers,
// the file options that travel with a raster, the open and save filter texts, and the bitmap helpers.
#pragma once

#include "core/Bitmap.h"

#include <QString>

// File options of a raster. -1 = unset (before a load has set it); resolutions of 0 or less are unset,
// a JPEG quality of 0 means the default.
struct TIMG_FILE_INFO {
    double Xdpi = -1;
    double Ydpi = -1;
    int Compression = -1;
    int JPEGQuality = -1;
    bool operator==(const TIMG_FILE_INFO&) const = default;
};

struct TImageConverterSettings {
    bool LoadViaTempCopy = false;
    bool SafeMode = false;
    bool WinXPmode = false;
    int DefaultTIFFCompressionMono = 5;
    int DefaultTIFFCompressionColor = 1;
    int DefaultJPEGQuality = 40;
};
// Written on the main thread only.
extern TImageConverterSettings ImageConverterSettings;

// Result codes of LoadImageFile and SaveImageFile (0 is success).
namespace imgcvt {
constexpr int Done = 0;
constexpr int NoSuchFile = 2;
constexpr int NoTempCopy = 3;
constexpr int BmpFailed = 12;
constexpr int JpegFailed = 32;
constexpr int WiaMissing = 40;
constexpr int WiaConvertFailed = 41;
constexpr int WiaSetupFailed = 42;
constexpr int WiaLoadFailed = 44;
constexpr int WiaBadTarget = 45;
constexpr int PictureLoadFailed = 46;
constexpr int TiffWriterFailed = 72;
constexpr int CitMissing = 80;
constexpr int CitNoFile = 81;
constexpr int CitFailed = 82;
constexpr int FreeImageFailed = 82;
constexpr int FallbackTempFailed = 99;
constexpr int NoWriter = 100;
} // namespace imgcvt

// Reads the converter's settings at program start ("image_converter" section), sets up its fallbacks and
// notes the screen's logical resolution; call once on the main thread.
void InitImageConverter();
// At program end, on the main thread.
void FinishImageConverter();
// The screen's logical pixels per inch noted by InitImageConverter (96 before it ran).
double ScreenLogicalDpi();

// On failure the bitmap is left as it was; the options then hold what the readers found.
int LoadImageFile(Bitmap& bitmap, const QString& fileName, TIMG_FILE_INFO& info);
// The pixels of `part` (rows counted from the top) clipped to the image, as LoadImageFile followed by a
// cut into a blank bitmap (Bitmap::BlankLike, CopyFrom) gives them, with the same options: a TIFF that the
// core's reader decodes is decoded only as far as the part needs. 12 when nothing of the part lies inside.
int LoadImageFilePart(Bitmap& bitmap, const QString& fileName, const QRect& part, TIMG_FILE_INFO& info);
int LoadBitmapFile(Bitmap& bitmap, const QString& fileName);
// Writes through a temporary file beside the target: the old file survives every failure.
int SaveImageFile(const Bitmap& bitmap, const QString& fileName, const TIMG_FILE_INFO& info);
// The options as SaveImageFile writes them: a resolution under 1 becomes 96 dpi.
TIMG_FILE_INFO ResolvedSaveInfo(const TIMG_FILE_INFO& info);
// The compression code SaveImageFile writes a TIFF of this depth with: `code` when above 0, else the
// converter's default for the depth.
int TiffSaveCompression(int code, int bits);

QString ImageOpenFilter();
// A null bitmap counts as 8-bit.
QString ImageSaveFilter(const Bitmap* bitmap);
bool CanLoadImageFile(const QString& fileName);
bool CanSaveImageFile(const Bitmap* bitmap, const QString& fileName);
QString TiffCompressionName(int code);
// FreeImage's TIFF save flag for a compression code; 0 for codes it has no flag for.
int FreeImageTiffFlag(int code);
// The system's compression code for a TIFF Compression tag value; -1 when it has none.
int CompressionFromTiffTag(int tag);

// Resolution in the BMP header's pixels-per-metre fields (file offsets 38 and 42). Reading sets each value
// that could be read and answers whether both were; writing answers false (and logs) when a field could not
// be written.
bool ReadBmpResolution(const QString& fileName, double& xDpi, double& yDpi);
bool WriteBmpResolution(const QString& fileName, double xDpi, double yDpi);

// A bitmap from a packed device-independent bitmap (header, colour table, bits); null when malformed.
Bitmap BitmapFromDib(const QByteArray& dib);

// ---- bitmap helpers for raster editing (VTimgcvtHelpers.cpp) ----

// Clears isolated specks of set (1) pixels of size 1..5 in a 1-bit bitmap; with removeSet false, specks of
// clear pixels are removed instead. Other sizes change nothing.
void DespeckleBitmap(Bitmap& bitmap, bool removeSet, int size);
// Paints white bands along the edges where the band's inner pixel is white; pixels outside the bitmap
// count as not white. Always true.
bool WhitenMargins(Bitmap& bitmap, int width);
void InvertBitmap(Bitmap& bitmap);
// At least two of the four corner pixels are exactly white.
bool HasWhiteCorners(const Bitmap& bitmap);
void SetDefaultImageInfo(const Bitmap& bitmap, TIMG_FILE_INFO& info);
bool IsBitmapMissing(const Bitmap* bitmap);
