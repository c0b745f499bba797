/*
 * Turns the bytes of text files into QString and back, and reads whole files under a byte bound.
 * DecodeText looks for a byte order mark first, then tests for strict UTF-8, and falls back to
 * Windows-1250 last. ReadTextFile joins the two halves: ReadFileBounded delivers the raw bytes,
 * and DecodeText runs on them once the read has succeeded. The functions share no state between
 * calls.
 */
#include "platform/os/TextCodec.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace os {

namespace {

// The bytes of the UTF-8 sequence that the lead byte opens; 1 for a stray byte.
size_t Utf8Length(unsigned char lead)
{
    // The masks keep the marker bits of the lead byte: 0xC5 & 0xE0 is 0xC0, so 0xC5 opens two
    // bytes. A continuation byte such as 0x85 matches none of the three tests and counts as 1.
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

QByteArray Convert(const char* to, const char* from, const QByteArray& in)
{
    // Both encodings hold ASCII as its own bytes: most texts need no converter.
    if (std::all_of(in.begin(), in.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return in;
    const bool fromUtf8 = std::strcmp(from, "UTF-8") == 0;
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    // Four output bytes for each input byte are more than either direction needs: a Windows-1250
    // byte becomes at most three bytes of UTF-8, as 0x80 becomes E2 82 AC.
    std::vector<char> out(static_cast<size_t>(in.size()) * 4 + 16);
    char* inPtr = const_cast<char*>(in.constData());
    size_t inLeft = static_cast<size_t>(in.size());
    char* outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            if (errno == EILSEQ || errno == EINVAL) {
                // Unmappable or undefined: one "?" for the whole character, then go on.
                const size_t skip = std::min(inLeft, fromUtf8 ? Utf8Length(static_cast<unsigned char>(*inPtr)) : size_t(1));
                // iconv leaves inPtr at the start of the refused character. The cap at inLeft
                // matters when the input ends inside a sequence: a final lone 0xE2 asks for 3
                // bytes with 1 left, and inLeft would otherwise wrap round.
                inPtr += skip;
                inLeft -= skip;
                if (outLeft > 0) {
                    *outPtr++ = '?';
                    --outLeft;
                }
                continue;
            }
            break;
        }
    }
    ::iconv_close(cd);
    return QByteArray(out.data(), static_cast<qsizetype>(out.size() - outLeft));
}

} // namespace

// Rebuilds the code point of each sequence, because well-formed marker bits alone are not enough.
// DecodeText relies on this strictness to tell Windows-1250 apart: there 0xE9 followed by a blank
// looks like a three-byte lead without its continuation bytes, and is refused.
bool IsValidUtf8(const QByteArray& bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = s[i];
        int len = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (int k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Refuses overlong forms (C0 80 gives 0, which needs no second byte), values above
        // U+10FFFF and the surrogates.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

QString FromCp1250(const QByteArray& bytes)
{
    return QString::fromUtf8(Convert("UTF-8", "WINDOWS-1250", bytes));
}

QByteArray ToCp1250(const QString& text)
{
    return Convert("WINDOWS-1250", "UTF-8", text.toUtf8());
}

QString DecodeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // Neither mark is valid UTF-8, so without this branch a UTF-16 file would fall through to
    // Windows-1250.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return utf16(bytes.mid(2));
    }
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return FromCp1250(bytes);
}

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    const QChar* data = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = data[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        // Steps over the LF of a CR LF pair, so that it does not end a second, empty line.
        if (c == QLatin1Char('\r') && i + 1 < n && data[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Only text after the last line end is left here: "a\r\nb" still adds "b", while "a\r\n" has
    // start equal to n and adds nothing.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QByteArray EncodeLines(const QStringList& lines, LineEnd end)
{
    const QByteArray eol = end == LineEnd::CRLF ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    QByteArray out;
    for (const QString& line : lines) {
        out += line.toUtf8();
        out += eol;
    }
    return out;
}

FileRead ReadFileBounded(const QString& path, qint64 maxBytes, QByteArray& bytes)
{
    bytes.clear();
    // Non-blocking, so that a FIFO standing in for a file does not wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return FileRead::Unreadable;
    struct stat st {};
    // Checks the opened descriptor, not the path, so that the answer concerns the very file that
    // is read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileRead::Unreadable;
    }
    // Half the largest size keeps both limit + 1 and total * 2 below from overflowing, even when
    // the caller passes the largest qint64 as its bound.
    const qint64 limit = std::min<qint64>(maxBytes, std::numeric_limits<qsizetype>::max() / 2);
    if (st.st_size > limit) {
        ::close(fd);
        return FileRead::TooLarge;
    }
    // Room for the size the file had, and one byte more to notice that it grew past the bound.
    QByteArray data;
    // A 10-byte file gets 11 bytes of room: the first read fills 10, the next one answers 0 and
    // ends the loop without another allocation.
    data.resize(qsizetype(std::min<qint64>(qint64(st.st_size), limit) + 1));
    qint64 total = 0;
    FileRead result = FileRead::Read;
    for (;;) {
        if (total == data.size()) {
            // The buffer holds at most limit + 1 bytes, so a full one with total above limit
            // proves that the file is too long.
            if (total > limit) {
                result = FileRead::TooLarge;
                break;
            }
            data.resize(qsizetype(std::min<qint64>(limit + 1, std::max<qint64>(total * 2, 4096))));
        }
        const ssize_t n = ::read(fd, data.data() + total, size_t(data.size() - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result = FileRead::Unreadable;
            break;
        }
        if (n == 0)
            break;
        total += n;
    }
    ::close(fd);
    if (result != FileRead::Read)
        return result;
    data.resize(qsizetype(total));
    bytes = std::move(data);
    return FileRead::Read;
}

FileRead ReadTextFile(const QString& path, qint64 maxBytes, QString& text)
{
    QByteArray bytes;
    const FileRead result = ReadFileBounded(path, maxBytes, bytes);
    // On any other result text keeps what the caller had in it.
    if (result == FileRead::Read)
        text = DecodeText(bytes);
    return result;
}

bool ReadTextFile(const QString& path, QString& text)
{
    return ReadTextFile(path, std::numeric_limits<qint64>::max(), text) == FileRead::Read;
}

} // namespace os
