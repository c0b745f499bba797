/*
 * Passes the prompt and the default command to the link's routines and holds the fallback answers
 * for families without the two optional operations.
 */
#include "cadlink/input/InputPorts.h"

#include "cadlink/CadCommands.h"
#include "cadlink/drawing/Lines.h"

namespace family {

CadAnswer FamilyInput::ShowCadPrompt(const QString& title, const QString& prompt) { return AnswerOf(hookplane::ShowCadPrompt(title, prompt)); }
CadAnswer FamilyInput::StartDefaultCommand(bool cancel) { return AnswerOf(hookplane::StartDefaultCommand(cancel)); }
// The four references stay as the caller set them.
CadAnswer FamilyInput::GetSelectionExtent(double&, double&, double&, double&) { return CadAnswer::NotDone; }
CadAnswer FamilyInput::ZoomCadWindow(double, double, double, double) { return CadAnswer::NoOperation; }

} // namespace family
