// Level, colour, weight and line style made current in the CAD (each family's in its drawing port,
// Symbology.cpp), and the IntelliCAD safeguard that copies the current properties onto new entities.
// The drawing-mode cache is the service's (CadLink): it has stored the value before the port runs; a
// value that reached no CAD is set back to "not set", so that it is sent again.
#pragma once

#include "cadlink/CadLinkState.h"

namespace hookplane {

// The texts; a name the rules of cadlink/texts refuse throws TextRefused (and the cached value is
// forgotten, so that it is sent again).
QString UstnLevelKeyin(const QString& level); // the name after cadtext::UstnLevelName
QString AcadLayerCommand(const QString& prefix, int32_t cadType, const QString& layer);
QString AcadColorCommand(const QString& prefix, int32_t cadType, int32_t cadVersion, int32_t color);

// IntelliCAD's new entities may miss the current layer, line type, weight, colour and text style: the
// first new entity tests it, later ones get them copied when it found so. Whether a new entity is
// touched at all (tested or copied).
bool NewEntityPropsFixed();
void FixNewEntityProps(const CadObject& entity);
void ApplyCurrentProps(const CadObject& entity);

} // namespace hookplane
