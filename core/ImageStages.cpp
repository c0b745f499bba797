/*
 * Reads and writes bitmaps in the separate steps of the conversion, each answering with an imgcvt
 * code. Readers check what the file declares before decoding and hand over the bitmap with the
 * resolution, compression or quality they learn; writers take the same values from the caller. A
 * file refused for its declared size also sets a flag for its thread, which TakeImageFileRefusal
 * reads and clears. Callers get the steps through CurrentImageStages, so another set can be
 * installed in their place.
 */
#include "core/ImageStages.h"

#include "core/Bmp2Tiff.h"
#include "core/ImageHeaders.h"
#include "core/JpegCodec.h"
#include "core/LibTiff.h"
#include "core/TiffBandWriter.h"
#include "core/VTimgcvtHooks.h"
#include "core/vtDebug.h"
#include "platform/os/FreeImageFile.h"

#include <FreeImage.h>

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <cmath>
#include <exception>
#include <mutex>
#include <utility>

namespace {

void LogFreeImage(FREE_IMAGE_FORMAT fif, const char* message)
{
    // Both the format name and the message may be null, and each then becomes an empty text.
    const char* format = fif == FIF_UNKNOWN ? "" : FreeImage_GetFormatFromFIF(fif);
    DebugLog(QStringLiteral("FreeImage %1: %2").arg(QString::fromLatin1(format ? format : ""),
                                                     QString::fromLocal8Bit(message ? message : "")));
}

void PrepareLibraries()
{
    static std::once_flag once;
    // The message handler is global to FreeImage, so it is installed once, even when several
    // threads arrive together.
    std::call_once(once, [] { FreeImage_SetOutputMessage(LogFreeImage); });
    SilenceLibTiff();
}

// The reverse of DotsPerMeterFromDpi, except for the rounding there: 300 dpi is stored as 11811
// dots per metre and comes back as 299.9994.
double DpiFromDotsPerMeter(unsigned dpm) { return dpm / 100.0 * 2.54; }

// A FreeImage header over the bitmap's pixels carrying the resolution to write.
struct SaveView {
    // The resolution is set on the separate header, so the caller's const bitmap keeps its own
    // values.
    SaveView(const Bitmap& bmp, const TIMG_FILE_INFO& info) : dib(bmp.MakeView())
    {
        if (dib) {
            FreeImage_SetDotsPerMeterX(dib, DotsPerMeterFromDpi(info.Xdpi));
            FreeImage_SetDotsPerMeterY(dib, DotsPerMeterFromDpi(info.Ydpi));
        }
    }
    ~SaveView()
    {
        if (dib)
            FreeImage_Unload(dib);
    }
    FIBITMAP* dib;
};

bool HasPixels(const Bitmap& bmp) { return !bmp.IsNull() && bmp.Width() > 0 && bmp.Height() > 0; }

// One flag per thread, so a refusal has to be taken on the thread that tried to load the file.
thread_local bool fileRefused = false;

} // namespace

unsigned DotsPerMeterFromDpi(double dpi)
{
    const double v = dpi / 2.54 * 100.0;
    // Rounds to the nearest whole number: 300 dpi is 11811.02 and gives 11811. Zero, negative and
    // NaN values give 0, so an unset resolution of -1 never reaches the unsigned cast.
    return v > 0 ? static_cast<unsigned>(std::floor(v + 0.5)) : 0;
}

void RefuseImageFile(const QString& file, const QString& why)
{
    DebugLog(QStringLiteral("Image %1 refused: %2").arg(file, why));
    fileRefused = true;
}

// Reading clears the flag, so a refusal is reported once and does not carry over to the next file.
bool TakeImageFileRefusal() { return std::exchange(fileRefused, false); }

int ImageStages::ReadBmp(Bitmap& out, const QString& file, TIMG_FILE_INFO& info)
{
    PrepareLibraries();
    if (!DeclaredImageMayBeLoaded(file))
        return imgcvt::BmpFailed;
    // Loaded into a local bitmap and moved out only at the end, so a failure leaves the caller's
    // bitmap as it was.
    Bitmap bmp = Bitmap::FromLoadedDib(FreeImage_Load(FIF_BMP, QFile::encodeName(file).constData(), 0));
    if (!HasPixels(bmp))
        return imgcvt::BmpFailed;
    ReadBmpResolution(file, info.Xdpi, info.Ydpi);
    out = std::move(bmp);
    return imgcvt::Done;
}

