// Reads a TIFF back with libtiff, the cross-check of the tests of the TIFF writers.
#pragma once

#include <QFile>
#include <QRgb>
#include <QString>

#include <tiffio.h>

#include <cstdint>
#include <vector>

// Reads a written TIFF back with libtiff: header fields and every pixel as a colour.
struct ReadBack {
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, photometric = 0, compression = 0;
    float xres = 0;
    std::vector<QRgb> pixels;
};

inline ReadBack ReadWithLibTiff(const QString& path, bool withPixels = true)
{
    ReadBack r;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    // A file that does not open gives the zeroed struct: width 0 and no pixels.
    if (!tif)
        return r;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &r.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &r.height);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &r.bits);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &r.photometric);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &r.compression);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &r.xres);
    // The colour map belongs to libtiff and lives until TIFFClose, so the pixels are converted
    // before that call.
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (r.photometric == PHOTOMETRIC_PALETTE)
        TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue);
    std::vector<uint8_t> line(TIFFScanlineSize(tif));
    for (uint32_t y = 0; withPixels && y < r.height; ++y) {
        TIFFReadScanline(tif, line.data(), y);
        for (uint32_t x = 0; x < r.width; ++x) {
            if (r.bits == 8 && r.photometric == PHOTOMETRIC_RGB) {
                r.pixels.push_back(qRgb(line[3 * x], line[3 * x + 1], line[3 * x + 2]));
                continue;
            }
            // Bilevel pixels start at the top bit of a byte: x = 10 is bit 5 of byte 1. At 4 bits
            // an even x is the high half. Any other depth is taken as one byte a pixel.
            unsigned v = r.bits == 1 ? (line[x / 8] >> (7 - x % 8)) & 1
                         : r.bits == 4 ? (x % 2 ? line[x / 2] & 15 : line[x / 2] >> 4)
                                       : line[x];
            // Colour map entries are 16 bits wide; the high byte is the 8-bit colour.
            if (r.photometric == PHOTOMETRIC_PALETTE)
                r.pixels.push_back(qRgb(red[v] >> 8, green[v] >> 8, blue[v] >> 8));
            else {
                const unsigned max = (1u << r.bits) - 1;
                // Scaled to 0..255: at 4 bits the value 5 gives 5 * 255 / 15 = 85, and 170 when 0
                // means white.
                const unsigned grey = (r.photometric == PHOTOMETRIC_MINISWHITE ? max - v : v) * 255 / max;
                r.pixels.push_back(qRgb(grey, grey, grey));
            }
        }
    }
    TIFFClose(tif);
    return r;
}

