// The body streams' reader, on the values of what a peer sends: the input's first byte chooses the values
// to read (two bits each, repeated), the rest is the body. A value read whole is written back to the same
// bytes it came from; a failed read takes nothing more and every value after it is zero or null.
#include "fuzz/FuzzSupport.h"
#include "platform/automation/BodyStreams.h"

#include <cstdlib>

namespace {

using namespace automation;

// Reads one value of the kind and writes it back to `again`; whether it read as zero or null.
bool ReadOne(InStream& in, int kind, OutStream& again)
{
    const auto one = [&](auto v) {
        in >> v;
        again << v;
        return v;
    };
    switch (kind) {
    case 0:
        return one(quint8()) == 0;
    case 1:
        return one(quint64()) == 0;
    case 2:
        return one(QString()).isNull();
    default:
        return one(QByteArray()).isNull();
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
        const bool empty = ReadOne(in, (data[0] >> (2 * (i % 4))) & 3, out);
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
