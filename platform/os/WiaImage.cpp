/*
 * Loads, converts and saves image files through FreeImage, with libtiff asked for a single TIFF
 * tag. A loaded image may hold just its header; the pixels are decoded from the same path when a
 * save or a conversion first needs them. A process keeps an ordered list of conversions, and Apply
 * runs the bitmap through them and hands the target format and save flags to the resulting image,
 * so encoding waits until SaveFile. Bitmaps are shared between images and must be treated as
 * read-only.
 */
#include "platform/os/WiaImage.h"

#include "platform/os/FreeImageFile.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <QFile>

#include <atomic>
#include <cstdarg>
#include <memory>
#include <map>
#include <vector>

namespace os {

namespace {

// An opaque token: FilterId hands it out and AddFilter accepts nothing else, so both must use the
// same text.
constexpr const char* kConvertFilterId = "{CONVERT-FILTER}";

// Answering 1 tells libtiff that the message is dealt with, so it does not go on to the global
// handlers.
int IgnoreTiffMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The Compression tag of the first directory, or nothing when the file is no readable TIFF.
bool ReadCompressionTag(const QString& fileName, uint16_t& tag)
{
    // The handlers belong to this one open, so other uses of libtiff in the process keep theirs.
    // The options may be freed straight after the open, which has copied what it needs.
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, IgnoreTiffMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreTiffMessage, nullptr);
    TIFF* tif = TIFFOpenExt(QFile::encodeName(fileName).constData(), "r", options);
    TIFFOpenOptionsFree(options);
    if (!tif)
        return false;
    const bool found = TIFFGetField(tif, TIFFTAG_COMPRESSION, &tag) == 1;
    TIFFClose(tif);
    return found;
}

// Images are never changed in place, so a conversion that needs no new pixels shares them.
using Dib = std::shared_ptr<FIBITMAP>;

// Takes ownership: the bitmap is unloaded when its last sharer goes. A null from FreeImage becomes
// an empty pointer, which callers test as failure.
Dib Adopt(FIBITMAP* dib) { return dib ? Dib(dib, FreeImage_Unload) : Dib(); }

// An image is empty, header-only or complete with pixels. Checked refuses the first state, and
// Pixels turns the second into the third.
class FreeImageWiaFile : public WiaImageFile {
public:
    FreeImageWiaFile() = default;
    FreeImageWiaFile(Dib dib, FREE_IMAGE_FORMAT fif, int saveFlags)
        : dib_(std::move(dib)), fif_(fif), saveFlags_(saveFlags)
    {
    }

    // Reads the header only where the format allows it; the pixels follow when a conversion or a save
    // needs them, so asking for the properties costs no decoding.
    void LoadFile(const QString& fileName) override
    {
        const QByteArray name = QFile::encodeName(fileName);
        // The type is read from the file's signature, so a wrong extension does not matter.
        const FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(name.constData(), 0);
        if (fif != FIF_BMP && fif != FIF_PNG && fif != FIF_GIF && fif != FIF_JPEG && fif != FIF_TIFF)
            throw WiaError("The file is not a valid image file");
        const int flags = FreeImage_FIFSupportsNoPixels(fif) ? LoadFlags(fif) | FIF_LOAD_NOPIXELS : LoadFlags(fif);
        Dib dib = Adopt(FreeImage_Load(fif, name.constData(), flags));
        // FIT_BITMAP covers the ordinary images of 1 to 32 bits; types such as 16 bits per channel
        // or floating point are refused.
        if (!dib || FreeImage_GetImageType(dib.get()) != FIT_BITMAP)
            throw WiaError("The image file could not be read");
        std::map<QString, QString> properties;
        if (fif == FIF_TIFF) {
            uint16_t tag = 0;
            if (ReadCompressionTag(fileName, tag))
                properties[QStringLiteral("Compression")] = QString::number(static_cast<int16_t>(tag));
        }
        // The members change after the last step that can raise, so a failed load leaves the
        // previous image whole. Format and name must change together with the bitmap, as Pixels
        // reloads from them.
        dib_ = std::move(dib);
        fif_ = fif;
        // Flags of 0 leave the encoding to FreeImage's defaults; the compression or quality of the
        // loaded file is not carried over.
        saveFlags_ = 0;
        properties_ = std::move(properties);
        fileName_ = name;
    }

    void SaveFile(const QString& fileName) override
    {
        if (!dib_)
            throw WiaError("No image to save");
        // A header-only bitmap cannot be saved, so the pixels are decoded first; the source file
        // is no longer needed once writing begins.
        if (!SaveDibToFile(fif_, Pixels().get(), fileName, saveFlags_))
            throw WiaError("The image could not be saved");
    }

