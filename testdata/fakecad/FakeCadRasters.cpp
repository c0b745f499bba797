// The fake's rasters in the drawing: listing, attaching, detaching, placements and display settings.
#include "testdata/fakecad/FakeCad.h"


#include "cadexchange/RasterExchangeFiles.h"
#include "cadexchange/RasterPortCalls.h"
#include "cadlink/CadFamily.h"
#include "cadlink/CadLink.h"
#include "calibration/RasterRecord.h"
#include "calibration/WorldFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// Gates listing and the display settings, and in AttachRaster decides whether the fake reads the
// world file itself. Attaching and detaching use a wider test, so under cadTurbo a raster can be
// attached while ListDrawingRasters answers NoOperation.
bool OffersRasters(int32_t t)
{
    return t == cadUstn8 || t == cadAcad || t == cadIcad;
}

// Where each platform keeps the identity of a raster in the record.
enum class Identity { None, Position, Handle, Id, Shape };

// A type that falls to None gets no identity on attach, and RasterOfRecord then looks for its
// raster by SavedFilePath alone.
Identity IdentityOf(int32_t t)
{
    switch (t) {
    case cadUstn8: return Identity::Position;
    case cadAcad:
    case cadIcad: return Identity::Handle;
    case cadTurbo: return Identity::Id;
    case cadDesign:
    case cadCorel: return Identity::Shape;
    default: return Identity::None;
    }
}

} // namespace

// The result points into Rasters, so adding or erasing a raster can invalidate it; null means the
// drawing has no match.
FakeCad::Raster* FakeCad::RasterOfRecord(PRas ras)
{
    const int32_t t = CadLink().platform.CadType;
    // Searches from the end, so of two attachments of one file the later in the list wins. An
    // empty path matches nothing; without that test a record with no path would match a raster
    // whose own saved path is empty.
    auto byPath = [&](const QString& path) -> Raster* {
        for (auto it = Rasters.rbegin(); it != Rasters.rend(); ++it)
            if (!path.isEmpty() && (it->SavedFilePath == path || it->FilePath == path))
                return &*it;
        return nullptr;
    };
    switch (IdentityOf(t)) {
    case Identity::Position:
        return byPath(ras->FilePath);
    case Identity::Handle:
        // The handle comes first and the saved path is the fallback, so a record with a missing or
        // outdated handle still finds its raster.
        if (Raster* r = FindRaster(ras->AcHandle))
            return r;
        return byPath(ras->SavedFilePath);
    case Identity::Id:
        // The id is the handle read as a hexadecimal number: handle 2A0 gives 672. A zero id is
        // ruled out because toInt also returns 0 for text that is not a number.
        for (Raster& r : Rasters)
            if (ras->id != 0 && r.Handle.toInt(nullptr, 16) == ras->id)
                return &r;
        return nullptr;
    case Identity::Shape:
        return FindRaster(ras->HpHandle.toString());
    case Identity::None:
        return byPath(ras->SavedFilePath);
    }
    return nullptr;
}

// Appends freshly allocated records to the caller's list and leaves its earlier entries alone;
// whoever receives the list has to free them.
CadAnswer FakeCad::ListDrawingRasters(QList<PRas>& drawing)
{
    Log(QStringLiteral("CadReadRasterList"));
    if (!OffersRasters(CadLink().platform.CadType))
        return CadAnswer::NoOperation;
    CadLinkScope link;
    if (!Reached())
        return CadAnswer::NotDone;
    for (size_t i = 0; i < Rasters.size(); ++i) {
        const Raster& r = Rasters[i];
        PRas ras = new TRas;
        // MicroStation V8 gets the place in the list counted from 1, so the third raster is "3"
        // and the number shifts when an earlier one goes. RasterOfRecord therefore uses the file
        // path for this type, not this number.
        ras->AcHandle = CadLink().platform.CadType == cadUstn8 ? QString::number(i + 1) : r.Handle;
        ras->FilePath = r.FilePath;
        ras->SavedFilePath = r.SavedFilePath;
        ras->x = r.x, ras->y = r.y, ras->dimx = r.dimx, ras->dimy = r.dimy;
        ras->Rotation = r.Rotation, ras->Afinity = r.Afinity;
        ras->Width = r.Width, ras->Height = r.Height;
        ras->PresentInDrawing = true;
        drawing.append(ras);
    }
    return CadAnswer::Done;
}

