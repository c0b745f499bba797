// The raster header reader: the declared image of the bytes as they stand, and the loaders' check of a
// file; the first byte picks the extension of the file.
#include "core/ImageHeaders.h"
#include "fuzz/FuzzSupport.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    QByteArray bytes = fuzz::Bytes(data + 1, size - 1);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ReadDeclaredImage(buffer);
    static const char* const kNames[] = {"h.gif", "h.png", "h.jpg", "h.bmp", "h.pcx", "h.pbm", "h.tif", "h.tga"};
    DeclaredImageMayBeLoaded(fuzz::InputFile(data + 1, size - 1, QString::fromLatin1(kNames[data[0] % 8])));
    return 0;
}
