// The number and token readers of texts typed by people and found in files.
#include "core/_Funkcje.h"
#include "fuzz/FuzzSupport.h"
#include "platform/os/FileNumbers.h"
#include "platform/os/TextCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QString text = os::DecodeText(fuzz::Bytes(data + 1, size - 1));
    TextToFloat(text);
    TextToFloatDot(text);
    double value = 0;
    TextToFiniteFloat(text, value);
    os::ParseFileDouble(text);
    os::ParseFileInt(text);
    QStringList tokens;
    int count = 0;
    Tokenize(text, data[0], data[0] % 12, tokens, count);
    return 0;
}
