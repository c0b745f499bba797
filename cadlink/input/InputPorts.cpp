#include "cadlink/input/InputPorts.h"

#include "cadlink/CadCommands.h"
#include "cadlink/drawing/Lines.h"

namespace family {

int FamilyInput::ShowCadPrompt(const QString& title, const QString& prompt) { return hookplane::ShowCadPrompt(title, prompt); }
int FamilyInput::StartDefaultCommand(bool cancel) { return hookplane::StartDefaultCommand(cancel); }
bool FamilyInput::GetSelectionExtent(double&, double&, double&, double&) { return false; }
int FamilyInput::ZoomCadWindow(double, double, double, double) { return crNoOperation; }

} // namespace family
