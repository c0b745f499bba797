// The bilevel TIFF reader (libtiff row by row into a bitmap).
#include "core/LibTiff.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bitmap bitmap;
    ReadBilevelTiff(fuzz::InputFile(data, size, QStringLiteral("scan.tif")), bitmap);
    return 0;
}
