// The element the user picks, as the fetch of the drawing's elements reads it.
#pragma once

#include "cadexchange/elements/CadModel.h"

#include <QString>

namespace elements::routes {

// FetchCadEntities in mode 3 (the element the user points at, prompt P): its one entity, with the
// picked point in X (northing), Y (easting) and Z; null, the point as the fetch left it, when the user
// cancelled or not exactly one entity was read. A reading error reaches the caller.
CmEntityPtr PickCadEntity(const QString& P, double& X, double& Y, double& Z);

} // namespace elements::routes
