#include "mainwindow/raster/FileConversion.h"

#include "core/ImageHeaders.h"
#include "mainwindow/raster/RegionEffect.h"
#include "platform/os/FreeImageFile.h"
#include "platform/os/LogCaught.h"

#include <FreeImage.h>
#include <QFile>

#include <vector>

namespace {

bool ConvertsInPlace(FIBITMAP* dib)
{
    const unsigned bits = dib ? FreeImage_GetBPP(dib) : 0;
    return dib && FreeImage_GetImageType(dib) == FIT_BITMAP && FreeImage_HasPixels(dib) && (bits == 24 || bits == 32);
}

// A header of the given depth over the source's pixel memory, with the palette FreeImage's conversions give
// (grey ramp; 1 bit: black, white) and the source's resolution and metadata.
FIBITMAP* HeaderOver(FIBITMAP* source, int bits)
{
    const int width = int(FreeImage_GetWidth(source)), height = int(FreeImage_GetHeight(source));
    const int pitch = (width * bits + 31) / 32 * 4;
    FIBITMAP* view = FreeImage_ConvertFromRawBitsEx(FALSE, FreeImage_GetBits(source), FIT_BITMAP, width, height, pitch,
                                                    unsigned(bits), 0, 0, 0, FALSE);
    if (!view)
        return nullptr;
    RGBQUAD* pal = FreeImage_GetPalette(view);
    const int colours = 1 << bits;
    for (int i = 0; i < colours; ++i) {
        const BYTE v = BYTE(i * 255 / (colours - 1));
        pal[i].rgbRed = pal[i].rgbGreen = pal[i].rgbBlue = v;
        pal[i].rgbReserved = 0;
    }
    FreeImage_SetDotsPerMeterX(view, FreeImage_GetDotsPerMeterX(source));
    FreeImage_SetDotsPerMeterY(view, FreeImage_GetDotsPerMeterY(source));
    FreeImage_CloneMetadata(view, source);
    return view;
}

// Runs pack(grey row, target row) for each row in storage order, the grey row made by FreeImage's own line
// conversion. A target row never reaches past its source row, so rows not yet read stay whole.
template <typename Pack>
FIBITMAP* InPlace(FIBITMAP* dib, int bits, Pack pack)
{
    if (!ConvertsInPlace(dib))
        return nullptr;
    FIBITMAP* view = HeaderOver(dib, bits);
    if (!view)
        return nullptr;
    const int width = int(FreeImage_GetWidth(dib)), height = int(FreeImage_GetHeight(dib));
    const bool rgb = FreeImage_GetBPP(dib) == 24;
    std::vector<BYTE> grey(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        BYTE* source = FreeImage_GetScanLine(dib, y);
        if (rgb)
            FreeImage_ConvertLine24To8(grey.data(), source, width);
        else
            FreeImage_ConvertLine32To8(grey.data(), source, width);
        pack(grey.data(), FreeImage_GetScanLine(view, y), width);
    }
    return view;
}

} // namespace

FIBITMAP* GreyscaleInPlace(FIBITMAP* dib)
{
    return InPlace(dib, 8, [](const BYTE* grey, BYTE* out, int width) { std::copy(grey, grey + width, out); });
}

FIBITMAP* ThresholdInPlace(FIBITMAP* dib, unsigned char threshold)
{
    return InPlace(dib, 1, [threshold](const BYTE* grey, BYTE* out, int width) {
        for (int x = 0; x < width; x += 8) {
            unsigned byte = 0;
            for (int b = 0; b < 8; ++b)
                byte = byte << 1 | (x + b < width && grey[x + b] >= threshold ? 1u : 0u);
            out[x >> 3] = BYTE(byte);
        }
    });
}

namespace {

// The conversion of the effect; null when it failed. The source stays loaded until the result is freed.
FIBITMAP* Converted(FIBITMAP* dib, int effectNumber, int thresholdValue, bool jpeg)
{
    const auto greyForJpeg = [jpeg](FIBITMAP* mono) {
        if (!mono || !jpeg)
            return mono;
        FIBITMAP* grey = FreeImage_ConvertToGreyscale(mono);
        FreeImage_Unload(mono);
        return grey;
    };
    switch (effectNumber) {
    case effect::Threshold: {
        const BYTE t = BYTE((100 - thresholdValue) * 255 / 100);
        FIBITMAP* mono = ThresholdInPlace(dib, t);
        return greyForJpeg(mono ? mono : FreeImage_Threshold(dib, t));
    }
    case effect::Greyscale: {
        FIBITMAP* grey = GreyscaleInPlace(dib);
        return grey ? grey : FreeImage_ConvertToGreyscale(dib);
    }
    case effect::Colors256: {
        FIBITMAP* quantised = FreeImage_ColorQuantize(dib, FIQ_WUQUANT);
        return quantised ? quantised : FreeImage_ConvertTo8Bits(dib);
    }
    case effect::TrueColor: return FreeImage_ConvertTo24Bits(dib);
    case effect::Diffusion: return greyForJpeg(FreeImage_Dither(dib, FID_FS));
    default: return nullptr;
    }
}

} // namespace

bool ConvertFileByFreeImage(const QString& source, const QString& target, int effectNumber, int thresholdValue,
                            bool jpeg)
{
    FIBITMAP* dib = nullptr;
    FIBITMAP* result = nullptr;
    bool made = false;
    try {
        if (!DeclaredImageMayBeLoaded(source))
            return false;
        const QByteArray name = QFile::encodeName(source);
        FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(name.constData(), 0);
        if (fif == FIF_UNKNOWN)
            fif = FreeImage_GetFIFFromFilename(name.constData());
        dib = fif != FIF_UNKNOWN && FreeImage_FIFSupportsReading(fif) ? FreeImage_Load(fif, name.constData(), 0) : nullptr;
        result = dib ? Converted(dib, effectNumber, thresholdValue, jpeg) : nullptr;
        const QByteArray out = QFile::encodeName(target);
        const FREE_IMAGE_FORMAT outFormat = FreeImage_GetFIFFromFilename(out.constData());
        made = result && outFormat != FIF_UNKNOWN && FreeImage_FIFSupportsWriting(outFormat) &&
               os::SaveDibToFile(outFormat, result, target, 0);
    } catch (...) {
        LogCaught("ConvertFileByFreeImage");
        made = false;
    }
    if (result)
        FreeImage_Unload(result);
    if (dib)
        FreeImage_Unload(dib);
    return made;
}
