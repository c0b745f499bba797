#include "cadexchange/elements/routes/PickElement.h"

#include "cadexchange/elements/routes/Fetch.h"
#include "cadlink/CadLink.h"

namespace elements::routes {

namespace {

QString KindName(const CmEntity& e)
{
    switch (e.Kind()) {
    case CmKind::Polyline: return QStringLiteral("polyline");
    case CmKind::Polyarc: return QStringLiteral("polyarc");
    case CmKind::Symbol: return QStringLiteral("block");
    case CmKind::Text: return QStringLiteral("text");
    case CmKind::Circle: return QStringLiteral("circle");
    case CmKind::Arc: return QStringLiteral("arc");
    default: return QStringLiteral("element");
    }
}

} // namespace

bool PickFetchedElement(const QString& prompt, CadPickedElement& element)
{
    const CadLinkScope link;
    double X = 0, Y = 0;
    const QString id = PickCadElement(prompt, X, Y);
    if (id.isEmpty())
        return false;
    double x = 0, y = 0, z = 0;
    const std::unique_ptr<CmEntities> list = FetchCadEntities(14, id, x, y, z, {});
    if (!list || list->Count() != 1)
        return false;
    const CmEntity& e = *list->EntList.front();
    CadPickedElement picked;
    picked.Id = id;
    picked.Kind = KindName(e);
    picked.X = X;
    picked.Y = Y;
    if (e.Kind() == CmKind::Polyline || e.Kind() == CmKind::Polyarc) {
        const auto& line = static_cast<const CmPolylineEntity&>(e);
        picked.Closed = line.Closed;
        // The system's axes: X the northing (the CAD's y), Y the easting.
        for (int i = 0; i < line.Vertices.Count(); ++i)
            picked.Vertices.push_back({line.Vertices.GetY(i), line.Vertices.GetX(i)});
    }
    element = std::move(picked);
    return true;
}

} // namespace elements::routes
