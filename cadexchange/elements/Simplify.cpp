/*
 * Replaces a group or an arc-free polyarc by a simpler entity. SimplifyEntity is the way in; it
 * passes a group to SimplifyGroup, which picks a rule by the number and kinds of the members.
 * Lines and arcs are turned into Chain values, and JoinMembers grows member 0 at both ends, asking
 * FreeEnds for the next member that touches one. An entity built from several members carries
 * geometry but no layer, colour or handle, so the caller has to supply those. Null means that no
 * rule fitted and the entity is still whole.
 */
#include "cadexchange/elements/Simplify.h"

#include <cmath>
#include <deque>
#include <functional>
#include <numbers>
#include <optional>
#include <set>
#include <unordered_map>

namespace elements {
namespace {

// Limit for radii and full turns, and also the edge of the cubes in FreeEnds. Looking only in
// neighbouring cubes is complete as long as SamePoint3D accepts no more than this distance along
// an axis, so the two have to change together.
constexpr double kTolerance = 1e-4;

// True for an empty group, so SimplifyGroup deals with the counts 0 and 1 before it asks.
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
    // Bulge i shapes the segment from vertex i to vertex i + 1, so in an open chain the last one
    // has no segment until something is appended.
    std::vector<double> bulges;
};

// The members' free ends by the cube of the tolerance's size that holds them: two ends that are one
// point lie in one cube or in neighbouring ones. Ends too far out for a cube number, or not finite, are
// kept apart and looked at every time.
class FreeEnds {
public:
    // Member 0 is left out because it is the chain the others are joined to. The vector is kept by
    // reference and must outlive this object.
    explicit FreeEnds(const std::vector<Chain>& members) : members_(members)
    {
        for (size_t i = 1; i < members.size(); ++i) {
            const TPointList& v = members[i].vertices;
            if (v.Count() == 0)
                continue;
            Add(v.FirstPoint(), i);
            Add(v.LastPoint(), i);
        }
    }
    // The first member after `after` with an end at F or L.
    std::optional<size_t> FirstAfter(size_t after, const TCadPoint3D& F, const TCadPoint3D& L) const
    {
        std::optional<size_t> best;
        for (const TCadPoint3D& end : {F, L}) {
            const std::optional<Cube> centre = CubeOf(end);
            if (!centre)
                continue;
            for (int64_t dx = -1; dx <= 1; ++dx)
                for (int64_t dy = -1; dy <= 1; ++dy)
                    for (int64_t dz = -1; dz <= 1; ++dz) {
                        const auto it = cubes_.find(Cube{centre->x + dx, centre->y + dy, centre->z + dz});
                        if (it == cubes_.end())
                            continue;
                        // The sets are sorted, so upper_bound skips everything up to `after` and
                        // the first hit in a cube is its lowest. The walk ends at the best index
                        // so far, since a higher one cannot win. Sharing a cube is not enough to
                        // be one point, hence the exact test in Meets.
                        for (auto m = it->second.upper_bound(after); m != it->second.end() && (!best || *m < *best); ++m)
                            if (Meets(members_[*m], F, L)) {
                                best = *m;
                                break;
                            }
                    }
        }
        // A member may have one end in a cube and the other in here, so both stores compete for
        // the lowest index.
        for (size_t i : apart_)
            if (i > after && (!best || i < *best) && Meets(members_[i], F, L))
                best = i;
        return best;
    }
    // Both ends go, or a later pass would join the same member again. The index must be one that
    // FirstAfter returned, since such a member has vertices.
    void Remove(size_t i)
    {
        const TPointList& v = members_[i].vertices;
        for (const TCadPoint3D& end : {v.FirstPoint(), v.LastPoint()}) {
            if (const std::optional<Cube> c = CubeOf(end)) {
                const auto it = cubes_.find(*c);
                if (it != cubes_.end())
                    it->second.erase(i);
            }
        }
        apart_.erase(i);
    }

private:
    struct Cube {
        int64_t x, y, z;
        bool operator==(const Cube&) const = default;
    };
    struct CubeHash {
        size_t operator()(const Cube& c) const
        {
            const std::hash<int64_t> h;
            // Without the multipliers equal coordinates would cancel out: x and y of cube (5, 5,
            // 0) would leave no trace in the hash.
            return h(c.x) ^ (h(c.y) * 0x9E3779B97F4A7C15ull) ^ (h(c.z) * 0xC2B2AE3D27D4EB4Full);
        }
    };
    static std::optional<Cube> CubeOf(const TCadPoint3D& p)
    {
        constexpr double kFar = 1e14; // cube numbers stay exact far below int64's range
        int64_t k[3];
        const double c[3] = {p.X, p.Y, p.Z};
        for (int i = 0; i < 3; ++i) {
            // Rounds down on both sides of zero: 0.00025 falls in cube 2 and -0.00005 in cube -1.
            const double q = std::floor(c[i] / kTolerance);
            // The negated comparison turns away NaN as well. With an edge of 1e-4 the limit lies
            // at coordinates of about 1e10.
            if (!(std::abs(q) < kFar))
                return std::nullopt;
            k[i] = static_cast<int64_t>(q);
        }
        return Cube{k[0], k[1], k[2]};
    }
    static bool Meets(const Chain& m, const TCadPoint3D& F, const TCadPoint3D& L)
    {
        const TCadPoint3D P = m.vertices.FirstPoint(), Q = m.vertices.LastPoint();
        return SamePoint3D(L, P) || SamePoint3D(L, Q) || SamePoint3D(F, P) || SamePoint3D(F, Q);
    }
    void Add(const TCadPoint3D& end, size_t i)
    {
        if (const std::optional<Cube> c = CubeOf(end))
            cubes_[*c].insert(i);
        else
            apart_.insert(i);
    }

