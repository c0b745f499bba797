// Replacing an entity by a simpler one: a group of one member by that member, chained lines by one
// polyline, a chain of lines and arcs by one polyarc, symbols by the polyline through them, and a
// polyarc without arc segments by a polyline.
#pragma once

#include "cadexchange/elements/CadModel.h"

namespace elements {

// A polyline, or a polyarc whose bulges are all exactly 0 (a bulge that is no number is not).
bool IsStraightPolyline(const CmEntity* entity);

// The new entity, or null when the entity stays as it is. The entity is left unchanged, except that a
// group of one member hands that member over.
CmEntityPtr SimplifyEntity(CmEntity& entity);

} // namespace elements
