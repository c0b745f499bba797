#include "cadsim/objects/UserInput.h"

namespace cadsim {

namespace {

const Element* ElementNamed(SimState& sim, const QString& name)
{
    const Document* d = sim.drawing.Active();
    if (!d)
        return nullptr;
    for (const Element& e : d->elements)
        if (e.handle.compare(name, Qt::CaseInsensitive) == 0 || QString::number(e.id) == name)
            return &e;
    return nullptr;
}

InputEvent Next(SimState& sim, const char* member)
{
    for (;;) {
        InputEvent e = sim.input.Take();
        if (e.kind == InputEvent::Kind::Motion)
            continue;
        sim.journal.Add(QStringLiteral("input %1 %2").arg(QLatin1String(member), e.Describe()));
        return e;
    }
}

// The pick of an element, or with `rasters` of a raster too (clicked at its corner unless a point is given).
std::optional<PickedElement> TakePick(SimState& sim, const char* member, bool rasters)
{
    const InputEvent e = Next(sim, member);
    if (e.kind != InputEvent::Kind::Pick)
        return std::nullopt;
    if (const Element* el = ElementNamed(sim, e.text)) {
        PickedElement picked{el, nullptr, e.point};
        if (e.point == Point3{} && !el->points.empty())
            picked.point = el->points.front();
        return picked;
    }
    const Document* d = sim.drawing.Active();
    if (!rasters || !d)
        return std::nullopt;
    for (const Raster& r : d->rasters)
        if (!r.handle.isEmpty() && r.handle.compare(e.text, Qt::CaseInsensitive) == 0)
            return PickedElement{nullptr, &r, e.point == Point3{} ? Point3{r.x, r.y, 0} : e.point};
    return std::nullopt;
}

} // namespace

std::optional<Point3> TakeClick(SimState& sim, const char* member)
{
    const InputEvent e = Next(sim, member);
    switch (e.kind) {
    case InputEvent::Kind::Point:
    case InputEvent::Kind::Corner: return e.point;
    case InputEvent::Kind::Pick: {
        if (e.point != Point3{})
            return e.point;
        const Element* el = ElementNamed(sim, e.text);
        return el && !el->points.empty() ? el->points.front() : Point3{};
    }
    case InputEvent::Kind::Miss: return Point3{};
    default: return std::nullopt;
    }
}

std::optional<PickedElement> TakeElementPick(SimState& sim, const char* member)
{
    return TakePick(sim, member, false);
}

std::optional<PickedElement> TakeEntityPick(SimState& sim, const char* member)
{
    return TakePick(sim, member, true);
}

} // namespace cadsim
