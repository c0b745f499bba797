// The converter's load cascade (FreeImage, libjpeg, libtiff, the picture classes); the first byte picks
// the extension. The readers decode in threads of their own: the target bounds each input's time itself.
#include "core/VTimgcvt.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnsureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const kNames[] = {"i.tif", "i.jpg", "i.png", "i.bmp", "i.gif", "i.pcx", "i.tga", "i.pbm"};
    const char* name = kNames[data[0] % (sizeof kNames / sizeof *kNames)];
    const fuzz::InputTimeBound bound;
    Bitmap bitmap;
    TIMG_FILE_INFO info;
    LoadImageFile(bitmap, fuzz::InputFile(data + 1, size - 1, QString::fromLatin1(name)), info);
    return 0;
}