int ImageStages::ReadJpeg(Bitmap& out, const QString& file, TIMG_FILE_INFO& info)
{
    QString error;
    bool refused = false;
    if (!DecodeJpegFile(file, out, &error, &refused)) {
        // Here the decoder itself tells a refusal from a damaged file. Only a refusal sets the
        // thread's flag; other errors are just logged.
        if (refused)
            RefuseImageFile(file, error);
        else
            DebugLog(QStringLiteral("JPEG reader, %1: %2").arg(file, error));
        return imgcvt::JpegFailed;
    }
    // The file's own quality is not measured: the reader's default.
    info.JPEGQuality = 90;
    return imgcvt::Done;
}

int ImageStages::ReadFreeImage(Bitmap& out, const QString& file, TIMG_FILE_INFO& info)
{
    ImgCvtPleaseWait wait;
    PrepareLibraries();
    const QByteArray name = QFile::encodeName(file);
    // The content decides the format, and the file name is asked only when the content is not
    // recognised.
    FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(name.constData(), 0);
    if (fif == FIF_UNKNOWN)
        fif = FreeImage_GetFIFFromFilename(name.constData());
    if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif))
        return imgcvt::FreeImageFailed;
    if (!DeclaredImageMayBeLoaded(file))
        return imgcvt::FreeImageFailed;
    if (fif == FIF_TIFF) {
        const int code = CompressionFromTiffTag(ReadTiffCompressionTag(file));
        // A compression tag without a matching code leaves the caller's value in place.
        if (code != -1)
            info.Compression = code;
    }
    Bitmap bmp = fif == FIF_TIFF ? ReadTiffBitmap(file) : Bitmap::FromLoadedDib(FreeImage_Load(fif, name.constData(), 0));
    if (bmp.IsNull())
        return imgcvt::FreeImageFailed;
    info.Xdpi = DpiFromDotsPerMeter(bmp.DotsPerMeterX());
    info.Ydpi = DpiFromDotsPerMeter(bmp.DotsPerMeterY());
    // A bitmap without pixels answers BmpFailed, not FreeImageFailed, and by then info already
    // holds the new resolution.
    if (!HasPixels(bmp))
        return imgcvt::BmpFailed;
    out = std::move(bmp);
    return imgcvt::Done;
}

int ImageStages::WriteBmp(const Bitmap& bitmap, const QString& file, const TIMG_FILE_INFO& info)
{
    PrepareLibraries();
    if (!HasPixels(bitmap))
        return imgcvt::BmpFailed;
    SaveView view(bitmap, info);
    if (!view.dib || !os::SaveDibToFile(FIF_BMP, view.dib, file, 0))
        return imgcvt::BmpFailed;
    // Runs after the save because it works on the finished file. If it fails, the call fails
    // although the pixels have been written.
    return WriteBmpResolution(file, info.Xdpi, info.Ydpi) ? imgcvt::Done : imgcvt::BmpFailed;
}

int ImageStages::WriteJpeg(const Bitmap& bitmap, const QString& file, int quality)
{
    ImgCvtPleaseWait wait;
    QString error;
    if (!EncodeJpegFile(file, bitmap, quality, &error)) {
        DebugLog(QStringLiteral("JPEG writer, %1: %2").arg(file, error));
        return imgcvt::JpegFailed;
    }
    return imgcvt::Done;
}

int ImageStages::WriteFreeImage(const Bitmap& bitmap, const QString& file, const QString& extension,
                                const TIMG_FILE_INFO& info)
{
    const bool tiff = extension == QLatin1String("TIF") || extension == QLatin1String("TIFF");
    // The extension is compared without a dot and in upper case. A bitmap without pixels also goes
    // to WriteByFreeImage, which turns it down.
    if (!tiff || !TTiffBandWriter::Writes(bitmap.Bits(), info.Compression) || !HasPixels(bitmap))
        return WriteByFreeImage(bitmap, file, extension, info);
    // The band writer makes FreeImage's file, its LZW strips coded side by side: the whole image one band.
    ImgCvtPleaseWait wait;
    PrepareLibraries();
    TTiffBandWriter writer;
    // Closing is part of the result: a file that cannot be finished counts as failed, just like
    // one that cannot be opened or written.
    if (!writer.Open(file, bitmap, bitmap.Height(), info) || !writer.Write(bitmap, 0, bitmap.Height()) || !writer.Close())
        return imgcvt::FreeImageFailed;
    return imgcvt::Done;
}

