// The TIFF readers that decode by libtiff row by row into a bitmap: the bilevel one, and a part of the
// image at odd offsets (rows and tiles outside it skipped, 1-bit rows shifted).
#include "core/LibTiff.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = fuzz::InputFile(data, size, QStringLiteral("scan.tif"));
    Bitmap bitmap;
    ReadBilevelTiff(file, bitmap);
    Bitmap part;
    ReadPlainTiffPart(file, QRect(3, 2, 29, 17), part);
    return 0;
}
