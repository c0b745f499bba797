// GeoTIFF tags of a TIFF raster, written through the outside program geotifcp and read back through
// listgeo (both found by the process runner: beside the program, in the tool folder, on PATH).
#pragma once

#include "calibration/RasCadLink.h"
#include "calibration/RasterRecord.h"

#include <QString>

// 1 the TIFF file now carries GeoTIFF tags of the record's placement; 0 otherwise, the file as it was.
// A file held open by the drawing is detached from it for the write and attached again (without a
// drawing, nullptr, it is written in place).
int SaveGeoTiff(TRas& Ras, TDrawingRasters* drawing);

// 1 the georeference (corner, extents, rotation) was taken from the GeoTIFF tags; 0 otherwise.
int ReadGeoTiffCorners(TRas& Ras);

// The metadata file that geotifcp reads with -g (user-defined projected system in metres).
QStringList GeoTiffMetadataLines();

// Corners read from a listgeo listing (its "Corner Coordinates:" block) into the record; false
// when the listing has no such block or a corner line is unreadable.
bool GeorefFromListgeoListing(const QString& listing, TRas& Ras);
