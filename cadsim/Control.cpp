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
    Property("Rasters", [sim] {
        QString text;
        if (const Document* d = sim->state().drawing.Active())
            for (const Raster& r : d->rasters) {
                text += r.path;
                for (const double v : {r.x, r.y, r.width, r.height, r.rotation})
                    text += QLatin1Char('\t') + QString::number(v, 'g', 17);
                text += QLatin1Char('\n');
            }
        return Variant(text);
    });
    Method("TakeInput", 0, [sim](Args&) { return Variant(sim->input().Take().Describe()); });
    Method("Quit", 0, [quit](Args&) {
        QTimer::singleShot(0, quit);
        return Variant();
    });
}

} // namespace cadsim
