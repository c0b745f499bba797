// The rules of the image options form: which TIFF compressions a bitmap allows and which one is preselected.
// The form itself only shows them.
#pragma once

#include "core/Bitmap.h"

// Compression codes of the form's radio buttons, in their order ("Domyślna" first).
inline constexpr int kOptionCompressionCodes[] = {0, 1, 2, 3, 4, 5, 6, 9};

// Whether the radio button of the code is enabled for a bitmap of the pixel format (bitmap known).
bool TiffCompressionEnabled(int code, TPixelFormat format, bool winXPmode);
// The code whose radio button starts checked; -1 checks none.
int PreselectedTiffCompression(int compression, bool showDefault, bool bitmapKnown, TPixelFormat format,
                               bool winXPmode);
