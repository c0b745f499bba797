// Picking one element of the drawing as an element of the model.
#pragma once

#include "cadexchange/elements/CadModel.h"

#include <memory>

// Lets the user pick one element in the CAD; null when the user cancelled, not exactly one element was
// read, or there is no CAD. The pick point is written only for an element.
elements::CmEntityPtr PickCadEntity(const QString& prompt, double& X, double& Y, QString& handle);
