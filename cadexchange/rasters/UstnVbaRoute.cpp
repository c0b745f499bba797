// MicroStation V8's rasters through the "ReraviVaze" macros of the system's VBA project, the requests
// and answers in the exchange files.
#include "cadexchange/rasters/UstnRoutes.h"

#include "calibration/WorldFile.h"
#include "cadlink/CadLinkScope.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/CadVba.h"
#include "core/_Funkcje.h"
#include "core/vtDebug.h"

namespace family::ustn::vba {

namespace {

// A description carries one path and no affinity, so both paths of the record get the same value
// and Afinity is set to 0.
void Fill(const exchange::RasterDescription& d, TRas& ras)
{
    ras.FilePath = d.FilePath;
    ras.SavedFilePath = d.FilePath;
    ras.y = d.y, ras.x = d.x, ras.dimx = d.dimx, ras.dimy = d.dimy, ras.Rotation = d.Rotation;
    ras.Afinity = 0;
}

} // namespace

CadAnswer List(QList<PRas>& drawing)
{
    // There is no request to write, hence nullptr and an empty list. The last argument is true in
    // the calls whose answer is read, here and in Placement, and false in Attach and Detach.
    const std::optional<QStringList> answer =
        exchange::RunUstnExchange(nullptr, {}, QStringLiteral("ReraviVaze.GenerateRasterList3"), true);
    if (!answer) {
        DebugLog(QStringLiteral("Brak listy rastrów od MicroStation"));
        return CadAnswer::NotDone;
    }
    QString dropped;
    // The whole answer is read before a record is made, so a refused list leaves `drawing`
    // untouched.
    const QList<exchange::RasterDescription> list = exchange::ReadRasterList(*answer, &dropped);
    // A list with a description that cannot be read does not tell what the drawing holds.
    if (!dropped.isEmpty()) {
        DebugLog(QStringLiteral("Lista rastrów od MicroStation nieczytelna: %1").arg(dropped));
        return CadAnswer::NotDone;
    }
    for (const exchange::RasterDescription& d : list) {
        auto* ras = new TRas;
        drawing << ras;
        // The size is taken after the append, so the first record gets handle 1. The caller must
        // pass an empty list, since with two records already in it the first new handle would be
        // 3.
        ras->AcHandle = QString::number(drawing.size());
        Fill(d, *ras);
        ras->PresentInDrawing = true;
    }
    return CadAnswer::Done;
}

CadAttach Attach(TRas& ras, bool fromWorldFile)
{
    // The world file has to be read first, because the request below is built from the record's
    // placement.
    if (fromWorldFile)
        ReadWorldFile(ras);
    if (!exchange::RunUstnExchange(exchange::SheetsmithOut, exchange::UstnAttachRequest(DescriptionOf(ras, ras.FilePath)),
                                   QStringLiteral("ReraviVaze.attach_raster"), false)) {
        DebugLog(QStringLiteral("Makro attach_raster nie zostało uruchomione: %1").arg(ras.FilePath));
        return CadAttach::NotAttached;
    }
    UpdateViews();
    // The path is saved only once the macro has run; Redraw names the raster by it.
    ras.SavedFilePath = ras.FilePath;
    return CadAttach::Attached;
}

// True means that the macro ran. Unlike model::Detach, nothing is counted afterwards.
bool Detach(const TRas& ras)
{
    if (!exchange::RunUstnExchange(exchange::SheetsmithOut, exchange::UstnDetachRequest(DescriptionOf(ras, ras.FilePath)),
                                   QStringLiteral("ReraviVaze.del_raster"), false))
        return false;
    UpdateViews();
    return true;
}

CadAnswer Placement(const QString& handle, CadRasterPlacement& placement)
{
    bool ok = false;
    const int position = handle.trimmed().toInt(&ok);
    if (!ok) {
        DebugLog(QStringLiteral("Uchwyt rastra MicroStation nie jest liczbą: %1").arg(handle));
        return CadAnswer::NotDone;
    }
    const std::optional<QStringList> answer = exchange::RunUstnExchange(exchange::SheetsmithIn, exchange::PlacementRequest(position),
                                                                        QStringLiteral("ReraviVaze.GetRaster"), true);
    if (!answer)
        return CadAnswer::NotDone;
    const std::optional<exchange::RasterDescription> d = exchange::ReadDescription(*answer, 0);
    if (!d) {
        DebugLog(QStringLiteral("Niepełny opis rastra %1 od MicroStation").arg(position));
        return CadAnswer::NotDone;
    }
    // Affinity is 0 and the path is given twice, for the same reason as in Fill.
    placement = {d->y, d->x, d->dimy, d->dimx, d->Rotation, 0, d->FilePath, d->FilePath};
    return CadAnswer::Done;
}

void Redraw(const TRas& ras)
{
    // The path is part of the macro text itself, so it must pass the keyin rule. One that fails is
    // not sent, and the caller is not told.
    if (SendablePath(ras.SavedFilePath))
        hookplane::RunVbaMacro(QStringLiteral("ReraviVaze.SetRedrRas ") + ras.SavedFilePath);
}

} // namespace family::ustn::vba
