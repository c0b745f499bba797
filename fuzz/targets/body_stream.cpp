// The body streams' reader, on the values of what a peer sends: the input's first byte chooses the values
// to read (two bits each, repeated), the rest is the body. A value read whole is written back to the same
// bytes it came from; a failed read takes nothing more and every value after it is zero or null.
#include "fuzz/FuzzSupport.h"
#include "platform/automation/BodyStreams.h"

#include <cstdlib>

namespace {

using namespace automation;

// Reads one value of the kind and writes it back to `again`.
void ReadOne(InStream& in, int kind, OutStream& again, bool& empty)
{
    switch (kind) {
    case 0: {
        quint8 v = 0;
        in >> v;
        again << v;
        empty = v == 0;
        break;
    }
    case 1: {
        quint64 v = 0;
        in >> v;
        again << v;
        empty = v == 0;
        break;
    }
    case 2: {
        QString v;
        in >> v;
        again << v;
        empty = v.isNull();
        break;
    }
    default: {
        QByteArray v;
        in >> v;
        again << v;
        empty = v.isNull();
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray body = fuzz::Bytes(data + 1, size - 1);
    InStream in(body);
    for (int i = 0; i < 64; ++i) {
        const qsizetype before = in.remaining();
        const bool wasOk = in.ok();
        QByteArray again;
        OutStream out(&again);
        bool empty = false;
        ReadOne(in, (data[0] >> (2 * (i % 4))) & 3, out, empty);
        const qsizetype taken = before - in.remaining();
        if (taken < 0 || in.remaining() < 0)
            std::abort();
        if (in.ok() && body.mid(body.size() - before, taken) != again)
            std::abort();
        if (!in.ok() && (!empty || in.remaining() != 0))
            std::abort();
        if (!wasOk && in.ok())
            std::abort();
    }
    return 0;
}
