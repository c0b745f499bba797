/*
 * Decides from compression code, pixel format and the XP switch which TIFF choices are open and
 * which one starts checked, without touching any form.
 */
#include "core/VTimgcvtOption.h"

#include <algorithm>
#include <iterator>

bool TiffCompressionEnabled(int code, TPixelFormat format, bool winXPmode)
{
    const bool mono = format == pf1bit;
    switch (code) {
    case 2:
    case 4:
    case 5: return mono;
    case 3: return mono && !winXPmode;
    case 6: return format == pf8bit || format == pf24bit;
    case 9: return !mono;
    default: return true;
    }
}

int PreselectedTiffCompression(int compression, bool showDefault, bool bitmapKnown, TPixelFormat format,
                               bool winXPmode)
{
    if (compression <= 0)
        return showDefault ? 0 : 1;
    const bool listed = std::find(std::begin(kOptionCompressionCodes), std::end(kOptionCompressionCodes),
                                  compression) != std::end(kOptionCompressionCodes);
    // An unknown bitmap skips the format test: code 5 stays 5 then, but for a known pf24bit bitmap
    // it becomes 0 or -1.
    if (!listed || (bitmapKnown && !TiffCompressionEnabled(compression, format, winXPmode)))
        return showDefault ? 0 : -1;
    return compression;
}
