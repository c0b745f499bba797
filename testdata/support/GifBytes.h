// GIF files built byte by byte, for tests of what a header declares.
#pragma once

#include <QByteArray>
#include <cstdint>

namespace testsupport {

// A GIF with a two-colour table, a comment before its image and a few bytes of LZW data.
inline QByteArray GifBytes(uint32_t screenW, uint32_t screenH, uint32_t left, uint32_t top, uint32_t w, uint32_t h)
{
    const auto le16 = [](uint32_t v) { return QByteArray(1, char(v)) + QByteArray(1, char(v >> 8)); };
    QByteArray g = "GIF89a" + le16(screenW) + le16(screenH) + QByteArray("\x80\0\0", 3) + QByteArray(6, '\0');
    g += QByteArray("\x21\xFE\x0C", 3) + "hello there!" + QByteArray(1, '\0');
    g += "\x2C" + le16(left) + le16(top) + le16(w) + le16(h) + QByteArray(1, '\0');
    g += QByteArray("\x02\x02\x4C\x01\x00\x3B", 6);
    return g;
}

// The 51-byte GIF that declares 17 481 x 21 569 pixels.
inline QByteArray TinyGifOfAHugeImage() { return GifBytes(17481, 21569, 0, 0, 17481, 21569); }

} // namespace testsupport
