// The points file export of TurboCAD, DesignCAD and CorelDRAW over their object models. Kind 6 comes
// here as kind 4. Each opens the link for its call; an error the CAD raises beyond the ones absorbed
// ends the call (the caller guards it).
#pragma once

#include <QString>

namespace elements::routes {

int TurboPoints(QString& path, int kind, int scope);
int DesignPoints(QString& path, int kind, int scope);
int CorelPoints(QString& path, int kind, int scope);

} // namespace elements::routes
