// TAF files are only written: a raster record made of the input is written and read back, and what
// reads back must be the record's own placement, size and resolution.
#include "calibration/TafFile.h"
#include "fuzz/FuzzSupport.h"
#include "platform/os/FileNumbers.h"
#include "platform/os/ProfileFile.h"
#include "platform/os/TextCodec.h"

#include <QFile>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

template <typename T>
T Take(const uint8_t*& data, size_t& size)
{
    T value{};
    const size_t n = std::min(size, sizeof value);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

// The value of the key as a number, or nothing.
std::optional<double> Number(const os::ProfileDocument& doc, const char* key)
{
    const std::optional<QString> text = doc.Value(QStringLiteral("RasterDrawingParams"), QString::fromLatin1(key));
    return text ? os::ParseFileDouble(*text) : std::nullopt;
}

// The written text of a number rounds to 6 decimals; its 17 significant digits at most are exact.
void ExpectNear(const std::optional<double>& read, double expected, const char* key)
{
    const double tolerance = 5e-7 + std::abs(expected) * 1e-15 * 10;
    if (!read || !(std::abs(*read - expected) <= tolerance)) {
        std::fprintf(stderr, "%s: read %.17g, written %.17g\n", key, read ? *read : NAN, expected);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TRas ras;
    ras.x = Take<double>(data, size);
    ras.y = Take<double>(data, size);
    ras.dimx = Take<double>(data, size);
    ras.dimy = Take<double>(data, size);
    ras.Rotation = Take<double>(data, size);
    ras.Width = Take<int32_t>(data, size);
    ras.Height = Take<int32_t>(data, size);
    static const uint8_t none = 0;
    const QString raster = fuzz::InputFile(&none, 0, QStringLiteral("map.tif"));
    const QString taf = raster.left(raster.size() - 3) + QStringLiteral("TAF");
    QFile::remove(taf);
    ras.FilePath = raster;
    if (SaveTafFile(ras) != 1) {
        if (QFile::exists(taf)) {
            std::fprintf(stderr, "a TAF file was left behind a refused record\n");
            std::abort();
        }
        return 0;
    }
    QFile file(taf);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    const os::ProfileDocument doc = os::ProfileDocument::Parse(os::DecodeText(file.readAll()));
    ExpectNear(Number(doc, "XInsertionPoint"), ras.y, "XInsertionPoint");
    ExpectNear(Number(doc, "YInsertionPoint"), ras.x, "YInsertionPoint");
    ExpectNear(Number(doc, "XResolution"), ras.Width * 25.4 / ras.dimy, "XResolution");
    ExpectNear(Number(doc, "YResolution"), ras.Height * 25.4 / ras.dimx, "YResolution");
    ExpectNear(Number(doc, "Length"), ras.Height, "Length");
    ExpectNear(Number(doc, "Width"), ras.Width, "Width");
    return 0;
}
