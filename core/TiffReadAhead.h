// One TIFF decoded whole on a thread of its own before it is asked for (a batch run's first raster, while
// the window is made), so that the load that comes takes the bitmap instead of decoding the file again.
// The load runs as ever (its checks, limits, route and messages); only the decode of the whole image is
// taken, and only when the file it opens is the one decoded, unchanged. Whatever is not taken is freed
// before the load decodes, so the bitmap is never held twice.
#pragma once

#include "core/Bitmap.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Starts decoding the file on a thread of its own; nothing on one CPU or while one is held.
void StartTiffReadAhead(const QString& fileName);
// Waits for the thread and frees what it decoded.
void DropTiffReadAhead();
// Whether a read-ahead runs or holds a bitmap.
bool TiffReadAheadHeld();
// Waits until the read-ahead's decode has ended; what it decoded stays held for its load.
void WaitForTiffReadAhead();
// A file changed less than this before the read-ahead started is decoded again by its load, since a
// change within the file system's clock step leaves its times as they were (default: one second).
void SetTiffReadAheadSettle(std::chrono::milliseconds settle);

// For the TIFF reader. What was read ahead of the file open on `fd` when it was decoded whole from that
// file, unchanged since: the bitmap and the log lines of its decode, for the load to write when it uses
// it. Otherwise nothing, and whatever was read ahead is freed. Waits for the thread.
struct TTiffReadAhead {
    Bitmap bitmap;
    QStringList log;
};
std::optional<TTiffReadAhead> TakeTiffReadAhead(int fd);
// Whether this is the read-ahead's thread.
bool OnTiffReadAheadThread();
// On the read-ahead's thread: the file the decode reads, when it is opened and when the decode is done;
// a file that changed between the two leaves nothing to take.
void NoteTiffReadAheadFile(int fd);
// A line of the TIFF reader's log: on the read-ahead's thread kept for the load that takes the bitmap
// (from the decode's start on; the checks before it are the load's own), elsewhere written at once.
void TiffLog(const QString& line);
// On the read-ahead's thread: the decode starts (its lines are kept from here on).
void TiffReadAheadDecoding();
