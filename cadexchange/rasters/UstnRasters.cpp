// The rasters port of MicroStation V7 and V8 past its attach (UstnAttach.cpp): each member by the
// connected route, and V8's several files, raster formats and save-as by its project's macros.
#include "cadexchange/rasters/UstnRasters.h"

#include "cadexchange/rasters/UstnRoutes.h"
#include "cadlink/CadLinkConnection.h"
#include "cadlink/CadLinkState.h"
#include "core/MyUtls.h"
#include "core/vtDebug.h"
#include "platform/os/TempFolder.h"

#include <QFile>

namespace family::ustn {

namespace {

// A cache file that does not exist is no error, and one that cannot be removed is only logged, so
// the caller's answer does not depend on it.
void RemoveCacheFile(const QString& filePath)
{
    const QString cache = CacheFileName(filePath);
    if (QFile::exists(cache) && !QFile::remove(cache))
        DebugLog(QStringLiteral("Nie usunięto pliku %1").arg(cache));
}

} // namespace

// The file is passed apart from the record because a record carries two paths, FilePath and
// SavedFilePath, and the caller decides which one the exchange names.
exchange::RasterDescription DescriptionOf(const TRas& ras, const QString& file)
{
    return {file, ras.y, ras.x, ras.dimx, ras.dimy, ras.Rotation};
}

// The whole path is flattened into one file name: C:\maps\a.tif becomes
// file___C__maps_a.tif.cache.cTIFF. Every colon and slash must be replaced, or the result would
// name a folder that is not there.
QString CacheFileName(const QString& filePath)
{
    QString name = filePath + QStringLiteral(".cache.cTIFF");
    for (const QChar c : {QLatin1Char(':'), QLatin1Char('\\'), QLatin1Char('/')})
        name.replace(c, QLatin1Char('_'));
    return os::PrivateTempDir() + QStringLiteral("file___") + name;
}

CadAnswer Rasters::ListDrawingRasters(QList<PRas>& drawing)
{
    // V7 answers NoOperation, while V8 on the BASIC route falls out of the switch, logs and
    // answers NotDone. Callers can tell the two cases apart.
    if (!IsV8())
        return CadAnswer::NoOperation;
    switch (ConnectedRoute()) {
    case Route::Model: return model::List(drawing);
    case Route::Vba: return vba::List(drawing);
    case Route::Basic: break;
    }
    DebugLog(QStringLiteral("Lista rastrów MicroStation wymaga automatyzacji albo makr VBA"));
    return CadAnswer::NotDone;
}

// Several files, the raster formats and the save-as are V8's, by its project's macros (the object
// model's formats and save-as are not driven).
CadAnswer Rasters::AttachRasters(const QStringList& files, QStringList& failed)
{
    if (!IsV8() || ConnectedRoute() != Route::Vba)
        return CadAnswer::NoOperation;
    // Done does not mean that every file was attached. The list in `failed` is replaced with the
    // macro's result, and the caller has to read it.
    failed = exchange::AttachRastersByMacro(CoreCadConnection(), *this, files);
    return CadAnswer::Done;
}

CadAnswer Rasters::ReadableRasterFormats(QList<CadRasterFileHandler>& handlers)
{
    if (!IsV8() || ConnectedRoute() != Route::Vba)
        return CadAnswer::NoOperation;
    const std::optional<QList<CadRasterFileHandler>> listed = exchange::ImportFormatsByMacro(CoreCadConnection());
    // An empty optional means no list came back, and `handlers` then keeps what it held. A list
    // that came back replaces it, even when it is empty.
    if (!listed)
        return CadAnswer::NotDone;
    handlers = *listed;
    return CadAnswer::Done;
}

CadAnswer Rasters::ExportRasterFormats(QStringList& list)
{
    // Only the object model is refused here, so V8 on the BASIC route goes on to the macro call,
    // unlike in ReadableRasterFormats.
    if (!IsV8() || ConnectedRoute() == Route::Model)
        return CadAnswer::NoOperation;
    const std::optional<QStringList> lines = exchange::ExportFormatsByMacro(CoreCadConnection());
    if (!lines)
        return CadAnswer::NotDone;
    list = *lines;
    return CadAnswer::Done;
}

CadAnswer Rasters::SaveRasterAs(const CadRasterSaveAs& request)
{
    if (!IsV8() || ConnectedRoute() == Route::Model)
        return CadAnswer::NoOperation;
    return exchange::SaveRasterAsByMacro(CoreCadConnection(), request) ? CadAnswer::Done : CadAnswer::NotDone;
}

// Each route reports whether the raster is gone, and the cache file is dealt with after that.
CadAnswer Rasters::DetachRaster(PRas ras)
{
    if (!ras)
        return CadAnswer::NotDone;
    bool gone = false;
    switch (ConnectedRoute()) {
    case Route::Model: gone = model::Detach(*ras); break;
    // The path goes out in the request, so it is checked first. A refused path leaves `gone` false
    // and vba::Detach is not called. The object model route only compares paths inside the program
    // and needs no such check.
    case Route::Vba: gone = SendablePath(ras->FilePath) && vba::Detach(*ras); break;
    // The BASIC route checks the path under which MicroStation holds the raster, which may differ
    // from FilePath.
    case Route::Basic: gone = SendablePath(basic::HeldPath(*ras)) && basic::Detach(*ras); break;
    }
    // This runs whether or not the detach succeeded, and does not change the answer.
    if (IsV8())
        RemoveCacheFile(ras->FilePath);
    return gone ? CadAnswer::Done : CadAnswer::NotDone;
}

CadAnswer Rasters::ReadRasterByHandle(const QString& handle, CadRasterPlacement& placement)
{
    if (!IsV8())
        return CadAnswer::NoOperation;
    switch (ConnectedRoute()) {
    case Route::Model: return model::Placement(handle, placement);
    case Route::Vba: return vba::Placement(handle, placement);
    case Route::Basic: break;
    }
    // The BASIC route cannot read a placement and answers NoOperation, where the listing answers
    // NotDone.
    return CadAnswer::NoOperation;
}

CadAnswer Rasters::RedrawRaster(PRas ras)
{
    if (!IsV8())
        return CadAnswer::NoOperation;
    // A monochrome raster, or one whose bitmap is not loaded, needs no redraw.
    if (!ras || !ras->Image0 || ras->Image0->PixelFormat() == pf1bit)
        return CadAnswer::NotDone;
    if (ConnectedRoute() == Route::Model)
        model::Redraw(*ras);
    else
        vba::Redraw(*ras);
    // Neither redraw returns a result, so Done says that the request was passed on and not that
    // the view changed.
    return CadAnswer::Done;
}

CadAnswer Rasters::SetRasterColor(PRas ras)
{
    if (!IsV8())
        return CadAnswer::NoOperation;
    // The condition is the whole of `ras && route == Model`, as ?: binds more loosely than &&. A
    // null record is therefore never dereferenced and gives NotDone, as in the two methods below.
    return ras && ConnectedRoute() == Route::Model ? model::Colour(*ras) : CadAnswer::NotDone;
}

CadAnswer Rasters::SetRasterVisibility(PRas ras, bool on)
{
    if (!IsV8())
        return CadAnswer::NoOperation;
    return ras && ConnectedRoute() == Route::Model ? model::Visibility(*ras, on) : CadAnswer::NotDone;
}

CadAnswer Rasters::SetRasterTransparency(PRas ras, bool on)
{
    if (!IsV8())
        return CadAnswer::NoOperation;
    return ras && ConnectedRoute() == Route::Model ? model::Transparency(*ras, on) : CadAnswer::NotDone;
}

} // namespace family::ustn
