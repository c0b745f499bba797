// Streams of frame bodies. The bytes are those of QDataStream version 6.0: big-endian numbers, bool as one
// byte, double as its 8 IEEE bytes, QString as a 32-bit byte count and big-endian UTF-16, QByteArray as a
// 32-bit count and its bytes (0xffffffff for a null string or array). Values go straight to and from the
// body's bytes: through a QIODevice each would cost several times as much.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace automation {

class OutStream {
public:
    explicit OutStream(QByteArray* bytes);
    OutStream(const OutStream&) = delete;
    OutStream& operator=(const OutStream&) = delete;
    OutStream& self() { return *this; }

    OutStream& operator<<(bool v) { return *this << quint8(v ? 1 : 0); }
    OutStream& operator<<(quint8 v);
    OutStream& operator<<(qint32 v) { return *this << quint32(v); }
    OutStream& operator<<(quint32 v);
    OutStream& operator<<(qint64 v) { return *this << quint64(v); }
    OutStream& operator<<(quint64 v);
    OutStream& operator<<(double v);
    OutStream& operator<<(const QString& v);
    OutStream& operator<<(const QByteArray& v);

private:
    char* Grow(qsizetype size);
    QByteArray* bytes_;
};

// Reads what an OutStream (or QDataStream 6.0) wrote. The first value that the bytes cannot hold fails the
// stream: it and every value after it read as zero or empty, and ok() is false.
class InStream {
public:
    explicit InStream(const QByteArray& bytes);
    InStream(const InStream&) = delete;
    InStream& operator=(const InStream&) = delete;

    InStream& operator>>(bool& v);
    InStream& operator>>(quint8& v);
    InStream& operator>>(qint32& v);
    InStream& operator>>(quint32& v);
    InStream& operator>>(qint64& v);
    InStream& operator>>(quint64& v);
    InStream& operator>>(double& v);
    InStream& operator>>(QString& v);
    InStream& operator>>(QByteArray& v);

    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == end_; }
    // The bytes not read yet.
    qsizetype remaining() const { return end_ - at_; }

private:
    // The next `size` bytes, or null (the stream failed) when fewer are left.
    const uchar* Take(qsizetype size);
    void Fail();
    QByteArray bytes_; // shares the body, so the pointers stay valid
    const uchar* at_;
    const uchar* end_;
    bool ok_ = true;
};

} // namespace automation
