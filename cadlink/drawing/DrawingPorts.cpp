/*
 * Passes the shared answers for symbology, angle and text parameters on to the free functions of
 * the same names; these must stay qualified with hookplane::, since a bare name would find the
 * method itself and recurse without end.
 */
#include "cadlink/drawing/DrawingPorts.h"

#include "cadlink/drawing/Parameters.h"
#include "cadlink/drawing/Symbology.h"

namespace hookplane {

int FamilyDrawing::SetCadLevel(const QString& name) { return hookplane::SetCadLevel(name); }
int FamilyDrawing::SetCadColor(int32_t color) { return hookplane::SetCadColor(color); }
int FamilyDrawing::SetCadWeight(int32_t weight) { return hookplane::SetCadWeight(weight); }
int FamilyDrawing::SetCadLineStyle(const QString& name) { return hookplane::SetCadLineStyle(name); }
int FamilyDrawing::SetActiveAngle(double angle) { return hookplane::SetActiveAngle(angle); }
int FamilyDrawing::SetTextJustification(int32_t code) { return hookplane::SetTextJustification(code); }
int FamilyDrawing::SetTextSize(double height, double width, double slant) { return hookplane::SetTextSize(height, width, slant); }

} // namespace hookplane
