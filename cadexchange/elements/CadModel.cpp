/*
 * Implements the behaviour of the drawing elements: copying properties between them, owning and
 * handing over group members, keeping polyarc bulges in step with vertices, and working out arc
 * ends and leader targets. The readers build these objects and fill their public fields directly,
 * so the methods here hold the few rules that tie fields together. Ownership is by unique_ptr
 * throughout; what GetEntity returns is only borrowed from its group.
 */
#include "cadexchange/elements/CadModel.h"

#include <cmath>

namespace elements {

void CmEntity::CopyPropertiesFromEntity(const CmEntity& entity)
{
    fLayer = entity.fLayer;
    fColor = entity.fColor;
}

void CmGraphicEntity::CopyPropertiesFromEntity(const CmEntity& entity)
{
    CmEntity::CopyPropertiesFromEntity(entity);
    // From a source without line style and weight, such as a text, this entity keeps its own.
    if (const auto* graphic = dynamic_cast<const CmGraphicEntity*>(&entity)) {
        fLineStyle = graphic->fLineStyle;
        fWeight = graphic->fWeight;
    }
}

CmEntity* CmEntities::GetEntity(int id) const
{
    if (id < 0 || id >= Count())
        return nullptr;
    return EntList[static_cast<size_t>(id)].get();
}

CmEntityPtr CmEntities::TakeEntity(int id)
{
    if (id < 0 || id >= Count())
        return nullptr;
    CmEntityPtr taken = std::move(EntList[static_cast<size_t>(id)]);
    // The move leaves a null slot, which SelectAll and DeselectAll would dereference, so it is
    // erased at once. Later members move down one index.
    EntList.erase(EntList.begin() + id);
    return taken;
}

void CmEntities::SelectAll()
{
    for (auto& member : EntList)
        member->Selected = true;
}

void CmEntities::DeselectAll()
{
    for (auto& member : EntList)
        member->Selected = false;
}

void CmEntities::Clear()
{
    while (!EntList.empty())
        EntList.pop_back();
}

void CmPolyarcEntity::AddVertex(double x, double y, double z)
{
    // Each vertex has its bulge at the same index, 0 for a straight segment, so the two lists must
    // grow together.
    Bulges.push_back(0.0);
    CmPolylineEntity::AddVertex(x, y, z);
}

void CmPolyarcEntity::AddVertexB(double x, double y, double z, double bulge)
{
    AddVertex(x, y, z);
    Bulges.back() = bulge;
}

void CmPolyarcEntity::DeleteVertex(int i)
{
    CmPolylineEntity::DeleteVertex(i); // raises on a bad index before the bulges change
    Bulges.erase(Bulges.begin() + i);
}

QString CmSymbolEntity::GetAttrString(bool SkipEmptyAttr) const
{
    QString result;
    for (const auto& attribute : Attributes) {
        if (!attribute || (SkipEmptyAttr && attribute->Text.isEmpty()))
            continue;
        result += QLatin1Char(';') + attribute->XDataString + QLatin1Char('=') + attribute->Text;
    }
    // Drops the leading separator; an empty result stays empty.
    return result.mid(1);
}

std::unique_ptr<CmSymbolEntity> CmSymbolEntity::Copy() const
{
    // Copied field by field, so a new field must be added here too. Handle, fLineStyle and
    // Attributes keep their defaults in the copy.
    auto copy = std::make_unique<CmSymbolEntity>();
    copy->x = x;
    copy->y = y;
    copy->z = z;
    copy->rotation = rotation;
    copy->fWeight = fWeight;
    copy->SymbolName = SymbolName;
    copy->scale = scale;
    copy->XDataString = XDataString;
    copy->Selected = Selected;
    copy->fColor = fColor;
    copy->fLayer = fLayer;
    return copy;
}

TCadPoint3D CmArcEntity::StartPoint() const
{
    return {x + radius * std::cos(startAngle), y + radius * std::sin(startAngle), z};
}

TCadPoint3D CmArcEntity::EndPoint() const
{
    // The sweep is signed and in radians: start pi/2 with sweep -pi/2 ends at angle 0, the point x
    // + radius, y.
    const double end = startAngle + sweepAngle;
    return {x + radius * std::cos(end), y + radius * std::sin(end), z};
}

void CmTextEntity::GetDestinationPoint(double& dstx, double& dsty) const
{
    dstx = x;
    dsty = y;
    if (!Leader || Leader->Vertices.Count() < 2)
        return;
    const TPointList& v = Leader->Vertices;
    // A level first segment is taken as the one beside the text, so the far end is the target.
    // Leader (0,0) (5,5) (8,5) rises at once and gives vertex 0; the reverse order starts level
    // and gives the last vertex, again (0,0).
    const int pick = std::abs(v.GetY(1) - v.GetY(0)) > 0.01 ? 0 : v.Count() - 1;
    dstx = v.GetX(pick);
    dsty = v.GetY(pick);
}

std::unique_ptr<CmTextEntity> CmTextEntity::Copy() const
{
    // Leader is not copied, so GetDestinationPoint on the copy answers its own x, y.
    auto copy = std::make_unique<CmTextEntity>();
    copy->Text = Text;
    copy->x = x;
    copy->y = y;
    copy->z = z;
    copy->rotation = rotation;
    copy->FontHeight = FontHeight;
    copy->FontWidith = FontWidith;
    copy->Weight = Weight;
    copy->alignment = alignment;
    copy->mask = mask;
    copy->XDataString = XDataString;
    copy->Selected = Selected;
    copy->fColor = fColor;
    copy->fLayer = fLayer;
    return copy;
}

bool IsGraphicEntity(const CmEntity* entity)
{
    return dynamic_cast<const CmGraphicEntity*>(entity) != nullptr;
}

} // namespace elements
