// Streams of frame bodies. The bytes are those of QDataStream version 6.0: big-endian numbers, bool as one
// byte, double as its 8 IEEE bytes, QString as a 32-bit byte count and big-endian UTF-16, QByteArray as a
// 32-bit count and its bytes (0xffffffff for a null string or array). Values go straight to and from the
// body's bytes: through a QIODevice each would cost several times as much.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <QtGlobal>
#include <bit>
#include <type_traits>

namespace automation {

class OutStream {
public:
    explicit OutStream(QByteArray* bytes);
    OutStream(const OutStream&) = delete;
    OutStream& operator=(const OutStream&) = delete;
    OutStream& self() { return *this; }

    OutStream& operator<<(bool v) { return Number(quint8(v ? 1 : 0)); }
    OutStream& operator<<(quint8 v) { return Number(v); }
    OutStream& operator<<(qint32 v) { return Number(v); }
    OutStream& operator<<(quint32 v) { return Number(v); }
    OutStream& operator<<(qint64 v) { return Number(v); }
    OutStream& operator<<(quint64 v) { return Number(v); }
    OutStream& operator<<(double v) { return Number(std::bit_cast<quint64>(v)); }
    OutStream& operator<<(const QString& v);
    OutStream& operator<<(const QByteArray& v);

private:
    template <typename T>
    OutStream& Number(T v)
    {
        qToBigEndian(v, Grow(sizeof v));
        return *this;
    }
    char* Grow(qsizetype size);
    QByteArray* bytes_;
};

// Reads what an OutStream (or QDataStream 6.0) wrote. The first value that the bytes cannot hold fails the
// stream: it and every value after it read as zero or null, and ok() is false.
class InStream {
public:
    explicit InStream(const QByteArray& bytes);
    InStream(const InStream&) = delete;
    InStream& operator=(const InStream&) = delete;

    InStream& operator>>(bool& v) { return Number(v, quint8()); }
    InStream& operator>>(quint8& v) { return Number(v, quint8()); }
    InStream& operator>>(qint32& v) { return Number(v, qint32()); }
    InStream& operator>>(quint32& v) { return Number(v, quint32()); }
    InStream& operator>>(qint64& v) { return Number(v, qint64()); }
    InStream& operator>>(quint64& v) { return Number(v, quint64()); }
    InStream& operator>>(double& v)
    {
        quint64 bits = 0;
        Number(bits, quint64());
        v = std::bit_cast<double>(bits);
        return *this;
    }
    InStream& operator>>(QString& v);
    InStream& operator>>(QByteArray& v);

    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == end_; }
    // The bytes not read yet.
    qsizetype remaining() const { return end_ - at_; }

private:
    // Reads a big-endian number of type T into v (for bool: not zero); 0 once the stream has failed.
    template <typename V, typename T>
    InStream& Number(V& v, T)
    {
        const uchar* b = Take(sizeof(T));
        const T n = b ? qFromBigEndian<T>(b) : T(0);
        if constexpr (std::is_same_v<V, bool>)
            v = n != 0;
        else
            v = n;
        return *this;
    }
    // The next `size` bytes, or null (the stream failed) when fewer are left.
    const uchar* Take(qsizetype size);
    void Fail();
    QByteArray bytes_; // shares the body, so the pointers stay valid
    const uchar* at_;
    const uchar* end_;
    bool ok_ = true;
};

} // namespace automation
