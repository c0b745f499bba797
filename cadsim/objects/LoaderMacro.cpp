#include "cadsim/objects/Macros.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"

namespace cadsim {

void PlayAddCadApp(SimState& sim, const QString&)
{
    const int32_t type = sim.profile.family == Family::IntelliCad ? 21 : 12;
    const automation::ObjectPtr connector = automation::CreateObject(QStringLiteral("HookplaneSvrConnector.HpConApplication"));
    automation::Call(Variant(connector), QStringLiteral("AddCadApp"),
                     {Variant(sim.application ? sim.application() : nullptr), Variant(0.0), Variant(type)});
    sim.journal.Add(QStringLiteral("macro AddCadApp registered the application as %1").arg(type));
}

} // namespace cadsim
