// JPEG files through libjpeg: decoding to 24-bit BGR or 8-bit grey, encoding with a quality.
// libjpeg's errors end the call, never the process.
#pragma once

#include <QString>

class Bitmap;

// Answers false (with the reason in error) when the file is no JPEG libjpeg can decode to BGR or grey.
// refused (when given) is set when the file is cut short or damaged, or declares more pixels than may
// be allocated: a file that no other reader should then try.
bool DecodeJpegFile(const QString& fileName, Bitmap& out, QString* error = nullptr, bool* refused = nullptr);
// Palette and 16-bit bitmaps are expanded to colour (grey-ramp 8-bit ones are written grey), the fourth
// byte of 32-bit pixels is dropped. The quality is bounded to 1..100.
bool EncodeJpegFile(const QString& fileName, const Bitmap& bitmap, int quality, QString* error = nullptr);
