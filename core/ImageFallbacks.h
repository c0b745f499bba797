// The conversion fallbacks that the image converter reaches when its own readers and writers fail: the
// conversion through the image-acquisition automation (os::CurrentWia), the CIT converter library and the
// picture classes (Qt's image reader, then the picture-format registry). Tests install other fallbacks
// to script the cascades.
#pragma once

#include "core/VTimgcvt.h"

class ImageFallbacks {
public:
    virtual ~ImageFallbacks() = default;
    // The automation's load route: only with WinXPmode and for BMP, PNG, GIF, JPG, JPEG, TIF and TIFF
    // (46 otherwise). The automation reads the options; a TIFF file's pixels then come through the core's
    // TIFF reader straight into the bitmap (44 when it cannot read them), other files are converted into a
    // temporary BMP and read from there.
    virtual int LoadViaWia(Bitmap& out, const QString& file, TIMG_FILE_INFO& info);
    // The picture-class fallback: the automation fills the options it can read, then Qt's image reader or
    // the picture class of the extension loads the image. 0 when the image was loaded, else 46.
    virtual int LoadViaPicture(Bitmap& out, const QString& file, TIMG_FILE_INFO& info);
    // The CIT converter library: 80 when there is none or it does not load, 81 when it produced no file,
    // 82 when it failed.
    virtual int ConvertCitToBmp(Bitmap& out, const QString& file);
    // Converts the source into the target (empty: only reads the source's options): the source options
    // receive what the automation reports, the target options are completed from them. The target is
    // replaced only when the conversion succeeded. 40, 41, 42, 44 or 45 on failure.
    virtual int ConvertImageWia(const QString& source, const QString& target, TIMG_FILE_INFO& sourceInfo,
                                TIMG_FILE_INFO& targetInfo);
};

ImageFallbacks& CurrentImageFallbacks();
// Installs the fallbacks (nullptr: the real ones); answers the previous ones.
ImageFallbacks* SetImageFallbacks(ImageFallbacks* fallbacks);

// The automation's TIFF compression text of a compression code, and the compression code of the
// automation's "Compression" property text (-1 for an unknown number). CompressionFromWia throws
// std::invalid_argument for a text that is no integer.
QString WiaCompressionName(int code);
int CompressionFromWia(const QString& text);

// Registers the automation library ("wiaaut.dll" with WinXPmode, else "imgedit.ocx"); true when the
// registration was started.
bool RegisterWiaLibrary();

// The CIT converter library "cit2bmp.so": in the configured tool folder (os::ToolFolder), else beside the
// program; empty when neither holds one.
QString FindCitLibrary();

// At program start: WinXPmode (on: the automation is there) and the one registration of its library
// per settings file ("image_converter"/"WinXPmode" 2 -> 3); the FreeImage picture formats.
void InitImageFallbacks();
// At program end: a "WinXPmode" of 3 (or missing) becomes this run's WinXPmode.
void FinishImageFallbacks();