int WriteByFreeImage(const Bitmap& bitmap, const QString& file, const QString& extension, const TIMG_FILE_INFO& info)
{
    ImgCvtPleaseWait wait;
    PrepareLibraries();
    if (!HasPixels(bitmap))
        return imgcvt::FreeImageFailed;
    FREE_IMAGE_FORMAT fif;
    int flags = 0;
    if (extension == QLatin1String("TIF") || extension == QLatin1String("TIFF")) {
        fif = FIF_TIFF;
        flags = FreeImageTiffFlag(info.Compression);
        // Zero means that there is no FreeImage flag for this compression, so the call fails
        // before any file is created.
        if (flags == 0)
            return imgcvt::FreeImageFailed;
    } else {
        // FreeImage picks the format from a file name's ending, so a made-up name carries the
        // extension. The depth is checked as well, since a format may be writable but not at this
        // number of bits.
        fif = FreeImage_GetFIFFromFilename(("x." + extension.toLatin1()).constData());
        if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsWriting(fif) ||
            !FreeImage_FIFSupportsExportBPP(fif, bitmap.Bits()))
            return imgcvt::FreeImageFailed;
    }
    // FreeImage's PBM writer stores the bits without looking at the palette, and PBM's 1 is black.
    Bitmap inverted;
    const bool pbm = (fif == FIF_PBM || fif == FIF_PBMRAW) && bitmap.Bits() == 1;
    if (pbm) {
        inverted = bitmap.Clone();
        if (inverted.IsNull())
            return imgcvt::FreeImageFailed;
        // Entry 0 darker than entry 1 means that a set bit is white, the opposite of PBM. With
        // black at 0 and white at 1, the copy is inverted and its entries swapped, so a set bit
        // becomes black and the picture looks the same. A palette that already has white at 0 is
        // written as it stands.
        if (qGray(inverted.PaletteColor(0)) < qGray(inverted.PaletteColor(1))) {
            inverted.InvertRect(QRect(0, 0, inverted.Width(), inverted.Height()));
            const QRgb zero = inverted.PaletteColor(0);
            inverted.SetPaletteColor(0, inverted.PaletteColor(1));
            inverted.SetPaletteColor(1, zero);
        }
    }
    SaveView view(pbm ? inverted : bitmap, info);
    // FreeImage creates the file before it may fail: only its answer tells.
    if (!view.dib || !os::SaveDibToFile(fif, view.dib, file, flags))
        return imgcvt::FreeImageFailed;
    return imgcvt::Done;
}

int ImageStages::WriteTiff(const Bitmap& bitmap, const QString& file, const TIMG_FILE_INFO& info)
{
    ImgCvtPleaseWait wait;
    // WriteTiffFile reports failure by exception, which becomes a return code here like in the
    // other steps.
    try {
        WriteTiffFile(file, bitmap, static_cast<float>(info.Xdpi), static_cast<float>(info.Ydpi));
        return imgcvt::Done;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TIFF writer, %1: %2").arg(file, QString::fromLocal8Bit(e.what())));
        return imgcvt::TiffWriterFailed;
    }
}

namespace {
ImageStages realStages;
// Null stands for the real stages. The pointer is atomic, so it can be exchanged while other
// threads fetch it.
std::atomic<ImageStages*> installedStages{nullptr};
} // namespace

ImageStages& CurrentImageStages()
{
    ImageStages* s = installedStages.load();
    return s ? *s : realStages;
}

// Returns the stages installed before, so that a caller can put them back; null brings back the
// real ones. Nothing is deleted here, so the installed object stays the caller's and must live as
// long as it may be used.
ImageStages* SetImageStages(ImageStages* stages) { return installedStages.exchange(stages); }
