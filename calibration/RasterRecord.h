// The raster record: one raster with its placement in the drawing, its bitmaps, CAD handles, file,
// file options and one undo step; and the geometry between its pixel grid and map coordinates.
// Coordinates: x northing, y easting; the raster is placed by its lower-left corner and rotated
// counter-clockwise (radians) about it. Pixel positions count from the top-left corner of the grid.
#pragma once

#include "core/Bitmap.h"
#include "core/VTimgcvt.h"
#include "platform/os/Variant.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

struct TRas {
    double sc0x = 0, sc0y = 0, sc1x = 0, sc1y = 0; // reserved
    bool enabled = false;
    bool transparent = false;
    bool inverted = false; // reserved
    int32_t color = 0;
    int32_t id = 0; // element number in the drawing: -1 not attached, 0 after detaching
    double x = 0;   // northing of the lower-left corner
    double y = 0;   // easting of the lower-left corner
    double dimx = 0; // extent along the raster's up axis
    double dimy = 0; // extent along the raster's right axis
    double Rotation = 0;
    double Afinity = 0;
    std::unique_ptr<Bitmap> Image0; // the loaded bitmap
    std::unique_ptr<Bitmap> Image1;
    QString AcHandle;
    Variant HpHandle;
    int32_t Height = 0; // rows
    int32_t Width = 0;  // columns
    QString FilePath;
    QString SavedFilePath;
    TIMG_FILE_INFO fileinfo;
    QString LogicalName;
    bool PresentInDrawing = false;
    QString uFile; // undo copy of the raster file; empty without an undo step
    double ux = 0, uy = 0, udimx = 0, udimy = 0, uRotation = 0;
    TIMG_FILE_INFO ufileinfo;
};
using PRas = TRas*;

// Map point (X northing, Y easting) of a pixel position.
void PixelToWorld(const TRas& Ras, double Column, double Row, double& X, double& Y);
// The exact inverse; the whole-number form rounds halves to even and answers false (with 0 for
// that position) when a position is no number or lies beyond the 32-bit range.
void WorldToPixel(const TRas& Ras, double X, double Y, double& Column, double& Row);
bool WorldToPixel(const TRas& Ras, double X, double Y, int& Column, int& Row);

// Corners in the order lower-left, upper-left, upper-right, lower-right.
void RasterCorners(const TRas& Ras, std::array<double, 4>& Xs, std::array<double, 4>& Ys);
// Axis-parallel box of the corners.
void RasterBounds(const TRas& Ras, double& MinX, double& MinY, double& MaxX, double& MaxY);

// Whether the rotation moves the far edge by more than Tolerance pixels.
bool IsRotationSignificant(const TRas& Ras, double Tolerance);

// The two records describe the same placement: corner within 1e-6, extents within 0.1 pixel of A,
// rotation and shear within 0.1 pixel at the far edge. Pixel counts must agree unless the CAD link
// says that its CAD compares placements only (see RasCadLink.h).
bool SameGeoref(const TRas& A, const TRas& B);

// x, y, Width, Height, dimx, dimy, Rotation and Afinity of Source into Dest.
void CopyGeoref(const TRas& Source, TRas& Dest);

// Frees the record with its bitmaps; the pointer becomes null. A null pointer is left alone.
void FreeRas(PRas& Ras);
// Frees every record from the last to the first, then the list; the pointer becomes null.
void FreeRasList(QList<PRas>*& List);
