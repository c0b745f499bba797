// A small TIFF whose every pixel holds the same samples, written by libtiff: for the readers' tests of
// the sample kinds (photometric, sample format, bits) that one colour tells apart.
#pragma once

#include <QFile>
#include <QString>
#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace testsupport {

struct FlatTiff {
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t format = SAMPLEFORMAT_UINT;
    uint16_t bits = 8;                 // 8 or 16 a sample
    std::vector<int> pixel{0};         // the samples as stored, one a sample (16 bits: as int16 or uint16)
    bool tiled = false;                // 16 x 16 tiles, else strips of 8 rows
    uint32_t width = 37, height = 29;  // odd sizes: tiles and strips cut at both edges
};

// False when libtiff did not write it.
inline bool WriteFlatTiff(const QString& path, const FlatTiff& t)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, t.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, t.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, t.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(t.pixel.size()));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, t.format);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, t.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    std::vector<uint8_t> pixel;
    for (int v : t.pixel) {
        if (t.bits == 8) {
            pixel.push_back(uint8_t(v));
        } else {
            const uint16_t w = uint16_t(v);
            pixel.resize(pixel.size() + 2);
            std::memcpy(pixel.data() + pixel.size() - 2, &w, 2);
        }
    }
    bool ok = true;
    if (t.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
        std::vector<uint8_t> tile;
        for (int i = 0; i < 16 * 16; ++i)
            tile.insert(tile.end(), pixel.begin(), pixel.end());
        for (uint32_t y = 0; ok && y < t.height; y += 16)
            for (uint32_t x = 0; ok && x < t.width; x += 16)
                ok = TIFFWriteTile(tif, tile.data(), x, y, 0, 0) > 0;
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8u);
        std::vector<uint8_t> row;
        for (uint32_t x = 0; x < t.width; ++x)
            row.insert(row.end(), pixel.begin(), pixel.end());
        for (uint32_t y = 0; ok && y < t.height; ++y)
            ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

} // namespace testsupport
