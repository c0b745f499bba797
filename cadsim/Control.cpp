#include "cadsim/Control.h"

#include <QTimer>

namespace cadsim {

using namespace automation;

namespace {

QString number(double v) { return QString::number(v, 'g', 17); }

} // namespace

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
        if (const Document* d = sim->drawing().Active())
            for (const Raster& r : d->rasters)
                text += QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10\n")
                            .arg(r.handle, r.path, number(r.x), number(r.y), number(r.width), number(r.height), number(r.rotation))
                            .arg(r.look.color)
                            .arg(int(r.look.visible))
                            .arg(int(r.look.transparent));
        return Variant(text);
    });
    // The active drawing's elements, one a line: type, points ("x,y,z" each) and text (line feeds as "\n").
    Property("Elements", [sim] {
        QString text;
        if (const Document* d = sim->drawing().Active())
            for (const Element& e : d->elements) {
                QStringList points;
                for (const Point3& p : e.points)
                    points << number(p.x) + u',' + number(p.y) + u',' + number(p.z);
                text += e.type + u'|' + points.join(u' ') + u'|' + QString(e.text).replace(u'\n', QStringLiteral("\\n")) + u'\n';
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
