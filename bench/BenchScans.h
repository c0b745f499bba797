// The scans the benchmarks work on: a 1-bit scan with black margins around a sheet with a grid and specks,
// and an RGB scan of smooth gradients and a fine texture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// Row y of a width x height scan as a TIFF stores it: 1 bit a pixel with 1 for black (bits 1), or R, G, B
// bytes (bits 24).
inline void ScanRow(int width, int height, int bits, int y, uint8_t* row)
{
    const int margin = 250;
    const bool marginRow = y < margin || y >= height - margin;
    if (bits == 1) {
        for (int x = 0; x < width; x += 8) {
            uint8_t byte = 0;
            for (int b = 0; b < 8 && x + b < width; ++b) {
                const int px = x + b;
                const bool black = marginRow || px < margin || px >= width - margin || y % 400 < 3 || px % 400 < 3 ||
                                   ((px * 7919u + y * 104729u) % 997u) == 0;
                byte = uint8_t(byte | (black ? 0x80 >> b : 0));
            }
            row[static_cast<size_t>(x / 8)] = byte;
        }
        return;
    }
    for (int x = 0; x < width; ++x) {
        row[3 * size_t(x)] = uint8_t(marginRow ? 20 : 128 + x / 64);
        row[3 * size_t(x) + 1] = uint8_t(y / 24);
        row[3 * size_t(x) + 2] = uint8_t((x ^ y) & 0xFF);
    }
}

// Pixels x0 .. x0 + n - 1 of row y in a bitmap's own order (1 bit: black 0; B, G, R); x0 a multiple of 8
// for 1 bit. `line` keeps the whole row between calls.
inline void ScanBitmapRow(int width, int height, int bits, int y, int x0, int n, uint8_t* out, std::vector<uint8_t>& line)
{
    line.resize(static_cast<size_t>(width) * static_cast<size_t>(bits) / 8 + 1);
    ScanRow(width, height, bits, y, line.data());
    if (bits == 1) {
        for (int i = 0; i < (n + 7) / 8; ++i)
            out[i] = uint8_t(~line[static_cast<size_t>(x0 / 8 + i)]);
        return;
    }
    for (int x = 0; x < n; ++x)
        for (int c = 0; c < 3; ++c)
            out[3 * x + c] = line[3 * static_cast<size_t>(x0 + x) + 2 - static_cast<size_t>(c)];
}

} // namespace bench
