// The points file export of TurboCAD, DesignCAD and CorelDRAW over their object models. Kind 6 comes
// here as kind 4. Each opens the link for its call; an error the CAD raises beyond the ones absorbed
// ends the call (the caller guards it).
#pragma once

#include "cadlink/CadBackend.h"

#include <QString>

namespace elements::routes {

CadAnswer TurboPoints(QString& path, int kind, int scope);
CadAnswer DesignPoints(QString& path, int kind, int scope);
CadAnswer CorelPoints(QString& path, int kind, int scope);

} // namespace elements::routes
