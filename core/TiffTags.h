// TIFF tags read with libtiff (FreeImage reports no TIFF metadata here). libtiff's warnings and errors
// go to the debug log instead of the terminal.
#pragma once

#include <QString>

// The Compression tag (259) of the first directory; -1 when the file is no readable TIFF.
int ReadTiffCompressionTag(const QString& fileName);

// Routes libtiff's warning and error handlers to the debug log (once per process).
void SilenceLibTiff();
