// MicroStation V8's object model for user input: the input queue's waits and sends, the command state,
// the message fields, the active model's selection and range, the fence, points and the expression
// setter. Data points and resets go to the keyin stream as "xy=" and "reset" keyins.
#pragma once

#include "cadsim/objects/Common.h"

namespace cadsim {

// GetInput, SendDataPoint, SendReset and SendLastInput of CadInputQueue.
Variant UstnGetInput(const std::shared_ptr<SimState>& state, automation::Args& a);
void UstnSendDataPoint(SimState& sim, automation::Args& a);
void UstnSendReset(SimState& sim);
void UstnSendLastInput(SimState& sim);

automation::ObjectPtr MakeUstnCommandState(const std::shared_ptr<SimState>& state);
automation::ObjectPtr MakeUstnModelReference(const std::shared_ptr<SimState>& state);
automation::ObjectPtr MakeUstnFence(const std::shared_ptr<SimState>& state);
// An ElementEnumerator over the objects: MoveNext, Current.
automation::ObjectPtr MakeUstnElementEnumerator(const std::shared_ptr<SimState>& state, std::vector<automation::ObjectPtr> items);
Variant UstnPoint3d(const std::shared_ptr<SimState>& state, double x, double y, double z);
void UstnSetExpression(SimState& sim, const QString& name, const Variant& value);

} // namespace cadsim
