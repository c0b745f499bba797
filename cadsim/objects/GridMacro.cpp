#include "cadsim/objects/GridMacro.h"

#include "cadsim/objects/AcadDrawing.h"
#include "cadsim/objects/Common.h"
#include "platform/os/FileNumbers.h"
#include "platform/os/TempFolder.h"
#include "platform/os/TextCodec.h"

#include <QFileInfo>
#include <cmath>

namespace cadsim {

namespace {

struct GridRequest {
    int64_t kind = 0;
    double step = 0, xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    QString block, prefix, breakFile;
};

std::optional<GridRequest> ReadRequest()
{
    QString text;
    if (!os::ReadTextFile(os::PrivateTempDir() + QStringLiteral("Hookplane_in.tmp"), text))
        return std::nullopt;
    const QStringList lines = os::SplitLines(text);
    if (lines.size() < 9 || lines[0] != QLatin1String("DrawGrid"))
        return std::nullopt;
    GridRequest r;
    const std::optional<int64_t> kind = os::ParseFileInt(lines[1]);
    double* numbers[] = {&r.step, &r.xmin, &r.ymin, &r.xmax, &r.ymax};
    for (int i = 0; i < 5; ++i) {
        const std::optional<double> v = os::ParseFileDouble(lines[2 + i]);
        if (!v || !std::isfinite(*v))
            return std::nullopt;
        *numbers[i] = *v;
    }
    if (!kind || r.step <= 0)
        return std::nullopt;
    r.kind = *kind;
    r.block = lines[7], r.prefix = lines[8], r.breakFile = lines.value(9);
    return r;
}

// Nodes from lo to hi at the step, a millionth of a step short counting as reached.
int64_t NodesAlong(double lo, double hi, double step)
{
    return hi < lo ? 0 : int64_t(std::floor((hi - lo) / step + 1e-6)) + 1;
}

} // namespace

void PlayDrawGrid(SimState& sim, const QString&)
{
    const std::optional<GridRequest> r = ReadRequest();
    Document* d = sim.drawing.Active();
    if (!r || !d) {
        sim.journal.Add(QStringLiteral("grid request not read"));
        return;
    }
    QString block;
    if (r->kind == 0 && (block = DefineBlock(sim, *d, r->block)).isEmpty()) {
        sim.journal.Add(QStringLiteral("grid block %1 not found").arg(QuoteText(r->block)));
        return;
    }
    const int64_t rows = NodesAlong(r->xmin, r->xmax, r->step), cols = NodesAlong(r->ymin, r->ymax, r->step);
    sim.journal.Add(QStringLiteral("grid kind %1 %2 x %3").arg(r->kind).arg(rows).arg(cols));
    const double arm = r->step / 20;
    const auto line = [&](double x1, double y1, double x2, double y2) {
        Element e = NewAcadEntity(*d, QStringLiteral("LINE"));
        e.points = {{x1, y1, 0}, {x2, y2, 0}};
        AddAcadEntity(sim, std::move(e));
    };
    int64_t number = 1;
    for (int64_t row = 0; row < rows; ++row) {
        const double y = r->xmin + double(row) * r->step;
        for (int64_t col = 0; col < cols; ++col, ++number) {
            const double x = r->ymin + double(col) * r->step;
            if (r->kind == 0) {
                Element e = NewAcadEntity(*d, QStringLiteral("INSERT"));
                e.block = block;
                e.points = {{x, y, 0}};
                AddAcadEntity(sim, std::move(e));
            } else if (r->kind == 1) {
                line(x, y, x, y - arm);
                line(x, y, x, y + arm);
                line(x, y, x - arm, y);
                line(x, y, x + arm, y);
            } else if (r->kind == 2) {
                Element e = NewAcadEntity(*d, QStringLiteral("TEXT"));
                e.text = r->prefix + QString::number(number);
                e.points = {{x, y, 0}};
                e.placement.height = d->variables.value(QStringLiteral("TEXTSIZE"), Variant(2.5)).toDouble();
                AddAcadEntity(sim, std::move(e));
            }
            if ((number + 1) % 5 == 0 && QFileInfo::exists(r->breakFile)) {
                sim.journal.Add(QStringLiteral("grid broken after %1").arg(number));
                return;
            }
        }
    }
}

} // namespace cadsim
