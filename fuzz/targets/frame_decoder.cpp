// The automation transport's frame decoder: frames taken off a buffer as bytes arrive.
#include "fuzz/FuzzSupport.h"
#include "platform/automation/HResult.h"
#include "platform/automation/Transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray buffer;
    automation::Frame frame;
    try {
        // The bytes arrive in pieces of up to 61 bytes, as a socket may hand them over.
        for (size_t at = 0; at < size; at += 61) {
            buffer.append(reinterpret_cast<const char*>(data + at), qsizetype(std::min<size_t>(61, size - at)));
            while (automation::TakeFrame(buffer, frame)) {
            }
        }
    } catch (const automation::Error&) {
    }
    return 0;
}
