// The readers and writers that the image converter's cascades run. Each answers a result code of
// LoadImageFile / SaveImageFile and never raises; writers write the file name they are given (a temporary
// file that the converter renames over the target). Tests put fakes in place to check the cascades.
#pragma once

#include "core/VTimgcvt.h"

class ImageStages {
public:
    virtual ~ImageStages() = default;

    // BMP through FreeImage's BMP plugin, resolution by ReadBmpResolution: 0 or 12.
    virtual int ReadBmp(Bitmap& out, const QString& file, TIMG_FILE_INFO& info);
    // libjpeg, BGR or 8-bit grey; sets the JPEG quality to 90: 0 or 32.
    virtual int ReadJpeg(Bitmap& out, const QString& file, TIMG_FILE_INFO& info);
    // FreeImage by content (bilevel TIFF through libtiff row by row); TIFF compression from tag 259,
    // resolution from the file: 0, 12 or 82.
    virtual int ReadFreeImage(Bitmap& out, const QString& file, TIMG_FILE_INFO& info);

    // FreeImage's BMP plugin, then WriteBmpResolution: 0 or 12.
    virtual int WriteBmp(const Bitmap& bitmap, const QString& file, const TIMG_FILE_INFO& info);
    // libjpeg with the quality (1..100): 0 or 32.
    virtual int WriteJpeg(const Bitmap& bitmap, const QString& file, int quality);
    // FreeImage in the format of the extension (upper case, no point); for TIF/TIFF the compression code of
    // info is the one to write (already resolved to a code with a FreeImage flag): 0 or 82. A TIFF that the
    // band writer writes (TiffBandWriter.h) is written by it: the same file, sooner.
    virtual int WriteFreeImage(const Bitmap& bitmap, const QString& file, const QString& extension,
                               const TIMG_FILE_INFO& info);
    // The system's own TIFF writer: 0 or 72.
    virtual int WriteTiff(const Bitmap& bitmap, const QString& file, const TIMG_FILE_INFO& info);
};

// FreeImage alone, as ImageStages::WriteFreeImage without the band writer: the file that the band
// writer's TIFF files equal byte for byte.
int WriteByFreeImage(const Bitmap& bitmap, const QString& file, const QString& extension, const TIMG_FILE_INFO& info);

// The resolution that the writers store, in dots per metre rounded half up (0 for none).
unsigned DotsPerMeterFromDpi(double dpi);

// A reader that finds the file cut short or damaged, or declaring more pixels than may be allocated,
// refuses it: the load cascade then ends with that reader's code instead of trying the next reader
// (nothing is calibrated from half a scan). Readers of other kinds of file leave it to the next.
void RefuseImageFile(const QString& file, const QString& why);
// Whether a reader refused the file since the last call (clears it); per thread.
bool TakeImageFileRefusal();

// The stages in use; SetImageStages(nullptr) puts the real ones back. Answers the previous ones.
ImageStages& CurrentImageStages();
ImageStages* SetImageStages(ImageStages* stages);
