#include "cadsim/objects/RasterFiles.h"

#include <QFile>

#include <cstdlib>

namespace cadsim {

namespace {

uint32_t Number(const QByteArray& b, qsizetype at, int bytes, bool little)
{
    uint32_t v = 0;
    for (int k = 0; k < bytes; ++k)
        v = (v << 8) | static_cast<uint8_t>(b[at + (little ? bytes - 1 - k : k)]);
    return v;
}

// ImageWidth (256) and ImageLength (257) of the first directory, which writers often put after the
// pixels.
std::optional<std::pair<int, int>> TiffPixels(QFile& f, bool little)
{
    if (!f.seek(4))
        return std::nullopt;
    const QByteArray offset = f.read(4);
    if (offset.size() != 4 || !f.seek(Number(offset, 0, 4, little)))
        return std::nullopt;
    const QByteArray count = f.read(2);
    if (count.size() != 2)
        return std::nullopt;
    const QByteArray entries = f.read(qint64(Number(count, 0, 2, little)) * 12);
    int w = 0, h = 0;
    for (qsizetype e = 0; e + 12 <= entries.size(); e += 12) {
        const uint32_t tag = Number(entries, e, 2, little), type = Number(entries, e + 2, 2, little);
        const auto value = static_cast<int>(type == 3 ? Number(entries, e + 8, 2, little) : Number(entries, e + 8, 4, little));
        if (tag == 256)
            w = value;
        else if (tag == 257)
            h = value;
    }
    return std::make_pair(w, h);
}

} // namespace

std::optional<std::pair<int, int>> RasterFilePixels(const QString& path)
{
    QFile f(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray b = f.read(26);
    std::optional<std::pair<int, int>> size;
    if (b.startsWith("BM") && b.size() >= 26)
        size = std::make_pair(static_cast<int>(Number(b, 18, 4, true)), std::abs(static_cast<int32_t>(Number(b, 22, 4, true))));
    else if (b.startsWith("\x89PNG") && b.size() >= 24)
        size = std::make_pair(static_cast<int>(Number(b, 16, 4, false)), static_cast<int>(Number(b, 20, 4, false)));
    else if (b.startsWith("II*") || b.startsWith(QByteArray("MM\0*", 4)))
        size = TiffPixels(f, b.startsWith("II"));
    if (size && (size->first <= 0 || size->second <= 0))
        size.reset();
    return size;
}

} // namespace cadsim