    double HorizontalResolution() const override { return Dpi(FreeImage_GetDotsPerMeterX(Checked().get())); }
    double VerticalResolution() const override { return Dpi(FreeImage_GetDotsPerMeterY(Checked().get())); }
    int PixelDepth() const override { return static_cast<int>(FreeImage_GetBPP(Checked().get())); }

    QString Property(const QString& name) const override
    {
        // Comes first so that an image never loaded raises for that reason and not for an unknown
        // property.
        Checked();
        const auto it = properties_.find(name);
        if (it == properties_.end())
            throw WiaError("No such property: " + name.toStdString());
        return it->second;
    }

    const Dib& Checked() const
    {
        if (!dib_)
            throw WiaError("No image loaded");
        return dib_;
    }

    // The image with its pixels, decoded now when only the header was read.
    const Dib& Pixels() const
    {
        Checked();
        // Decoding reads the file again, so it must still be in place and unchanged since
        // LoadFile. Converted images have no file name, but they are built from complete bitmaps
        // and do not reach the reload.
        if (!FreeImage_HasPixels(dib_.get())) {
            Dib dib = Adopt(FreeImage_Load(fif_, fileName_.constData(), LoadFlags(fif_)));
            if (!dib || FreeImage_GetImageType(dib.get()) != FIT_BITMAP || !FreeImage_HasPixels(dib.get()))
                throw WiaError("The image file could not be read");
            dib_ = std::move(dib);
        }
        return dib_;
    }

private:
    static int LoadFlags(FREE_IMAGE_FORMAT fif) { return fif == FIF_JPEG ? JPEG_ACCURATE : 0; }
    // FreeImage keeps dots per metre as whole numbers: 3780 / 100 * 2.54 gives 96.012, so compare
    // the result with a tolerance.
    static double Dpi(unsigned dotsPerMetre) { return dotsPerMetre / 100.0 * 2.54; }

