// The raster-list, points, export-format and import-format list exchange files of the CAD-side macros.
#include "cadexchange/CadRasterFormats.h"
#include "cadexchange/RasterExchangeFiles.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QStringList> lines = exchange::ReadLines(fuzz::InputFile(data, size, QStringLiteral("list.tmp")));
    if (!lines)
        return 0;
    for (int first = 0; first < lines->size(); first += 6)
        exchange::ReadDescription(*lines, first);
    // The export-format list: every format, each of its colour modes and their compressions.
    for (const QString& format : exchange::ListedFormats(*lines)) {
        QStringList modes, compressions;
        QString extension;
        if (!exchange::ListedColourModes(*lines, format, modes, extension))
            continue;
        for (const QString& mode : modes)
            exchange::ListedCompressions(*lines, format, mode, compressions);
    }
    // The import-format list: its first line is a filter of "name|pattern|" entries.
    if (!lines->isEmpty())
        ReadableFormatsFilter(exchange::FilterEntries(lines->first()), QStringLiteral("label"));
    return 0;
}
