// The text files through which the system and the macros of the VBA projects in the CAD exchange
// requests and answers: fixed names in the private temporary folder, lines ending in CR LF, numbers
// written in fixed point with "." and read tolerantly.
#pragma once

#include "cadlink/CadBackend.h"
#include "cadlink/CadCommands.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace exchange {

// Fixed names.
inline constexpr const char* SheetsmithOut = "Sheetsmith_out.tmp";   // both ways (MicroStation V8)
inline constexpr const char* SheetsmithIn = "Sheetsmith_in.tmp";     // requests (MicroStation V8)
inline constexpr const char* HookplaneIn = "Hookplane_in.tmp";       // command file (AutoCAD, IntelliCAD)
inline constexpr const char* HookplaneEnd = "Hookplane_end.tmp";     // completion marker
inline constexpr const char* ImportFormats = "rdlimprf.tmp";         // raster formats MicroStation reads
inline constexpr const char* ExportFormats = "rdlexprf.tmp";         // raster formats MicroStation writes

// TempDir() followed by the name.
QString Path(const char* name);

// Writes the lines, each followed by CR LF, replacing an existing file of that name. Throws
// std::runtime_error, with nothing written, when a line holds a line break or the file cannot be written.
void WriteLines(const QString& path, const QStringList& lines);
// The lines of the file without their line ends; nullopt when it is missing or unreadable.
std::optional<QStringList> ReadLines(const QString& path);
// Removes the file when it exists.
void Remove(const QString& path);

// The six lines that describe a raster: the file, then easting y and northing x of the insertion corner,
// dimx, dimy (six decimals) and the rotation in radians (eight decimals).
struct RasterDescription {
    QString FilePath;
    double y = 0;
    double x = 0;
    double dimx = 0;
    double dimy = 0;
    double Rotation = 0;
};
QStringList DescriptionLines(const RasterDescription& d);
// Reads the six lines from lines[first] on; nullopt when fewer remain.
std::optional<RasterDescription> ReadDescription(const QStringList& lines, int first);

// Whether the text can stand as one line of an exchange file (the link's one rule).
using hookplane::FitsOneLine;

// The list of the formats that MicroStation exports ("rdlexprf.tmp"): "&1" starts a format (name,
// identifier, extension, second text), "&2" a colour mode of it (name, identifier), "&3" a
// compression of that (name, identifier), "&4" an option value.
QStringList ExportFormatsLines(const QList<CadRasterFormat>& formats);
// The format names in file order.
QStringList ListedFormats(const QStringList& lines);
// The colour modes of the format and its extension; false when the list has no such format.
bool ListedColourModes(const QStringList& lines, const QString& format, QStringList& modes, QString& extension);
// The compressions of that colour mode of the format; false when there is no such colour mode.
bool ListedCompressions(const QStringList& lines, const QString& format, const QString& colourMode,
                        QStringList& compressions);

} // namespace exchange
