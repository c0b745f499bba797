// The fake's side of the raster editing: polylines that the user picks, and rasters shown again after
// their file changed.
#include "testdata/fakecad/FakeCad.h"

#include "cadexchange/CadReloadRaster.h"

#include "cadlink/CadLink.h"
#include "calibration/RasterRecord.h"

#include <QFileInfo>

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

bool FakeCad::PickElement(const QString& prompt, CadPickedElement& element)
{
    Log(QStringLiteral("PickElement"), {prompt});
    const int32_t t = CadLink().CadType;
    if (t != cadUstn7 && t != cadUstn8 && t != cadAcad && t != cadIcad)
        return false;
    CadLinkScope link;
    if (!Reached())
        return false;
    const std::optional<Answer> a = Next(Input::Element);
    if (!a || a->Result < 1)
        return false;
    element = {};
    element.Id = a->Id;
    element.X = a->Values.size() > 0 ? a->Values[0] : 0;
    element.Y = a->Values.size() > 1 ? a->Values[1] : 0;
    for (const Polyline& p : Polylines)
        if (p.Id == a->Id) {
            element.Kind = p.Arcs ? QStringLiteral("polyarc") : QStringLiteral("polyline");
            element.Closed = p.Closed;
            element.Vertices = p.Vertices;
            return true;
        }
    if (const Element* e = FindElement(a->Id)) {
        element.Kind = e->Kind == ElementKind::Line ? QStringLiteral("line")
                       : e->Kind == ElementKind::Text ? QStringLiteral("text")
                                                      : QStringLiteral("block");
        return true;
    }
    return false;
}

int FakeCad::ReloadRaster(PRas ras, const QString& newFile, bool saveAsNew, bool allowAbort)
{
    const int32_t t = CadLink().CadType;
    if (t == cadNone || t == cadAcadR14 || t == cadOwn)
        return crNoOperation;
    const QString formerPath = ras->FilePath;
    const int written = ReplaceRasterFile(*ras, newFile, saveAsNew, allowAbort);
    if (written != reload::Written)
        return written;
    Log(QStringLiteral("CadReloadRaster"), {ras->FilePath, formerPath});
    CadLinkScope link;
    if (!Reached())
        return written;
    Raster* r = RasterOfRecord(ras);
    if (!r) {
        for (Raster& each : Rasters)
            if (each.FilePath == formerPath)
                r = &each;
    }
    if (!r)
        return written;
    r->FilePath = ras->FilePath;
    r->SavedFilePath = ras->FilePath;
    r->Width = ras->Width;
    r->Height = ras->Height;
    ras->SavedFilePath = ras->FilePath;
    ++Reloads;
    return written;
}
