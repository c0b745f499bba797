/*
 * Reads one tag through libtiff and turns the library's warnings and errors into lines of the
 * debug log; the handlers are installed before the open, so a file that fails to open already
 * reports there.
 */
#include "core/TiffTags.h"

#include "core/vtDebug.h"

#include <QFile>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include <tiffio.h>

namespace {

void LogLibTiff(const char* kind, const char* module, const char* fmt, va_list ap)
{
    // A longer message is cut to 511 characters and its terminator instead of overrunning the
    // buffer.
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    DebugLog(QStringLiteral("libtiff %1 %2: %3")
                 .arg(QString::fromLatin1(kind), QString::fromLocal8Bit(module ? module : ""),
                      QString::fromLocal8Bit(text)));
}

void OnWarning(const char* module, const char* fmt, va_list ap) { LogLibTiff("warning", module, fmt, ap); }
void OnError(const char* module, const char* fmt, va_list ap) { LogLibTiff("error", module, fmt, ap); }

} // namespace

void SilenceLibTiff()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetWarningHandler(OnWarning);
        TIFFSetErrorHandler(OnError);
    });
}

int ReadTiffCompressionTag(const QString& fileName)
{
    SilenceLibTiff();
    TIFF* tif = TIFFOpen(QFile::encodeName(fileName).constData(), "r");
    if (!tif)
        return -1;
    uint16_t compression = 0;
    const int found = TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFClose(tif);
    // A file that opens but yields no value for the tag counts as unreadable too.
    return found ? compression : -1;
}
