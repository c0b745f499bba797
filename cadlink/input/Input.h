// User input in the CAD's drawing and the CAD's view: the backend's members, one function per
// operation, each dispatching to one small function per route (CAD family and transport). Called
// through the CAD services (CadLink.h), which run EnsureCadInit and catch what the CAD raises.
// Coordinates are the system's: X the northing (the CAD's y), Y the easting (the CAD's x).
#pragma once

#include "cadlink/CadBackend.h"

#include <QString>
#include <vector>

namespace hookplane::input {

int GetCadPoint(const QString& prompt, double& X, double& Y, double& Z);
int GetCadRect(const QString& prompt, double& X1, double& Y1, double& X2, double& Y2);
// The vertices as the CAD gave them (the caller keeps those that fit its arrays).
int GetCadShape(const QString& prompt, std::vector<CadShapePoint>& points);
QString PickCadElement(const QString& prompt, double& X, double& Y);

int ZoomCadCenter(double X, double Y, double Z, const QString& prompt);
int ZoomCadWindow(double X1, double Y1, double X2, double Y2);
bool GetSelectionExtent(double& minX, double& minY, double& maxX, double& maxY);
int GetDrawingExtents(double& minX, double& minY, double& maxX, double& maxY);

} // namespace hookplane::input
