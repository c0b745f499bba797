// The rasters of the CAD's open drawing: listing them into the caller's raster records, attaching,
// detaching, reading placements and display settings. Each
// operation answers the CAD operation result (1 done, 0 not done, -100 no such operation on the
// connected platform, or with no CAD at all); the records stay owned by the caller.
#pragma once


#include "cadexchange/RasterPortCalls.h"
#include "calibration/RasterRecord.h"

#include <QList>
#include <QString>
#include "platform/os/Variant.h"

// Brings the caller's list up to date with the drawing's rasters: a record of the list with the same
// FilePath and the same AcHandle or the same georeference takes the drawing's placement and handle and
// stays the same object; every other raster of the drawing becomes a new record. Afterwards the list
// holds the unmatched records (marked absent) first, then the drawing's rasters in the drawing's order.
// Takes the drawing's records: those matched are freed, the others move into the list.
void MergeRasterList(QList<PRas>& list, QList<PRas>& drawing);

// Marks every record absent, reads the drawing's rasters and merges them (MergeRasterList).
// 1 listed, 0 not listed (the list is left with every record absent), -100 no raster list.
int CadReadRasterList(QList<PRas>& list);

// Inserts the record's raster as the options say (PrepareAttach first, then the connected rasters
// port). 1 done, 0 not done, -2 the CAD added no raster, -3 the world file is missing, -100 the
// platform cannot attach rasters.
int CadAttachRaster(PRas Ras, CadAttachOptions options);
// The same, answering what the attach did without showing its message (ShowAttachAnswer shows it).
CadAttachAnswer AttachRasterAnswer(PRas Ras, CadAttachOptions options);
// The same placed by the raster's world file (FromWorldFile) or else by the record, writing no world file.
int CadAttachRasterEx(PRas Ras, bool FromWorldFile);
// CadAttachRasterEx(Ras, false).
int CadAttachRaster(PRas Ras);

// Removes the record's raster from the drawing. Its identity (AcHandle, HpHandle, id) is cleared
// only when the drawing no longer holds the raster; a failure is logged, never raised.
void CadDetachRaster(PRas Ras);
// The same, answering whether the raster is gone.
bool DetachRasterFromDrawing(TRas& Ras);

// Copies the placement of the record's raster in the drawing (found by AcHandle) into the record:
// 1 when found, 0 otherwise (the record unchanged).
int CadGetRaster(PRas Ras);
// The file and placement of the raster of that handle; the outputs change only when it was read.
int CadReadRasterByHandle(const Variant& handle, double& y, double& x, double& dimy, double& dimx, double& Rotation,
                          double& Afinity, QString& path, QString& savedPath);

int CadRedrawRaster(PRas Ras, bool flag);
int CadSetRasterColor(PRas Ras);
int CadSetRasterVisibility(PRas Ras, bool on);
int CadSetRasterTransparency(PRas Ras, bool on);

// Lets the raster record ask the link how the connected CAD places rasters (done once at start, once
// the backend is set).
void InstallRasterCadLink();