CadAttach FakeCad::CheckWorldFile(TRas& ras)
{
    // Each family's rule: MicroStation V8 reads the world file itself, the AutoCAD family needs it
    // beside the raster, the others take its placement first.
    const int32_t t = CadLink().platform.CadType;
    if (t == cadUstn8)
        return CadAttach::Attached;
    return WorldFileMissing(ras, !IsAcadFamily(t)) ? CadAttach::NoWorldFile : CadAttach::Attached;
}

// The refusals come before any change, so an attach that does not succeed leaves both the record
// and Rasters as they were. A scripted AttachRefusal takes precedence over the format test.
CadAttachAnswer FakeCad::AttachRaster(PRas ras, bool fromWorldFile)
{
    Log(QStringLiteral("AttachRaster"), {ras->FilePath, QString::number(fromWorldFile)});
    const int32_t t = CadLink().platform.CadType;
    if (t == cadNone || t == cadAcadR14 || t == cadOwn)
        return CadAttach::NoOperation;
    CadLinkScope link;
    if (!Reached())
        return CadAttach::NotAttached;
    if (AttachRefusal)
        return *AttachRefusal;
    // The suffix is compared in lower case and without its dot: "/maps/A.TIF" is looked up as
    // "tif", so RefusedFormats has to hold its entries in that form.
    if (AttachAddsNoRaster || RefusedFormats.contains(QFileInfo(ras->FilePath).suffix().toLower()))
        return CadAttach::NoRasterAdded;
    // These CADs place the raster from its world file themselves.
    if (fromWorldFile && OffersRasters(t))
        ReadWorldFile(*ras);
    // The copy is taken after the world file was read into the record, so that placement reaches
    // the drawing too; otherwise the record's own values go in.
    Raster r;
    r.FilePath = ras->FilePath;
    r.x = ras->x, r.y = ras->y, r.dimx = ras->dimx, r.dimy = ras->dimy;
    r.Rotation = ras->Rotation, r.Afinity = ras->Afinity;
    r.Width = ras->Width, r.Height = ras->Height;
    const QString handle = AddRaster(r);
    ras->SavedFilePath = ras->FilePath;
    // Writes the identity into the field where RasterOfRecord will look for it. Position and None
    // store nothing here and rely on the paths.
    switch (IdentityOf(t)) {
    case Identity::Handle: ras->AcHandle = handle; break;
    case Identity::Id: ras->id = handle.toInt(nullptr, 16); break;
    case Identity::Shape: ras->HpHandle = handle; break;
    default: break;
    }
    return CadAttach::Attached;
}

// Done says that the macro route was taken, not that each file went in: the files left out are in
// failed, which is replaced as a whole.
CadAnswer FakeCad::AttachRasters(const QStringList& files, QStringList& failed)
{
    if (!UstnByVbaMacros())
        return CadAnswer::NoOperation;
    failed = exchange::AttachRastersByMacro(*this, *this, files);
    return CadAnswer::Done;
}

// picked is written only together with Done; a pick without a result leaves the caller's value.
CadAnswer FakeCad::PickRaster(CadRasterPick& picked)
{
    if (!IsAcadFamily(CadLink().platform.CadType))
        return CadAnswer::NoOperation;
    const std::optional<CadRasterPick> pick = exchange::PickRasterByMacro(*this);
    if (!pick)
        return CadAnswer::NotDone;
    picked = *pick;
    return CadAnswer::Done;
}

CadAnswer FakeCad::DetachRaster(PRas ras)
{
    Log(QStringLiteral("CadDetachRaster"), {ras->FilePath});
    const int32_t t = CadLink().platform.CadType;
    if (t == cadNone || t == cadAcadR14 || t == cadOwn)
        return CadAnswer::NoOperation;
    CadLinkScope link;
    if (!Reached() || DetachFails)
        return CadAnswer::NotDone;
    if (IdentityOf(t) == Identity::Position) {
        // Every attachment of the file goes.
        const auto gone = std::remove_if(Rasters.begin(), Rasters.end(),
                                         [&](const Raster& r) { return r.FilePath == ras->FilePath; });
        // Has to be read before the erase, which invalidates gone.
        const bool any = gone != Rasters.end();
        Rasters.erase(gone, Rasters.end());
        return any ? CadAnswer::Done : CadAnswer::NotDone;
    }
    const Raster* r = RasterOfRecord(ras);
    if (!r)
        return CadAnswer::NotDone;
    // The pointer minus the start of the storage gives the index, 2 for the third raster, from
    // which the iterator is made.
    Rasters.erase(Rasters.begin() + (r - Rasters.data()));
    return CadAnswer::Done;
}