    const std::vector<Chain>& members_;
    std::unordered_map<Cube, std::set<size_t>, CubeHash> cubes_;
    std::set<size_t> apart_;
};

// Chains members 1..n-1 onto member 0 where an end of a member meets an end of the chain, in passes
// over the members in order until a pass joins none. The chain's ends are taken afresh after every
// join, so a member meets only an end that exists: three members from one point leave one unjoined.
// False when a member stays unjoined.
bool JoinMembers(Chain& chain, const std::vector<Chain>& members)
{
    // Deques, because members are added at the front as well as at the back.
    std::deque<TCadPoint3D> vertices;
    for (int j = 0; j < chain.vertices.Count(); ++j)
        vertices.push_back(chain.vertices.Get_Item(j));
    std::deque<double> bulges(chain.bulges.begin(), chain.bulges.end());
    FreeEnds ends(members);
    size_t unjoined = members.empty() ? 0 : members.size() - 1;
    size_t at = 0; // the member the pass has come to
    bool passJoined = false;
    while (unjoined > 0 && !vertices.empty()) {
        const TCadPoint3D F = vertices.front();
        const TCadPoint3D L = vertices.back();
        const std::optional<size_t> next = ends.FirstAfter(at, F, L);
        if (!next) {
            if (!passJoined)
                break;
            // Starts another pass, as the last one moved an end that earlier members may now meet.
            // With 0 running from x = 0 to 1, member 1 from 2 to 3 and member 2 from 1 to 2, the
            // first pass joins only 2 and the second joins 1.
            at = 0;
            passJoined = false;
            continue;
        }
        const Chain& m = members[*next];
        const int n = m.vertices.Count();
        const TCadPoint3D P = m.vertices.FirstPoint();
        const TCadPoint3D Q = m.vertices.LastPoint();
        auto b = [&](int j) { return m.bulges[static_cast<size_t>(j)]; };
        // The chain's back is tested before its front, so a member that meets both is appended and
        // the chain then ends on its own first point.
        if (SamePoint3D(L, P)) {
            // The shared point is kept once. The chain's last vertex now begins the member's first
            // segment and takes over its bulge.
            bulges.back() = b(0);
            for (int j = 1; j < n; ++j) {
                vertices.push_back(m.vertices.Get_Item(j));
                bulges.push_back(b(j));
            }
        } else if (SamePoint3D(L, Q)) {
            // The member is walked backwards, which flips the sign of its bulges. For A, B, C with
            // bulges p, q the chain's vertex at C gets -q, B gets -p and A gets 0.
            bulges.back() = n >= 2 ? -b(n - 2) : 0.0;
            for (int j = n - 2; j >= 0; --j) {
                vertices.push_back(m.vertices.Get_Item(j));
                bulges.push_back(j > 0 ? -b(j - 1) : 0.0);
            }
        } else if (SamePoint3D(F, P)) {
            for (int j = 1; j < n; ++j) {
                // Ends up reversed in front of the chain: for A, B, C the front becomes C, B, A,
                // and the segment from B to A takes the negated bulge of A to B.
                vertices.push_front(m.vertices.Get_Item(j));
                bulges.push_front(-b(j - 1));
            }
        } else {
            for (int j = n - 2; j >= 0; --j) {
                // Goes in from the back so that the member keeps its own direction, and its bulges
                // their signs.
                vertices.push_front(m.vertices.Get_Item(j));
                bulges.push_front(b(j));
            }
        }
        ends.Remove(*next);
        --unjoined;
        at = *next;
        passJoined = true;
    }
    // Written back even when members are left over; JoinedChain discards the chain in that case.
    chain.vertices.Clear();
    for (const TCadPoint3D& v : vertices)
        chain.vertices.AddPoint(v);
    chain.bulges.assign(bulges.begin(), bulges.end());
    return unjoined == 0;
}

// An arc becomes two vertices with the bulge tan(sweep / 4): a half turn gives tan(pi / 4) = 1,
// and a negative sweep gives a negative bulge.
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
    // The cast holds for polylines and polyarcs alone; SimplifyGroup checks the kinds before a
    // chain is built.
    const auto& line = static_cast<const CmPolylineEntity&>(member);
    chain.vertices = line.Vertices;
    if (member.Kind() == CmKind::Polyarc)
        chain.bulges = static_cast<const CmPolyarcEntity&>(member).Bulges;
    // Gives each vertex a bulge, which JoinMembers relies on when it indexes them; a plain
    // polyline gets zeros.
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
    // A copy, because FreeEnds goes on reading the members while the chain grows. The group must
    // not be empty.
    Chain chain = members[0];
    if (!JoinMembers(chain, members))
        return std::nullopt;
    return chain;
}

// The bulges can be dropped here, as all members are plain polylines and theirs are zero.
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
    // Arcs turning the same way must follow each other, end to start. Arcs turning opposite ways
    // must share both start and end: sweeps of pi and -pi from one start point make a circle.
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
    // A repeated first point becomes the Closed flag. Two symbols on one spot stay an open
    // polyline of two vertices.
    if (v.Count() > 2 && SamePoint3D(v.FirstPoint(), v.LastPoint())) {
        result->DeleteVertex(v.Count() - 1);
        result->Closed = true;
    }
    return result;
}

// The order of the rules matters: one member is handed over whatever its kind, and two arcs are
// tried as a circle first, because ArcChain would also accept them and give a polyarc.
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
        // The fields are copied one by one since this is a new object; a field added to the model
        // has to be added here too or it is lost.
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
    // The result is not simplified again: straight polyarcs joined into one come back as a
    // polyarc.
    if (entity.Kind() == CmKind::Entities)
        return SimplifyGroup(static_cast<CmEntities&>(entity));
    return nullptr;
}

} // namespace elements
