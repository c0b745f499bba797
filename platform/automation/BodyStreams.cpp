/*
 * Writes and reads the strings and byte arrays of a frame body directly in its memory. A 32-bit
 * byte count precedes the data, and one reserved count stands for null, so null and empty stay
 * different values. Writing goes through Grow, which lengthens the caller's array; reading goes
 * through Take, which checks what is left before it moves on.
 */
#include "platform/automation/BodyStreams.h"

#include <cstring>

namespace automation {

namespace {

constexpr quint32 kNullMarker = 0xffffffffu;

// Short bodies fit at once.
constexpr qsizetype kBodyReserve = 64;

} // namespace

// Appends after whatever the array already holds; the array belongs to the caller and must outlive
// the stream.
OutStream::OutStream(QByteArray* bytes) : bytes_(bytes)
{
    if (bytes_->capacity() < kBodyReserve)
        bytes_->reserve(kBodyReserve);
}

// The pointer is good only until the array grows again, so callers fill it before they write
// anything else.
char* OutStream::Grow(qsizetype size)
{
    const qsizetype at = bytes_->size();
    bytes_->resize(at + size);
    return bytes_->data() + at;
}

OutStream& OutStream::operator<<(const QString& v)
{
    if (v.isNull())
        return *this << kNullMarker;
    const qsizetype length = v.size();
    *this << quint32(2 * length);
    auto* out = reinterpret_cast<uchar*>(Grow(2 * length));
    const QChar* in = v.constData();
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t unit = in[i].unicode();
        // High byte first: U+0105 becomes the bytes 01 05.
        out[2 * i] = uchar(unit >> 8);
        out[2 * i + 1] = uchar(unit);
    }
    return *this;
}

OutStream& OutStream::operator<<(const QByteArray& v)
{
    if (v.isNull())
        return *this << kNullMarker;
    *this << quint32(v.size());
    if (!v.isEmpty())
        std::memcpy(Grow(v.size()), v.constData(), static_cast<size_t>(v.size()));
    return *this;
}

InStream::InStream(const QByteArray& bytes)
    : bytes_(bytes), at_(reinterpret_cast<const uchar*>(bytes_.constData())), end_(at_ + bytes_.size())
{
}

void InStream::Fail()
{
    ok_ = false;
    // With nothing left and ok_ false, every later Take fails as well.
    at_ = end_;
}

const uchar* InStream::Take(qsizetype size)
{
    // Compares with the bytes left, since forming at_ + size first could point past the buffer.
    if (!ok_ || size > end_ - at_) {
        Fail();
        return nullptr;
    }
    const uchar* taken = at_;
    at_ += size;
    return taken;
}

InStream& InStream::operator>>(QString& v)
{
    v = QString();
    quint32 bytes = 0;
    *this >> bytes;
    if (!ok_ || bytes == kNullMarker)
        return *this;
    // A UTF-16 unit takes two bytes, so a count of 3, for example, cannot be a string.
    if (bytes % 2 != 0) {
        Fail();
        return *this;
    }
    const uchar* b = Take(bytes);
    if (!b)
        return *this;
    if (bytes == 0) {
        v = QString(QLatin1StringView("")); // empty, not null
        return *this;
    }
    const qsizetype length = bytes / 2;
    v = QString(length, Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(v.data());
    for (qsizetype i = 0; i < length; ++i)
        out[i] = char16_t(b[2 * i] << 8 | b[2 * i + 1]);
    return *this;
}

InStream& InStream::operator>>(QByteArray& v)
{
    v = QByteArray();
    quint32 size = 0;
    *this >> size;
    if (!ok_ || size == kNullMarker)
        return *this;
    // For a count of 0 Take still answers a pointer, which makes the array empty and not null.
    if (const uchar* b = Take(size))
        v = QByteArray(reinterpret_cast<const char*>(b), size);
    return *this;
}

} // namespace automation
