// MicroStation's raster functions as the main window uses them: the formats it reads and writes, its
// own save of an attached raster under another format, several rasters attached in one request, and
// the CAD's own pick of a raster. Each answers the CAD operation result (1 done, 0 not done, -100 no
// such operation on the connected platform, or no CAD at all).
#pragma once

#include "cadlink/CadBackend.h"

#include <optional>

// The handlers of the formats that the CAD reads.
int CadReadableRasterFormats(QList<CadRasterFileHandler>& handlers);
// The attach dialog's filter of those handlers: when they hold the project's entry of all formats,
// the filter as the project gives it with that entry's label replaced by `label`; else an entry
// `label` of all the handlers' patterns, then an entry per handler.
QString ReadableFormatsFilter(const QList<CadRasterFileHandler>& handlers, const QString& label);

// The lines of the list of the formats that the CAD exports, read from the list file in the
// temporary folder, which the CAD is asked to write when it is missing; nullopt when there is none.
// The file stays until ForgetExportFormatsList (and is deleted when the program ends).
std::optional<QStringList> CadExportFormatsList();
QString ExportFormatsListFile();
void ForgetExportFormatsList();

// Has the CAD save the attached raster of request.Source as request.Target. Never over the source,
// nor with a text that cannot stand as one line of the request; an existing target (and its world
// file with SaveGeoref) is moved aside first and put back when no new file comes. 1 when the target
// file was written, else 0.
int CadSaveRasterAs(const CadRasterSaveAs& request);
// Whether the save may be asked at all: its target is not its source, and each path can stand as one
// line of the request.
bool CanSaveRasterAs(const CadRasterSaveAs& request);

// Attaches the files in one request where the family has one: 1 with `failed` holding the files that
// the drawing does not hold afterwards; -100 where each file is attached by itself.
int CadAttachRasters(const QStringList& files, QStringList& failed);

// The CAD's own pick of a raster of the drawing: 1 picked, 0 nothing picked or no answer.
int CadPickRaster(CadRasterPick& picked);
