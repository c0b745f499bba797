#include "cadexchange/rasters/UstnRasters.h"

#include "cadexchange/RasterPortCalls.h"
#include "cadexchange/rasters/UstnRoutes.h"
#include "cadlink/CadLinkConnection.h"
#include "cadlink/CadCommands.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/texts/CadTexts.h"
#include "core/MyUtls.h"
#include "core/vtDebug.h"
#include "platform/os/TempFolder.h"

#include <QFile>

namespace family::ustn {

namespace {

enum class Route { Model, Vba, Basic };

// V7 always takes the BASIC macros; V8 its object model when automation is on, else the project's
// macros when they may be used, else the BASIC macros.
Route Connected()
{
    const CadLinkState& s = CadLink();
    if (s.platform.CadType == cadUstn7)
        return Route::Basic;
    if (s.settings.useaxauto)
        return Route::Model;
    return s.settings.hpUseVbaMacro ? Route::Vba : Route::Basic;
}

bool IsV8()
{
    return CadLink().platform.CadType == cadUstn8;
}

void RemoveCacheFile(const QString& filePath)
{
    const QString cache = CacheFileName(filePath);
    if (QFile::exists(cache) && !QFile::remove(cache))
        DebugLog(QStringLiteral("Nie usunięto pliku %1").arg(cache));
}

} // namespace

bool SendablePath(const QString& path)
{
    return cadtext::Sendable(cadtext::Target::Keyin, path);
}

exchange::RasterDescription DescriptionOf(const TRas& ras, const QString& file)
{
    return {file, ras.y, ras.x, ras.dimx, ras.dimy, ras.Rotation};
}

void UpdateViews()
{
    if (!CadLink().drawing.DrawingMode)
        hookplane::SendCadCommandEx(QStringLiteral("UPDATE VIEW EXTENDED"), false);
}

QString CacheFileName(const QString& filePath)
{
    QString name = filePath + QStringLiteral(".cache.cTIFF");
    for (const QChar c : {QLatin1Char(':'), QLatin1Char('\\'), QLatin1Char('/')})
        name.replace(c, QLatin1Char('_'));
    return os::PrivateTempDir() + QStringLiteral("file___") + name;
}

CadAnswer Rasters::ListDrawingRasters(QList<PRas>& drawing)
{
    if (!IsV8())
        return CadAnswer::NoOperation;
    switch (Connected()) {
    case Route::Model: return model::List(drawing);
    case Route::Vba: return vba::List(drawing);
    case Route::Basic: break;
    }
    DebugLog(QStringLiteral("Lista rastrów MicroStation wymaga automatyzacji albo makr VBA"));
    return CadAnswer::NotDone;
}

CadAttach Rasters::CheckWorldFile(TRas& ras)
{
    // V8 reads the world file itself; V7 takes its placement first.
    return !IsV8() && WorldFileMissing(ras, true) ? CadAttach::NoWorldFile : CadAttach::Attached;
}

CadAttachAnswer Rasters::AttachRaster(PRas ras, bool fromWorldFile)
{
    if (!ras || !SendablePath(ras->FilePath))
        return CadAttach::NotAttached;
    switch (Connected()) {
    case Route::Model: return model::Attach(*ras, fromWorldFile);
    case Route::Vba: return vba::Attach(*ras, fromWorldFile);
    case Route::Basic: return basic::Attach(*ras);
    }
    return CadAttach::NotAttached;
}

// Several files, the raster formats and the save-as are V8's, by its project's macros (the object
// model's formats and save-as are not driven).
CadAnswer Rasters::AttachRasters(const QStringList& files, QStringList& failed)
{
    if (!IsV8() || Connected() != Route::Vba)
        return CadAnswer::NoOperation;
    failed = exchange::AttachRastersByMacro(CoreCadConnection(), *this, files);
    return CadAnswer::Done;
}

CadAnswer Rasters::ReadableRasterFormats(QList<CadRasterFileHandler>& handlers)
{
    if (!IsV8() || Connected() != Route::Vba)
        return CadAnswer::NoOperation;
    const std::optional<QList<CadRasterFileHandler>> listed = exchange::ImportFormatsByMacro(CoreCadConnection());
    if (!listed)
        return CadAnswer::NotDone;
    handlers = *listed;
    return CadAnswer::Done;
}

CadAnswer Rasters::ExportRasterFormats(QStringList& list)
{
    if (!IsV8() || Connected() == Route::Model)
        return CadAnswer::NoOperation;
    const std::optional<QStringList> lines = exchange::ExportFormatsByMacro(CoreCadConnection());
    if (!lines)
        return CadAnswer::NotDone;
    list = *lines;
    return CadAnswer::Done;
}

CadAnswer Rasters::SaveRasterAs(const CadRasterSaveAs& request)
{
    if (!IsV8() || Connected() == Route::Model)
        return CadAnswer::NoOperation;
    return exchange::SaveRasterAsByMacro(CoreCadConnection(), request) ? CadAnswer::Done : CadAnswer::NotDone;
}

CadAnswer Rasters::DetachRaster(PRas ras)
{
    if (!ras)
        return CadAnswer::NotDone;
    bool gone = false;
    switch (Connected()) {
    case Route::Model: gone = model::Detach(*ras); break;
    case Route::Vba: gone = SendablePath(ras->FilePath) && vba::Detach(*ras); break;
    case Route::Basic: gone = SendablePath(basic::HeldPath(*ras)) && basic::Detach(*ras); break;
    }
    if (IsV8())
        RemoveCacheFile(ras->FilePath);
    return gone ? CadAnswer::Done : CadAnswer::NotDone;
}

CadAnswer Rasters::ReadRasterByHandle(const QString& handle, CadRasterPlacement& placement)
{
    if (!IsV8())
        return CadAnswer::NoOperation;
    switch (Connected()) {
    case Route::Model: return model::Placement(handle, placement);
    case Route::Vba: return vba::Placement(handle, placement);
    case Route::Basic: break;
    }
    return CadAnswer::NoOperation;
}

CadAnswer Rasters::RedrawRaster(PRas ras)
{
    if (!IsV8())
        return CadAnswer::NoOperation;
    // A monochrome raster, or one whose bitmap is not loaded, needs no redraw.
    if (!ras || !ras->Image0 || ras->Image0->PixelFormat() == pf1bit)
        return CadAnswer::NotDone;
    if (Connected() == Route::Model)
        model::Redraw(*ras);
    else
        vba::Redraw(*ras);
    return CadAnswer::Done;
}

CadAnswer Rasters::SetRasterColor(PRas ras)
{
    if (!IsV8())
        return CadAnswer::NoOperation;
    return ras && Connected() == Route::Model ? model::Colour(*ras) : CadAnswer::NotDone;
}

CadAnswer Rasters::SetRasterVisibility(PRas ras, bool on)
{
    if (!IsV8())
        return CadAnswer::NoOperation;
    return ras && Connected() == Route::Model ? model::Visibility(*ras, on) : CadAnswer::NotDone;
}

CadAnswer Rasters::SetRasterTransparency(PRas ras, bool on)
{
    if (!IsV8())
        return CadAnswer::NoOperation;
    return ras && Connected() == Route::Model ? model::Transparency(*ras, on) : CadAnswer::NotDone;
}

} // namespace family::ustn
