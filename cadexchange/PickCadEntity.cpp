#include "cadexchange/PickCadEntity.h"

#include "cadlink/CadBackend.h"
#include "cadlink/CadLink.h"

namespace {

using namespace elements;

CmEntityPtr EntityOf(const CadPickedElement& e)
{
    if (e.Kind == u"polyline" || e.Kind == u"polyarc") {
        std::unique_ptr<CmPolylineEntity> p =
            e.Kind == u"polyarc" ? std::make_unique<CmPolyarcEntity>() : std::make_unique<CmPolylineEntity>();
        p->Closed = e.Closed;
        size_t n = e.Vertices.size();
        // A closed polyline as the CAD reports it repeats its first vertex at the end.
        if (e.Closed && n > 1 && e.Vertices[0].X == e.Vertices[n - 1].X && e.Vertices[0].Y == e.Vertices[n - 1].Y)
            --n;
        for (size_t i = 0; i < n; ++i)
            p->Vertices.AddPoint(e.Vertices[i].X, e.Vertices[i].Y, 0);
        return p;
    }
    if (e.Kind == u"text")
        return std::make_unique<CmTextEntity>();
    return std::make_unique<CmGraphicEntity>();
}

} // namespace

elements::CmEntityPtr PickCadEntity(const QString& prompt, double& X, double& Y, QString& handle)
{
    EnsureCadInit();
    CadBackend* backend = ConnectedCadBackend();
    if (!backend)
        return nullptr;
    CadPickedElement picked;
    if (!GuardedCadCall("PickCadEntity", false, [&] { return backend->PickElement(prompt, picked); }))
        return nullptr;
    elements::CmEntityPtr entity = EntityOf(picked);
    entity->Handle = picked.Id;
    X = picked.X;
    Y = picked.Y;
    handle = picked.Id;
    return entity;
}
