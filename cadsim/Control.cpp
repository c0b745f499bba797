#include "cadsim/Control.h"

#include <QTimer>

namespace cadsim {

using namespace automation;

ControlObject::ControlObject(Simulator& simulator, std::function<void()> quit)
    : DispatchObject(QString::fromLatin1(kControlProgId))
{
    Simulator* sim = &simulator;
    const Handler script = [sim](Args& a) {
        const QString why = sim->RunScriptLine(a[0].toString());
        if (!why.isEmpty())
            throw Error(E_INVALIDARG, why);
        return Variant();
    };
    Method("Script", 1, script);
    Method("Input", 1, script);
    Method("Fault", 1, script);
    Method("Free", 0, [sim](Args&) {
        sim->faults().Free();
        return Variant();
    });
    Property("Journal", [sim] { return Variant(sim->journal().Text()); });
    Method("TakeInput", 0, [sim](Args&) { return Variant(sim->input().Take().Describe()); });
    Method("Quit", 0, [quit](Args&) {
        QTimer::singleShot(0, quit);
        return Variant();
    });
}

} // namespace cadsim
