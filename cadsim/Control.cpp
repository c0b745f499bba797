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
        auto number = [](double v) { return QString::number(v, 'g', 17); };
        if (const Document* d = sim->drawing().Active())
            for (const Raster& r : d->rasters)
                text += QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10\n")
                            .arg(r.handle, r.path, number(r.x), number(r.y), number(r.width), number(r.height), number(r.rotation))
                            .arg(r.look.color)
                            .arg(int(r.look.visible))
                            .arg(int(r.look.transparent));
        return Variant(text);
    });
    Method("TakeInput", 0, [sim](Args&) { return Variant(sim->input().Take().Describe()); });
    Method("Quit", 0, [quit](Args&) {
        QTimer::singleShot(0, quit);
        return Variant();
    });
}

} // namespace cadsim
