// The most bytes the program reads of each kind of outside file, and the refusal of a file past its
// bound. Every reader of an outside file reads it through os::ReadFileBounded with its kind's bound.
#pragma once

#include "platform/os/TextCodec.h"

#include <QString>

namespace bounds {

// A few lines of numbers or text: a world file, a TAF or ".geo" file, the update answer.
inline constexpr qint64 kSideFile = 64 * 1024;
// A language file: a translation of every window and message is some hundred kilobytes.
inline constexpr qint64 kLanguageFile = 16 * 1024 * 1024;
// A file of rows: a batch file, ".kal", ".cav", a CSV table, a points or exchange file of the CAD;
// room for 100 000 rows of 256 bytes.
inline constexpr qint64 kRowFile = 100'000 * 256;
// A listing of an outside tool (the GeoTIFF tags, ImageMagick's description of a raster).
inline constexpr qint64 kToolListing = 4 * 1024 * 1024;
// An element or entity dump of the CAD: a drawing of some million vertices.
inline constexpr qint64 kDumpFile = 512 * 1024 * 1024;

} // namespace bounds

// "Nie wczytano pliku PATH: jest większy niż N KB." in the user's language.
QString FileTooLargeMessage(const QString& path, qint64 maxBytes);

// Reads a text file within its bound; a file past it is refused: logged, and its message put in
// refusal when given. Answers whether the text was read.
bool ReadBoundedText(const QString& path, qint64 maxBytes, QString& text, QString* refusal = nullptr);