CadAnswer FakeCad::ReadRasterByHandle(const QString& handle, CadRasterPlacement& placement)
{
    Log(QStringLiteral("CadReadRasterByHandle"), {handle});
    const CadLinkState& s = CadLink();
    // With useaxauto off and hpUseVbaMacro on, cadUstn8 still has a route while cadAcad and
    // cadIcad have none. Without a route the answer comes before the link is opened.
    const bool route = (s.platform.CadType == cadUstn8 && (s.settings.useaxauto || s.settings.hpUseVbaMacro)) ||
                       ((s.platform.CadType == cadAcad || s.platform.CadType == cadIcad) && s.settings.useaxauto);
    if (!route)
        return CadAnswer::NoOperation;
    CadLinkScope link;
    const Raster* r = Reached() ? FindRaster(handle) : nullptr;
    if (!r)
        return CadAnswer::NotDone;
    // The braces fill the fields by position, with y before x and dimy before dimx: a raster at x
    // 5500000, y -7500000.5 puts -7500000.5 first.
    placement = {r->y, r->x, r->dimy, r->dimx, r->Rotation, r->Afinity, r->FilePath, r->SavedFilePath};
    return CadAnswer::Done;
}

namespace {

// A display setting of the record's raster: -100 without rasters in the drawing, 0 when the raster
// is not there.
template <typename Change>
CadAnswer ChangeRaster(FakeCad& fake, PRas ras, Change change)
{
    if (!OffersRasters(CadLink().platform.CadType))
        return CadAnswer::NoOperation;
    CadLinkScope link;
    // An unreached CAD and a raster not found both end as null, so change runs only on a raster
    // that exists.
    FakeCad::Raster* r = fake.Reached() ? fake.RasterOfRecord(ras) : nullptr;
    if (!r)
        return CadAnswer::NotDone;
    change(*r);
    return CadAnswer::Done;
}

} // namespace

// The change is empty, but the lookup still runs, so the answer tells whether the raster is in the
// drawing.
CadAnswer FakeCad::RedrawRaster(PRas ras)
{
    Log(QStringLiteral("CadRedrawRaster"), {ras->FilePath});
    return ChangeRaster(*this, ras, [](Raster&) {});
}

CadAnswer FakeCad::SetRasterColor(PRas ras)
{
    Log(QStringLiteral("CadSetRasterColor"), {ras->FilePath});
    return ChangeRaster(*this, ras, [](Raster& r) { r.Color = CadLink().drawing.CurrentColor; });
}

CadAnswer FakeCad::SetRasterVisibility(PRas ras, bool on)
{
    // Logged before the checks, so a refused call appears in the log as well; the flag is written
    // as 1 or 0.
    Log(QStringLiteral("CadSetRasterVisibility"), {ras->FilePath, QString::number(on)});
    return ChangeRaster(*this, ras, [on](Raster& r) { r.Visible = on; });
}

CadAnswer FakeCad::SetRasterTransparency(PRas ras, bool on)
{
    Log(QStringLiteral("CadSetRasterTransparency"), {ras->FilePath, QString::number(on)});
    return ChangeRaster(*this, ras, [on](Raster& r) { r.Transparent = on; });
}

// Goes through a temporary record because ReadWorldFile fills a TRas. When it returns 0 the raster
// keeps its placement.
void FakeCad::PlaceFromWorldFile(Raster& raster)
{
    TRas ras;
    ras.FilePath = raster.FilePath;
    ras.Width = raster.Width, ras.Height = raster.Height;
    if (ReadWorldFile(ras) == 0)
        return;
    raster.x = ras.x, raster.y = ras.y, raster.dimx = ras.dimx, raster.dimy = ras.dimy;
    raster.Rotation = ras.Rotation, raster.Afinity = ras.Afinity;
    raster.Width = ras.Width, raster.Height = ras.Height;
}

// QFile::copy does not overwrite, so a world file already beside the target stays, and a source
// without one adds none.
void FakeCad::CopyWorldFile(const QString& source, const QString& target)
{
    QFile::copy(WorldFileName(source), WorldFileName(target));
}
