// The bounded read of a whole text file: the first two bytes give the bound, and the answer must be
// the file's whole text exactly when it fits.
#include "fuzz/FuzzSupport.h"
#include "platform/os/TextCodec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const qint64 bound = qint64(data[0]) << 8 | data[1];
    const QString path = fuzz::InputFile(data + 2, size - 2, QStringLiteral("bounded.txt"));
    QString text = QStringLiteral("before");
    const os::FileRead read = os::ReadTextFile(path, bound, text);
    const bool fits = qint64(size - 2) <= bound;
    if (read != (fits ? os::FileRead::Read : os::FileRead::TooLarge))
        std::abort();
    if (fits && text != os::DecodeText(fuzz::Bytes(data + 2, size - 2)))
        std::abort();
    if (!fits && text != QStringLiteral("before"))
        std::abort();
    return 0;
}
