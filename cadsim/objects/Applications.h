// The application object of the simulated CAD, by the profile's family.
#pragma once

#include "cadsim/objects/SimState.h"
#include "platform/automation/Object.h"

#include <memory>

namespace cadsim {

automation::ObjectPtr MakeApplication(const std::shared_ptr<SimState>& state);

// The families' own makers.
automation::ObjectPtr MakeMicroStationApplication(const std::shared_ptr<SimState>& state);
automation::ObjectPtr MakeAcadApplication(const std::shared_ptr<SimState>& state);
automation::ObjectPtr MakeTurboCadApplication(const std::shared_ptr<SimState>& state);
automation::ObjectPtr MakeDesignCadApplication(const std::shared_ptr<SimState>& state);
automation::ObjectPtr MakeCorelApplication(const std::shared_ptr<SimState>& state);

} // namespace cadsim
