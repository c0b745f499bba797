// The three MicroStation raster routes behind family::ustn: the V8 object model (automation on), the
// project's "ReraviVaze" macros (V8, automation off, VBA macros on) and generated BASIC macros (V7,
// and V8 with both off); and what they share: the route choice, and the pieces that the attach's file
// (UstnAttach.cpp) holds beside the attach.
#pragma once

#include "cadexchange/RasterExchangeFiles.h"
#include "cadlink/CadBackend.h"
#include "cadlink/CadLinkState.h"
#include "calibration/RasterRecord.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace family::ustn {

enum class Route { Model, Vba, Basic };

// V7 always takes the BASIC macros; V8 its object model when automation is on, else the project's
// macros when they may be used, else the BASIC macros.
inline Route ConnectedRoute()
{
    const CadLinkState& s = CadLink();
    if (s.platform.CadType == cadUstn7)
        return Route::Basic;
    if (s.settings.useaxauto)
        return Route::Model;
    return s.settings.hpUseVbaMacro ? Route::Vba : Route::Basic;
}

inline bool IsV8()
{
    return CadLink().platform.CadType == cadUstn8;
}

// Whether the path can stand in a request or a keyin: the keyin rule of cadlink/texts (no ";", no double
// quote, no control character, every character in Windows-1250). A refusal is logged.
bool SendablePath(const QString& path);
// The record's placement as the exchange files describe a raster (the file given).
exchange::RasterDescription DescriptionOf(const TRas& ras, const QString& file);
// "UPDATE VIEW EXTENDED" unless several rasters are placed in a row (DrawingMode).
void UpdateViews();
// The cache file MicroStation keeps for the raster in the temporary folder.
QString CacheFileName(const QString& filePath);

namespace model {
// The application object: its early-bound interface when the link holds one.
Variant Application();
// The raster manager's collection of the drawing's rasters, counted and read by position from 1.
Variant RasterCollection();
int32_t Count(const Variant& rasters);
Variant Item(const Variant& rasters, int32_t position);
// The raster's file, placement and pixel size from MicroStation's raster object.
void MsRasterToRas(const Variant& raster, TRas& ras);
// The record's placement into the raster's georeference.
void RasToMsRaster(const Variant& raster, const TRas& ras);
CadAnswer List(QList<PRas>& drawing);
CadAttach Attach(TRas& ras, bool fromWorldFile);
bool Detach(const TRas& ras);
CadAnswer Placement(const QString& handle, CadRasterPlacement& placement);
void Redraw(const TRas& ras);
CadAnswer Colour(const TRas& ras);
CadAnswer Visibility(const TRas& ras, bool on);
CadAnswer Transparency(const TRas& ras, bool on);
} // namespace model

namespace vba {
CadAnswer List(QList<PRas>& drawing);
CadAttach Attach(TRas& ras, bool fromWorldFile);
bool Detach(const TRas& ras);
CadAnswer Placement(const QString& handle, CadRasterPlacement& placement);
void Redraw(const TRas& ras);
} // namespace vba

namespace basic {
// The path under which MicroStation holds the raster: SavedFilePath, else FilePath.
QString HeldPath(const TRas& ras);
// The attach macro: counts the raster elements (type 90) before and after the interactive attach of
// `file` by its two corners, and prints the difference into `answer`.
QStringList AttachMacro(const QString& file, double x, double y, double x2, double y2, const QString& answer);
QStringList DetachMacro(const QString& savedFilePath);
CadAttach Attach(TRas& ras);
bool Detach(const TRas& ras);
} // namespace basic

} // namespace family::ustn
