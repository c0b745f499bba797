#include "cadlink/drawing/DrawingPorts.h"

#include "cadlink/drawing/Blocks.h"
#include "cadlink/drawing/Lines.h"
#include "cadlink/drawing/Parameters.h"
#include "cadlink/drawing/Symbology.h"
#include "cadlink/drawing/Texts.h"

namespace hookplane {

int FamilyDrawing::CadUndoMark() { return hookplane::CadUndoMark(); }
int FamilyDrawing::CadUndoEnd() { return hookplane::CadUndoEnd(); }
int FamilyDrawing::SetCadLevel(const QString& name) { return hookplane::SetCadLevel(name); }
int FamilyDrawing::SetCadColor(int32_t color) { return hookplane::SetCadColor(color); }
int FamilyDrawing::SetCadWeight(int32_t weight) { return hookplane::SetCadWeight(weight); }
int FamilyDrawing::SetCadLineStyle(const QString& name) { return hookplane::SetCadLineStyle(name); }
int FamilyDrawing::SetActiveAngle(double angle) { return hookplane::SetActiveAngle(angle); }
int FamilyDrawing::SetTextJustification(int32_t code) { return hookplane::SetTextJustification(code); }
int FamilyDrawing::SetTextSize(double height, double width, double slant) { return hookplane::SetTextSize(height, width, slant); }
int FamilyDrawing::DrawCadText(double X, double Y, double Z, const QString& text) { return hookplane::DrawCadText(X, Y, Z, text); }
int FamilyDrawing::DrawCadLine(double X1, double Y1, double Z1, double X2, double Y2, double Z2)
{
    return hookplane::DrawCadLine(X1, Y1, Z1, X2, Y2, Z2);
}
int FamilyDrawing::DrawCadRect(double X1, double Y1, double X2, double Y2) { return hookplane::DrawCadRect(X1, Y1, X2, Y2); }
int FamilyDrawing::InsertCadBlock(double X, double Y, double Z, double scale, const QString& name)
{
    return hookplane::InsertCadBlock(X, Y, Z, scale, name);
}
QString FamilyDrawing::GetCadBlockNames() { return hookplane::GetCadBlockNames(); }

} // namespace hookplane
