// Writing a FreeImage bitmap into a file: through a descriptor of a file of ours, each write checked.
#pragma once

#include <QString>

struct FIBITMAP;

namespace os {

// Saves the bitmap in the format (a FREE_IMAGE_FORMAT) with the flags into a file that was made
// exclusively, or is made here (OpenMadeFile: never through a link). False when the file was refused,
// FreeImage failed, or a write or the flush fell short (FreeImage's TIFF and PNG writers do not look
// at the answers of their writes, so a full disk would otherwise pass).
bool SaveDibToFile(int format, FIBITMAP* dib, const QString& file, int flags);

} // namespace os