    // Mutable because Pixels, a const method, replaces the header-only bitmap with the decoded one
    // and so spares later calls the work.
    mutable Dib dib_;
    QByteArray fileName_; // where the pixels are when only the header was read
    FREE_IMAGE_FORMAT fif_ = FIF_UNKNOWN;
    int saveFlags_ = 0;
    std::map<QString, QString> properties_;
};

FREE_IMAGE_FORMAT FormatOfId(const QString& id)
{
    const std::pair<const char*, FREE_IMAGE_FORMAT> formats[] = {
        {WiaFormatBmp, FIF_BMP}, {WiaFormatPng, FIF_PNG}, {WiaFormatGif, FIF_GIF},
        {WiaFormatJpeg, FIF_JPEG}, {WiaFormatTiff, FIF_TIFF},
    };
    for (const auto& [text, fif] : formats)
        if (id.compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return fif;
    return FIF_UNKNOWN;
}

// Names are matched with case. The flags are positive, which leaves -1 free to mean an unknown
// name.
int TiffFlag(const QString& compression)
{
    if (compression == QLatin1String("Uncompressed"))
        return TIFF_NONE;
    if (compression == QLatin1String("LZW"))
        return TIFF_LZW;
    if (compression == QLatin1String("RLE"))
        return TIFF_PACKBITS;
    if (compression == QLatin1String("CCITT3"))
        return TIFF_CCITTFAX3;
    if (compression == QLatin1String("CCITT4"))
        return TIFF_CCITTFAX4;
    return -1;
}

// The image in a depth the format can store.
Dib ForFormat(const Dib& image, FREE_IMAGE_FORMAT fif)
{
    FIBITMAP* dib = image.get();
    const unsigned bpp = FreeImage_GetBPP(dib);
    if (fif == FIF_JPEG) {
        // JPEG stores 24-bit colour or 8-bit greyscale. An 8-bit image with a colour palette is
        // not MINISBLACK and is widened to 24 bits like the other depths.
        if (bpp == 24 || (bpp == 8 && FreeImage_GetColorType(dib) == FIC_MINISBLACK))
            return image;
        return Adopt(FreeImage_ConvertTo24Bits(dib));
    }
    if (FreeImage_FIFSupportsExportBPP(fif, static_cast<int>(bpp)))
        return image;
    if (fif == FIF_GIF) {
        if (bpp < 8)
            return Adopt(FreeImage_ConvertTo8Bits(dib));
        // A 32-bit image loses its alpha on the way to 24 bits, the depth given to the quantizer,
        // which answers an 8-bit image with a palette of at most 256 colours.
        const Dib colour = Adopt(FreeImage_ConvertTo24Bits(dib));
        return colour ? Adopt(FreeImage_ColorQuantize(colour.get(), FIQ_WUQUANT)) : Dib();
    }
    return Adopt(FreeImage_ConvertTo24Bits(dib));
}

class FreeImageWiaProcess : public WiaImageProcess {
public:
    QString FilterId(const QString& name) const override
    {
        if (name.compare(QLatin1String("Convert"), Qt::CaseInsensitive) != 0)
            throw WiaError("No such filter: " + name.toStdString());
        return QString::fromLatin1(kConvertFilterId);
    }

    int AddFilter(const QString& filterId) override
    {
        if (filterId != QLatin1String(kConvertFilterId))
            throw WiaError("No such filter: " + filterId.toStdString());
        filters_.emplace_back();
        return static_cast<int>(filters_.size());
    }

    void SetFilterProperty(int filter, const QString& name, const QString& value) override
    {
        if (filter < 1 || filter > static_cast<int>(filters_.size()))
            throw WiaError("No such filter in the process");
        // Filter 1 is element 0. Filters are never removed, so a number stays valid as long as the
        // process object lives.
        Convert& c = filters_[static_cast<size_t>(filter - 1)];
        if (name == QLatin1String("FormatID")) {
            c.format = FormatOfId(value);
            if (c.format == FIF_UNKNOWN)
                throw WiaError("Unknown format identifier: " + value.toStdString());
        } else if (name == QLatin1String("Compression")) {
            // Checked before it is stored, so Apply can turn the text into a flag without meeting
            // -1.
            if (TiffFlag(value) < 0)
                throw WiaError("Unknown compression: " + value.toStdString());
            c.compression = value;
        } else if (name == QLatin1String("Quality")) {
            bool ok = false;
            const int q = value.toInt(&ok);
            if (!ok || q < 1 || q > 100)
                throw WiaError("Quality out of range: " + value.toStdString());
            c.quality = q;
        } else {
            throw WiaError("No such property: " + name.toStdString());
        }
    }

    std::unique_ptr<WiaImageFile> Apply(const WiaImageFile& image) override
    {
        // Pixels is not part of the WiaImageFile interface, so an image of another implementation
        // cannot be converted.
        const auto* source = dynamic_cast<const FreeImageWiaFile*>(&image);
        if (!source)
            throw WiaError("The image does not belong to this automation");
        if (filters_.empty())
            throw WiaError("No filter to apply");
        std::unique_ptr<WiaImageFile> result;
        Dib current = source->Pixels();
        // Each filter works on the output of the one before, and the last one's image is answered.
        // A 1-bit image sent to JPEG becomes 24-bit, so a CCITT4 TIFF filter after it raises.
        for (const Convert& c : filters_) {
            if (c.format == FIF_UNKNOWN)
                throw WiaError("The conversion has no target format");
            int flags = 0;
            if (c.format == FIF_TIFF) {
                flags = c.compression.isEmpty() ? TIFF_LZW : TiffFlag(c.compression);
                if ((flags == TIFF_CCITTFAX3 || flags == TIFF_CCITTFAX4) && FreeImage_GetBPP(current.get()) != 1)
                    throw WiaError("CCITT compression needs a 1-bit image");
            } else if (c.format == FIF_JPEG && c.quality > 0) {
                flags = c.quality; // FreeImage takes a quality of 1..100 as the flags
            }
            current = ForFormat(current, c.format);
            if (!current)
                throw WiaError("The conversion failed");
            result = std::make_unique<FreeImageWiaFile>(current, c.format, flags);
        }
        return result;
    }

private:
    // An empty compression and a quality of 0 mean not set: TIFF then gets LZW, and JPEG is saved
    // with flags of 0.
    struct Convert {
        FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
        QString compression;
        int quality = 0;
    };
    std::vector<Convert> filters_;
};

WiaAutomation realAutomation;
std::atomic<WiaAutomation*> installed{nullptr};

} // namespace

std::unique_ptr<WiaImageFile> WiaAutomation::CreateImageFile() { return std::make_unique<FreeImageWiaFile>(); }
std::unique_ptr<WiaImageProcess> WiaAutomation::CreateImageProcess() { return std::make_unique<FreeImageWiaProcess>(); }
bool WiaAutomation::LibraryInstalled() const { return true; }
bool WiaAutomation::RegisterLibrary(const QString&) { return true; }

WiaAutomation& CurrentWia()
{
    WiaAutomation* a = installed.load();
    return a ? *a : realAutomation;
}

// The pointer is not owned: whoever installs an automation keeps it alive until it is replaced.
WiaAutomation* SetWia(WiaAutomation* automation) { return installed.exchange(automation); }

} // namespace os
