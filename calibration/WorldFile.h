// World files: six numbers beside a raster that place its pixel centres in map coordinates (easting
// first, as the format has it). This unit owns the half-pixel rule and the number format.
#pragma once

#include "calibration/RasterRecord.h"

#include <QString>

// The world file's path for a raster by the raster's extension; empty for formats without one.
QString WorldFileName(const QString& RasterPath);

// 1 written; 2 an existing world file already holds the same georeference (left untouched); 0 failed.
// An existing file past the world file's bound is no world file of ours: it is left as it is, the
// answer is 0 and refusal, when given, gets its message.
int SaveWorldFile(TRas& Ras, QString* refusal = nullptr);

// 1 read: the georeference of the record replaced; 0 otherwise, the record unchanged. A file past the
// world file's bound is not read; refusal, when given, gets its message.
int ReadWorldFile(TRas& Ras, QString* refusal = nullptr);

// The six lines of the record's world file.
QStringList WorldFileLines(const TRas& Ras);
