// The fake's side of the raster editing: polylines that the user picks, and rasters shown again after
// their file changed.
#include "testdata/fakecad/FakeCad.h"

#include "cadexchange/CadReloadRaster.h"
#include "cadexchange/RasterFileReplace.h"
#include "cadexchange/elements/CadModel.h"

#include "cadlink/CadLink.h"
#include "calibration/RasterRecord.h"

#include <QFileInfo>

// Answers the user's pick with a new entity and shows a raster again once its file was replaced.
// AddPolyline stores a closed polyline with its first vertex repeated at the end and returns the
// handle by which PickEntity finds it later. PickEntity takes the handle from a prepared answer,
// searches the polylines and then the elements, and swaps x and y on the way out. ReloadRaster
// replaces the file first and only then brings the fake's raster into line with the record. Both
// return early for CAD types they don't serve.
QString FakeCad::AddPolyline(std::vector<CadShapePoint> vertices, bool closed, bool arcs)
{
    if (closed && !vertices.empty())
        vertices.push_back(vertices.front());
    Polyline p;
    p.Id = NewHandle();
    p.Closed = closed;
    p.Arcs = arcs;
    p.Vertices = std::move(vertices);
    Polylines.push_back(std::move(p));
    return Polylines.back().Id;
}

// Returns null for a CAD type not listed, a closed link, a refused pick or an unknown handle; X, Y
// and Z then keep the caller's values.
std::unique_ptr<elements::CmEntity> FakeCad::PickEntity(const QString& prompt, double& X, double& Y, double& Z)
{
    Log(QStringLiteral("PickEntity"), {prompt});
    const int32_t t = CadLink().platform.CadType;
    if (t != cadUstn7 && t != cadUstn8 && t != cadAcad && t != cadIcad)
        return nullptr;
    CadLinkScope link;
    if (!Reached())
        return nullptr;
    const std::optional<Answer> a = Next(Input::Element);
    if (!a || a->Result < 1)
        return nullptr;
    std::unique_ptr<elements::CmEntity> entity;
    for (const Polyline& p : Polylines)
        if (p.Id == a->Id) {
            std::unique_ptr<elements::CmPolylineEntity> line =
                p.Arcs ? std::make_unique<elements::CmPolyarcEntity>() : std::make_unique<elements::CmPolylineEntity>();
            line->Closed = p.Closed;
            // A closed polyline is read without its closing vertex.
            const size_t n = p.Closed && p.Vertices.size() > 1 ? p.Vertices.size() - 1 : p.Vertices.size();
            // A closed square is stored as five vertices, so n is 4 and the repeated corner is
            // left out.
            for (size_t i = 0; i < n; ++i)
                line->AddVertex(p.Vertices[i].Y, p.Vertices[i].X, 0);
            entity = std::move(line);
        }
    if (!entity)
        if (const Element* e = FindElement(a->Id)) {
            if (e->Kind == ElementKind::Line) {
                auto line = std::make_unique<elements::CmPolylineEntity>();
                line->AddVertex(e->y1, e->x1, e->z1);
                line->AddVertex(e->y2, e->x2, e->z2);
                entity = std::move(line);
            } else if (e->Kind == ElementKind::Text) {
                auto text = std::make_unique<elements::CmTextEntity>();
                text->Text = e->Text;
                text->x = e->y1, text->y = e->x1, text->z = e->z1;
                entity = std::move(text);
            } else {
                entity = std::make_unique<elements::CmSymbolEntity>();
            }
            entity->fLayer = e->Layer;
        }
    if (!entity)
        return nullptr;
    entity->Handle = a->Id;
    // The picked position comes from the answer, not from the entity, and a coordinate that the
    // answer lacks becomes 0.
    X = a->Values.size() > 0 ? a->Values[0] : 0;
    Y = a->Values.size() > 1 ? a->Values[1] : 0;
    Z = 0;
    return entity;
}

CadReload FakeCad::ReloadRaster(PRas ras, const QString& newFile, bool saveAsNew, bool allowAbort, bool, QList<CadReattach>&)
{
    const int32_t t = CadLink().platform.CadType;
    if (t == cadNone || t == cadAcadR14 || t == cadOwn)
        return CadReload::NoOperation;
    // Taken before the replacement, because the record may carry a new path afterwards while the
    // fake's raster still has the old one.
    const QString formerPath = ras->FilePath;
    const int written = ReplaceRasterFile(*ras, newFile, saveAsNew, allowAbort);
    if (written != reload::Written)
        return ReloadOf(written);
    Log(QStringLiteral("CadReloadRaster"), {ras->FilePath, formerPath});
    // From here on the file is already written, so a closed link or a raster that isn't found
    // still gives the result of the writing; only the fake's raster stays as it was.
    CadLinkScope link;
    if (!Reached())
        return ReloadOf(written);
    Raster* r = RasterOfRecord(ras);
    if (!r) {
        // Without a raster tied to the record, the former path decides; if several rasters share
        // it, the last one is taken.
        for (Raster& each : Rasters)
            if (each.FilePath == formerPath)
                r = &each;
    }
    if (!r)
        return ReloadOf(written);
    r->FilePath = ras->FilePath;
    r->SavedFilePath = ras->FilePath;
    r->Width = ras->Width;
    r->Height = ras->Height;
    ras->SavedFilePath = ras->FilePath;
    ++Reloads;
    return ReloadOf(written);
}
