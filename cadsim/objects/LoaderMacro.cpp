#include "cadsim/objects/Macros.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"

namespace cadsim {

namespace {

void Register(SimState& sim)
{
    const int32_t type = sim.profile.family == Family::IntelliCad ? 21 : 12;
    const automation::ObjectPtr connector = automation::CreateObject(QStringLiteral("HookplaneSvrConnector.HpConApplication"));
    automation::Call(Variant(connector), QStringLiteral("AddCadApp"),
                     {Variant(sim.application ? sim.application() : nullptr), Variant(0.0), Variant(type)});
    sim.journal.Add(QStringLiteral("macro AddCadApp registered the application as %1").arg(type));
}

} // namespace

void PlayAddCadApp(SimState& sim, const QString&)
{
    const std::optional<int64_t> delay = sim.faults.MacroDelay(QStringLiteral("AddCadApp"));
    if (!delay) {
        Register(sim);
        return;
    }
    sim.journal.Add(QStringLiteral("macro AddCadApp registers in %1 ms").arg(*delay));
    sim.Later(*delay, [&sim] {
        try {
            Register(sim);
        } catch (const std::exception& e) {
            sim.journal.Add(QStringLiteral("macro AddCadApp failed: %1").arg(QString::fromLocal8Bit(e.what())));
        }
    });
}

} // namespace cadsim
