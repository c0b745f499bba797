// One element pointed at in the drawing, per CAD family: its identity text, with the clicked point in
// X (northing) and Y (easting) and in the pick state with its model and id. The last pick's model and id
// are forgotten first and the link is opened; empty when the CAD was not reached or nothing was picked.
#pragma once

#include <QString>

namespace family {

namespace ustn {
QString PickCadElement(const QString& prompt, double& X, double& Y);
} // namespace ustn

namespace acad {
// AutoCAD and IntelliCAD; AutoCAD R14 picks nothing.
QString PickCadElement(const QString& prompt, double& X, double& Y);
} // namespace acad

namespace other {
// The other families pick nothing.
QString PickCadElement(const QString& prompt, double& X, double& Y);
} // namespace other

} // namespace family
