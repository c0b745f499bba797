// The text of the raster information message: the record's paths, sizes and pixel sizes, the file's
// own properties as ImageMagick's identify reports them, and print resolutions at the usual map scales.
#pragma once

#include "calibration/RasterRecord.h"

#include <QString>
#include <QStringList>
#include <functional>

// Looks a user-visible text up by key, with its default.
using TTextLookup = std::function<QString(const QString& key, const QString& defaultText)>;

// The identify command line for the file, as the ImageMagick runner takes it: eight lines (width,
// height, horizontal and vertical resolution, colour space, depth, compression, size on disk) of a
// header-only read, the path quoted so that the runner gives it back byte for byte.
QString IdentifyCommandLine(const QString& path);
// The text as a double-quoted argument of a command line in batch-file form: "%" doubled, a quote
// escaped by a backslash, and backslashes that precede a quote or the closing quote doubled.
QString QuotedBatchArgument(const QString& text);

// The eight lines from the file's own record when identify gave none.
QStringList FallbackInfoLines(const TIMG_FILE_INFO& info);

// The whole message; identify lines that are fewer than eight count as none (the fallback is used).
QString RasterInfoText(const TRas& ras, const QStringList& identifyLines, const TTextLookup& tr);
