// The conversion fallbacks that the image converter reaches when its own readers and writers fail:
// the system-converter routes, the CIT converter and the picture classes. The routes are supplied by an
// implementation of this interface; the default one has none and answers each route's failure code, so
// the cascades run to their end.
#pragma once

#include "core/VTimgcvt.h"

class ImageFallbacks {
public:
    virtual ~ImageFallbacks() = default;
    // The system converter's load route; 46 when it does not apply.
    virtual int LoadViaWia(Bitmap& out, const QString& file, TIMG_FILE_INFO& info);
    // The picture-class fallback; 46 when it failed.
    virtual int LoadViaPicture(Bitmap& out, const QString& file, TIMG_FILE_INFO& info);
    // The CIT converter; 80 when there is none.
    virtual int ConvertCitToBmp(Bitmap& out, const QString& file);
    // Converts a file into the target (empty: only reads the source's options); 40 when there is no converter.
    virtual int ConvertImageWia(const QString& source, const QString& target, TIMG_FILE_INFO& sourceInfo,
                                TIMG_FILE_INFO& targetInfo);
};

ImageFallbacks& CurrentImageFallbacks();
// Installs the fallbacks (nullptr: the default ones); answers the previous ones.
ImageFallbacks* SetImageFallbacks(ImageFallbacks* fallbacks);
