#include "core/ImageFallbacks.h"

#include <atomic>

int ImageFallbacks::LoadViaWia(Bitmap&, const QString&, TIMG_FILE_INFO&) { return imgcvt::PictureLoadFailed; }
int ImageFallbacks::LoadViaPicture(Bitmap&, const QString&, TIMG_FILE_INFO&) { return imgcvt::PictureLoadFailed; }
int ImageFallbacks::ConvertCitToBmp(Bitmap&, const QString&) { return imgcvt::CitMissing; }
int ImageFallbacks::ConvertImageWia(const QString&, const QString&, TIMG_FILE_INFO&, TIMG_FILE_INFO&)
{
    return imgcvt::WiaMissing;
}

namespace {
ImageFallbacks defaultFallbacks;
std::atomic<ImageFallbacks*> installed{nullptr};
} // namespace

ImageFallbacks& CurrentImageFallbacks()
{
    ImageFallbacks* f = installed.load();
    return f ? *f : defaultFallbacks;
}

ImageFallbacks* SetImageFallbacks(ImageFallbacks* fallbacks) { return installed.exchange(fallbacks); }
