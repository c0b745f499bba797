// The folder search of "find and attach by pointing": lists a folder's files (with or without its
// sub-folders), keeps those of the chosen file types that nobody holds locked, and reads their
// georeferences into candidate records. It runs on the worker thread of the progress window and reads
// nothing of any window: the choices come as a copy made before the run.
#pragma once

#include "calibration/RasterRecord.h"
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct TFindRastersChoice {
    bool Subfolders = false;
    bool BMP = true;
    bool TIF = true;
    bool JPG = true;
    bool PNG = true;
    bool WorldFile = true;
    bool GeoTIFF = false;
    bool GEO = false;
    // The progress window's texts while listing and while reading georeferences, translated before
    // the run.
    QString ListingCaption = QStringLiteral("Szukanie plików...");
    QString CheckingCaption = QStringLiteral("Sprawdzanie plików...");
    // Shows a caption in the progress window; without it the captions are not shown.
    std::function<void(const QString&)> ShowCaption;
};

// The extensions of the ticked file types, upper case, without their point.
QStringList AcceptedRasterExtensions(const TFindRastersChoice& choice);
// Whether the file's whole extension is one of them (a name without one never is).
bool IsAcceptedRasterFile(const QString& path, const QStringList& extensions);

// Lists the folder into files, then keeps in files only the accepted files that are not locked; each
// of those with a georeference of a ticked kind (world file, else GeoTIFF tags, else .geo file) joins
// candidates as a new record, which the caller owns. Stops at a break request; files not visited by
// then stay listed.
void FindRasters(const TFindRastersChoice& choice, const QString& folder, QStringList& files, QList<PRas>& candidates);
