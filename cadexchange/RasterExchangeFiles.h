// The text files through which the system and the macros of the VBA projects in the CAD exchange
// requests and answers: fixed names in the private temporary folder, lines ending in CR LF, numbers
// written in fixed point with "." and read tolerantly.
#pragma once

#include "cadlink/CadBackend.h"
#include "cadexchange/ExportFormatsList.h"
#include "cadlink/CadCommands.h"
#include "platform/os/TempFolder.h"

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

// os::PrivateTempDir() followed by the name.
QString Path(const char* name);

// Writes the lines in Windows-1250, each followed by CR LF, replacing an existing file of that name.
// Throws std::runtime_error, with nothing written, when the exchange-file rule of cadlink/texts refuses a
// line (a control character, a line break among them, or a character outside Windows-1250), or the file
// cannot be written.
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
// A number as a macro or AutoLISP's print writes it, double quotes dropped ("." or ","; see
// TextToFiniteFloat); false, the value untouched, unless it is a finite number.
bool ReadNumber(QString line, double& value);
// Reads the six lines from lines[first] on; nullopt when fewer remain or a number is not a finite number.
std::optional<RasterDescription> ReadDescription(const QStringList& lines, int first);

// Whether the text can stand as one line of an exchange file (the link's one rule).
using hookplane::FitsOneLine;

// --- Raster requests and answers ---

// "Sheetsmith_out.tmp" of "ReraviVaze.GenerateRasterList3": seven lines a raster, the seventh skipped.
// Only whole descriptions with finite numbers count; the others and a short tail are left out, logged,
// and named in `dropped` when given (one a line, its lines joined by "|").
QList<RasterDescription> ReadRasterList(const QStringList& lines, QString* dropped = nullptr);
// "ReraviVaze.attach_raster": the description, the path as it stands.
QStringList UstnAttachRequest(const RasterDescription& d);
// "ReraviVaze.del_raster": the description with the path in double quotes (cadtext::TextRefused when the
// path holds one).
QStringList UstnDetachRequest(const RasterDescription& d);
// "Sheetsmith_in.tmp" of "ReraviVaze.GetRaster": the 1-based position in the raster list.
QStringList PlacementRequest(int position);

// "Hookplane_in.tmp" of "ThisDrawing.AttachRaster": the command word, the description (its rotation in
// degrees when `degrees`), then the file's base name in double quotes.
QStringList AcadAttachRequest(const RasterDescription& d, bool degrees);
// "Hookplane_in.tmp" of "ThisDrawing.DetachRaster": the command word and the raster's saved path.
QStringList AcadDetachRequest(const QString& savedFilePath);

// "Hookplane_in.tmp" of "ThisDrawing.GetRasterUser": the command word, the answer file, then the pick
// window's title, prompt and repeat question.
QStringList GetRasterUserRequest(const QString& answerFile);
// The answer file of "GetRasterUser": the picked raster, nullopt for "_none" or a short answer. When the
// file named by line 1 is missing, the file of that name in the folder of line 7.
std::optional<RasterDescription> ReadRasterPick(const QStringList& lines);

// The first line of "Hookplane_end.tmp" after an "AttachRaster" run.
struct AttachAnswer {
    enum Kind { Attached, AlreadyAttached, Failed, NoAnswer };
    Kind kind = NoAnswer;
    QString text; // the error text of Failed
};
AttachAnswer ReadAttachAnswer(const std::optional<QStringList>& marker);

// One exchange through "Hookplane_in.tmp" and its marker "Hookplane_end.tmp": the marker deleted, the
// request written, the macro run, the marker awaited (the wait window after `limitSeconds`, the texts
// formatted with the CAD's name), its lines read; both files deleted afterwards. nullopt when the
// macro did not answer or the user gave up. Throws std::runtime_error when the request cannot be written.
struct MarkerWait {
    int limitSeconds = 10;
    const char* infoKey = "msg30a";
    const char* infoDefault = "Komunikacja z %s...";
    const char* noAnswerKey = "msg30b";
    const char* noAnswerDefault = "Program %s nie odpowiedział.";
};
std::optional<QStringList> RunMarkerExchange(const QStringList& request, const QString& macro, const MarkerWait& wait = {});

// An exchange without a marker (MicroStation's "ReraviVaze" macros): the request written to `requestName`
// (null: none), the macro run. With `readAnswer` a stale "Sheetsmith_out.tmp" is deleted first and after
// the run its lines are read, then it is deleted, and the request too when the run went well; without,
// the request stays for the macro. nullopt when the run failed or the answer is missing.
std::optional<QStringList> RunUstnExchange(const char* requestName, const QStringList& request, const QString& macro,
                                           bool readAnswer);

// --- The raster macros of the VBA projects, run over a connection (the link core's, or a test's) ---

// "ReraviVaze.Attach_Rasters": the files one a line in "Sheetsmith_out.tmp", the macro run, the views
// updated, the request deleted. The macro reports nothing: the drawing's raster list afterwards tells
// which files it took. Answers the files the drawing does not hold, a file that cannot stand as one
// line among them (never sent).
QStringList AttachRastersByMacro(CadConnectionPort& cad, CadRastersPort& drawing, const QStringList& files);
// The label that the project's list of the formats MicroStation reads gives the entry of all formats.
inline constexpr const char* AllFormatsLabel = "Wszystkie formaty";
// "ReraviVaze.GenerateImportFormatsList": the "name|pattern|" entries of the filter on the first line
// of "rdlimprf.tmp", which is deleted; nullopt when the macro wrote none.
std::optional<QList<CadRasterFileHandler>> ImportFormatsByMacro(CadConnectionPort& cad);
// The entries of such a filter in order (an entry without its pattern has an empty one).
QList<CadRasterFileHandler> FilterEntries(const QString& filter);
// "ReraviVaze.GenerateExportFormatsList": the lines of the list "rdlexprf.tmp" that it writes, which
// stays; nullopt when there is none.
std::optional<QStringList> ExportFormatsByMacro(CadConnectionPort& cad);
// "ReraviVaze.SaveRasterAs": the six request lines in "Sheetsmith_out.tmp" (the texts in double
// quotes, then "1" with the georeference, else "0"), the macro run, the request deleted; whether the
// macro ran. The caller checks for the new file.
bool SaveRasterAsByMacro(CadConnectionPort& cad, const CadRasterSaveAs& save);
// "ThisDrawing.GetRasterUser": the request, the macro run and its marker awaited (30 seconds, the wait
// window's texts with the CAD's name), the answer file read and every file deleted; nullopt when
// nothing was picked or the macro did not answer.
std::optional<CadRasterPick> PickRasterByMacro(CadConnectionPort& cad);

} // namespace exchange
