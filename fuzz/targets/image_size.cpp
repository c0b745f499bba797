// The header probes of GetImageSize; the first byte picks the extension.
#include "calibration/ImageSize.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const kNames[] = {"i.tif", "i.jpg", "i.png", "i.gif", "i.bmp", "i.jpeg", "i.tiff"};
    const char* name = kNames[data[0] % (sizeof kNames / sizeof *kNames)];
    int width = 0, height = 0;
    GetImageSize(fuzz::InputFile(data + 1, size - 1, QString::fromLatin1(name)), width, height);
    return 0;
}
