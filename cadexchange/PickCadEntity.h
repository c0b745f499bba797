// Picking one element of the drawing as an element of the model.
#pragma once

#include "cadexchange/elements/CadModel.h"

#include <memory>

// Lets the user pick one element in the CAD: the element as the fetch of the drawing's elements reads
// it (in the CAD's axes), the picked point in X (northing), Y (easting) and Z. Null when the user
// cancelled, not exactly one element was read, or there is no CAD; the point is written only for an
// element.
elements::CmEntityPtr PickCadEntity(const QString& prompt, double& X, double& Y, double& Z);
