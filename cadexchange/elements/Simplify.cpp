#include "cadexchange/elements/Simplify.h"

#include <cmath>
#include <numbers>
#include <optional>

namespace elements {
namespace {

constexpr double kTolerance = 1e-4;

bool AllOf(const CmEntities& group, std::initializer_list<CmKind> kinds)
{
    for (const auto& member : group.EntList) {
        bool any = false;
        for (CmKind kind : kinds)
            any = any || member->Kind() == kind;
        if (!any)
            return false;
    }
    return true;
}

// A chain under construction: vertices and, for a polyarc chain, one bulge per vertex.
struct Chain {
    TPointList vertices;
    std::vector<double> bulges;
};

// Chains members 1..n-1 onto member 0 where an end of a member meets an end of the chain. The chain's
// ends are taken afresh after every join, so a member meets only an end that exists: three members
// from one point leave one unjoined. False when a member stays unjoined.
bool JoinMembers(Chain& chain, const std::vector<Chain>& members)
{
    std::vector<bool> joined(members.size(), false);
    joined[0] = true;
    bool changed = true;
    while (changed) {
        changed = false;
        for (size_t i = 1; i < members.size(); ++i) {
            const Chain& m = members[i];
            const int n = m.vertices.Count();
            if (joined[i] || n == 0)
                continue;
            const TCadPoint3D F = chain.vertices.FirstPoint();
            const TCadPoint3D L = chain.vertices.LastPoint();
            const TCadPoint3D P = m.vertices.FirstPoint();
            const TCadPoint3D Q = m.vertices.LastPoint();
            auto b = [&](int j) { return m.bulges[static_cast<size_t>(j)]; };
            if (SamePoint3D(L, P)) {
                chain.bulges.back() = b(0);
                for (int j = 1; j < n; ++j) {
                    chain.vertices.AddPoint(m.vertices.Get_Item(j));
                    chain.bulges.push_back(b(j));
                }
            } else if (SamePoint3D(L, Q)) {
                chain.bulges.back() = n >= 2 ? -b(n - 2) : 0.0;
                for (int j = n - 2; j >= 0; --j) {
                    chain.vertices.AddPoint(m.vertices.Get_Item(j));
                    chain.bulges.push_back(j > 0 ? -b(j - 1) : 0.0);
                }
            } else if (SamePoint3D(F, P)) {
                for (int j = 1; j < n; ++j) {
                    chain.vertices.InsertPoint(0, m.vertices.Get_Item(j));
                    chain.bulges.insert(chain.bulges.begin(), -b(j - 1));
                }
            } else if (SamePoint3D(F, Q)) {
                for (int j = n - 2; j >= 0; --j) {
                    chain.vertices.InsertPoint(0, m.vertices.Get_Item(j));
                    chain.bulges.insert(chain.bulges.begin(), b(j));
                }
            } else {
                continue;
            }
            joined[i] = true;
            changed = true;
        }
    }
    for (bool j : joined)
        if (!j)
            return false;
    return true;
}

Chain ChainOf(const CmEntity& member)
{
    Chain chain;
    if (member.Kind() == CmKind::Arc) {
        const auto& arc = static_cast<const CmArcEntity&>(member);
        chain.vertices.AddPoint(arc.StartPoint());
        chain.vertices.AddPoint(arc.EndPoint());
        chain.bulges = {std::tan(arc.sweepAngle / 4), 0.0};
        return chain;
    }
    const auto& line = static_cast<const CmPolylineEntity&>(member);
    chain.vertices = line.Vertices;
    if (member.Kind() == CmKind::Polyarc)
        chain.bulges = static_cast<const CmPolyarcEntity&>(member).Bulges;
    chain.bulges.resize(static_cast<size_t>(chain.vertices.Count()), 0.0);
    return chain;
}

// Members as chains; false when one has no vertex (it can meet nothing).
bool ChainsOf(const CmEntities& group, std::vector<Chain>& chains)
{
    for (const auto& member : group.EntList) {
        chains.push_back(ChainOf(*member));
        if (chains.back().vertices.Count() == 0)
            return false;
    }
    return true;
}

// The members joined into one chain, or nothing when one of them does not join.
std::optional<Chain> JoinedChain(const CmEntities& group)
{
    std::vector<Chain> members;
    if (!ChainsOf(group, members))
        return std::nullopt;
    Chain chain = members[0];
    if (!JoinMembers(chain, members))
        return std::nullopt;
    return chain;
}

CmEntityPtr PolylineChain(const CmEntities& group)
{
    std::optional<Chain> chain = JoinedChain(group);
    if (!chain)
        return nullptr;
    auto result = std::make_unique<CmPolylineEntity>();
    result->Vertices = std::move(chain->vertices);
    return result;
}

CmEntityPtr ArcChain(const CmEntities& group)
{
    std::optional<Chain> chain = JoinedChain(group);
    if (!chain)
        return nullptr;
    auto result = std::make_unique<CmPolyarcEntity>();
    for (int i = 0; i < chain->vertices.Count(); ++i) {
        const TCadPoint3D p = chain->vertices.Get_Item(i);
        result->AddVertexB(p.X, p.Y, p.Z, chain->bulges[static_cast<size_t>(i)]);
    }
    return result;
}

// Two arcs about one centre with one radius whose ends meet and whose sweeps make a full turn.
CmEntityPtr CircleOfTwoArcs(const CmArcEntity& a, const CmArcEntity& b)
{
    const TCadPoint3D ca{a.x, a.y, a.z}, cb{b.x, b.y, b.z};
    if (!SamePoint3D(ca, cb) || std::abs(a.radius - b.radius) >= kTolerance)
        return nullptr;
    if (std::abs(std::abs(a.sweepAngle) + std::abs(b.sweepAngle) - 2 * std::numbers::pi) >= kTolerance)
        return nullptr;
    const bool sameSense = (a.sweepAngle < 0) == (b.sweepAngle < 0);
    const bool meet = sameSense ? SamePoint3D(a.EndPoint(), b.StartPoint()) && SamePoint3D(b.EndPoint(), a.StartPoint())
                                : SamePoint3D(a.StartPoint(), b.StartPoint()) && SamePoint3D(a.EndPoint(), b.EndPoint());
    if (!meet)
        return nullptr;
    auto circle = std::make_unique<CmCircleEntity>();
    circle->x = a.x;
    circle->y = a.y;
    circle->z = a.z;
    circle->radius = a.radius;
    return circle;
}

CmEntityPtr SymbolPolyline(const CmEntities& group)
{
    auto result = std::make_unique<CmPolylineEntity>();
    for (const auto& member : group.EntList) {
        const auto& symbol = static_cast<const CmSymbolEntity&>(*member);
        result->AddVertex(symbol.x, symbol.y, symbol.z);
    }
    TPointList& v = result->Vertices;
    if (v.Count() > 2 && SamePoint3D(v.FirstPoint(), v.LastPoint())) {
        result->DeleteVertex(v.Count() - 1);
        result->Closed = true;
    }
    return result;
}

CmEntityPtr SimplifyGroup(CmEntities& group)
{
    const int n = group.Count();
    if (n == 0)
        return nullptr;
    if (n == 1)
        return group.TakeEntity(0);
    if (AllOf(group, {CmKind::Polyline}))
        return PolylineChain(group);
    if (n == 2 && AllOf(group, {CmKind::Arc})) {
        const auto& a = static_cast<const CmArcEntity&>(*group.EntList[0]);
        const auto& b = static_cast<const CmArcEntity&>(*group.EntList[1]);
        if (CmEntityPtr circle = CircleOfTwoArcs(a, b))
            return circle;
        return ArcChain(group);
    }
    if (AllOf(group, {CmKind::Symbol}))
        return SymbolPolyline(group);
    if (AllOf(group, {CmKind::Polyline, CmKind::Polyarc, CmKind::Arc}))
        return ArcChain(group);
    return nullptr;
}

} // namespace

bool IsStraightPolyline(const CmEntity* entity)
{
    if (!entity)
        return false;
    if (entity->Kind() == CmKind::Polyline)
        return true;
    if (entity->Kind() != CmKind::Polyarc)
        return false;
    for (double bulge : static_cast<const CmPolyarcEntity*>(entity)->Bulges)
        if (!(bulge == 0))
            return false;
    return true;
}

CmEntityPtr SimplifyEntity(CmEntity& entity)
{
    if (entity.Kind() == CmKind::Polyarc && IsStraightPolyline(&entity)) {
        const auto& arc = static_cast<const CmPolyarcEntity&>(entity);
        auto line = std::make_unique<CmPolylineEntity>();
        line->Closed = arc.Closed;
        line->fLineStyle = arc.fLineStyle;
        line->fWeight = arc.fWeight;
        line->Handle = arc.Handle;
        line->XDataString = arc.XDataString;
        line->Selected = arc.Selected;
        line->fColor = arc.fColor;
        line->fLayer = arc.fLayer;
        for (int i = 0; i < arc.Vertices.Count(); ++i)
            line->AddVertex(arc.Vertices.GetX(i), arc.Vertices.GetY(i), arc.Vertices.GetZ(i));
        return line;
    }
    if (entity.Kind() == CmKind::Entities)
        return SimplifyGroup(static_cast<CmEntities&>(entity));
    return nullptr;
}

} // namespace elements
