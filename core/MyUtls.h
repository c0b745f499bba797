// File, folder and program helpers (temporary names, file-name parts, folder searches, whole-file
// reads and writes, copies, deletes, program starts), and small list and rectangle helpers.
// Paths are native ("/"); routines that take apart names written on Windows accept "\" as well.
#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

// --- Temporary names ---

// A new name in the private temporary folder (os::PrivateTempDir): the local date and time in the short
// date format, then the time, with blanks, "-", ":", "/", "\" and "." deleted, and a random number
// 0..9998; no extension. The file of that name is created empty and exclusively, so no other caller
// gets the same name; a clash draws a new number. Throws std::runtime_error when no name can be created.
QString UniqueTempFileName();

// --- File-name parts ---

// The name after the last "/" or "\" without its last extension ("map.tif.tif" gives "map.tif").
QString FileNameNoExt(const QString& path);
// The folder part (with its "/" or "\") followed by FileNameNoExt.
QString PathNoExt(const QString& path);
// Every run of "\" made single, and every run of "/"; a leading "\\" stays double.
QString CollapseBackslashes(const QString& path);
// The extension of the n-th pattern (from 1) of a dialog filter "Text (*.txt)|*.txt|...", without
// its "*."; empty when there is no such pattern.
QString FilterExtension(const QString& filter, int n);

// --- Folder searches ---

// Adds the entries that match the mask (a folder and a name pattern with "*" and "?", compared
// without case; "*.*" also matches names without a dot), names sorted without case.
//   mode 1: every entry, its name;  mode 2: every entry, mask's folder part + name;
//   mode 3: no hidden (dot) entries, the name;  mode 4: no hidden entries, as mode 2;
//   other modes: every entry, its name without the last extension.
// Stops after the entry at which BreakRequested() is set.
void FindFiles(const QString& mask, QStringList& list, int mode);

// Adds folder/name of every file matching the pattern in the folder and, depth first, in all its
// sub-folders that don't begin with "."; a folder's own files come first. Symbolic links to folders
// are not followed; an empty folder finds nothing. Reads BreakRequested() per folder and moves the
// worker's progress bar (0..99, once per 10 files found).
void FindFilesRecursive(QStringList& list, const QString& folder, const QString& pattern);

// --- Whole files ---

// The file as text (UTF-8, UTF-16 by its byte-order mark, or Windows-1250), every line ending in
// CR LF; empty for a missing file. Throws std::runtime_error when an existing file cannot be read or is
// past the bound of a file of rows.
QString LoadTextFile(const QString& fileName);
// Writes the text's lines, each ending in CR LF, as UTF-8, replacing the file only when all of it
// was written. Throws std::runtime_error on failure.
void SaveTextFile(const QString& fileName, const QString& text);
// Writes the text exactly as UTF-8 (no line break added), replacing the file only when all of it
// was written; false on any error.
bool WriteTextFile(const QString& text, const QString& fileName);
// Copies a file over the destination (the old destination stays when the copy fails); true only
// when the copy succeeded and the destination exists.
bool CopyFileTo(const QString& source, const QString& destination);
// The size in bytes (0 for a folder), -1 when nothing of that name exists.
int64_t FileSizeByName(const QString& fileName);
// Tries to delete the file, every 200 ms until it is gone or the seconds have passed; true when it
// is gone (a missing file answers true at once).
bool DeleteFileWait(const QString& fileName, int seconds);

// --- Programs ---

// Result codes of RunProgram: above 32 on success.
enum RunProgramResult {
    rpFileNotFound = 2,
    rpPathNotFound = 3,
    rpAccessDenied = 5,
    rpNoAssociation = 31,
    rpStarted = 33,
};
// Starts an executable (a program file, or a name found on PATH) with the parameters split into
// arguments (quotes group; never through a shell), or opens a document, folder or address with
// xdg-open, in the working folder (the current one when empty). The show mode has no meaning here
// and is ignored. A program is not waited for; xdg-open is, a few seconds at most, and its exit status
// tells whether anything opened the document (rpNoAssociation, rpFileNotFound when not); one still
// running then counts as started and goes on.
int RunProgram(const QString& file, const QString& parameters, const QString& workingFolder, int showMode);

// Waits without processing messages (through the clock seam).
void SleepMs(int64_t ms);

// --- Whole numbers ---

// v rounded to a whole number (halves to even); nothing when v is not a number or the result does not
// fit the type. The one checked conversion from double: a plain cast of such a value is undefined.
std::optional<int> RoundToInt(double v);
std::optional<long long> RoundToInt64(double v);

// --- Lists and rectangles ---

void SwapFloats(double& a, double& b);
// Reverses the first n values (all of them when n exceeds the count).
void ReverseFloats(std::span<double> values, int n);

template <typename T>
void ReverseList(QList<T>& list)
{
    std::reverse(list.begin(), list.end());
}

// Integer rectangles are QRects read by their edge coordinates (left(), top(), right(), bottom(),
// that is x1, y1, x2, y2): build them with QRect(QPoint(left, top), QPoint(right, bottom)).
// Whether the inner rectangle's top-left and bottom-right corners both lie in the outer one, the
// left and top edges counting as inside, the right and bottom ones as outside.
bool RectInRect(const QRect& outer, const QRect& inner);
// The rectangle with left <= right and top <= bottom.
QRect NormalizeRect(const QRect& rect);
