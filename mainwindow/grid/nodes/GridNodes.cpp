#include "mainwindow/grid/nodes/GridNodes.h"

#include <algorithm>
#include <cmath>

namespace {

// Quotients this close to a whole number count as that number: a range snapped to whole steps
// divides back to whole steps even where the step is no binary fraction. A span between two corners
// carries the rounding of both (relative 1e-9 of the span); a single corner only the rounding of one
// division, so its slack stays far below a millimetre also at coordinates of millions of metres.
constexpr double kSpanSlack = 1e-9, kCornerSlack = 1e-12;

double Slack(double q, double relative)
{
    return relative * std::max(1.0, std::fabs(q));
}

double FloorSteps(double v, double step, double relative = kCornerSlack)
{
    const double q = v / step;
    return std::floor(q + Slack(q, relative));
}

double CeilSteps(double v, double step)
{
    const double q = v / step;
    return std::ceil(q - Slack(q, kCornerSlack));
}

} // namespace

int64_t GridNodeCount(double lo, double hi, double step)
{
    if (hi < lo)
        return 0;
    const double n = FloorSteps(hi - lo, step, kSpanSlack) + 1;
    return n >= 4e18 ? int64_t(4e18) : int64_t(n);
}

TGridPlan PlanGrid(const TGridRequest& r)
{
    TGridPlan plan;
    if (!std::isfinite(r.step) || r.step <= 0) {
        plan.refusal = TGridRefusal::Step;
        return plan;
    }
    if (!std::isfinite(r.xmin) || !std::isfinite(r.ymin) || !std::isfinite(r.xmax) || !std::isfinite(r.ymax)) {
        plan.refusal = TGridRefusal::Range;
        return plan;
    }
    TGridNodes& g = plan.nodes;
    g.step = r.step;
    g.xmin = r.xmin, g.ymin = r.ymin, g.xmax = r.xmax, g.ymax = r.ymax;
    if (r.round) {
        // Whole steps: the counts come from the step indices of the snapped corners.
        const double x0 = FloorSteps(r.xmin, r.step), x1 = CeilSteps(r.xmax, r.step);
        const double y0 = FloorSteps(r.ymin, r.step), y1 = CeilSteps(r.ymax, r.step);
        g.xmin = x0 * r.step, g.xmax = x1 * r.step, g.ymin = y0 * r.step, g.ymax = y1 * r.step;
        if (!std::isfinite(g.xmin) || !std::isfinite(g.ymin) || !std::isfinite(g.xmax) || !std::isfinite(g.ymax)) {
            plan.refusal = TGridRefusal::Range;
            return plan;
        }
        const auto span = [](double lo, double hi) {
            return hi < lo ? 0 : hi - lo >= 4e18 ? int64_t(4e18) : int64_t(hi - lo) + 1;
        };
        g.rows = span(x0, x1);
        g.cols = span(y0, y1);
    } else {
        g.rows = GridNodeCount(g.xmin, g.xmax, r.step);
        g.cols = GridNodeCount(g.ymin, g.ymax, r.step);
    }
    const long double count = (long double)g.rows * (long double)g.cols;
    plan.count = count >= 9e18L ? INT64_MAX : int64_t(count);
    if (plan.count > kGridNodeLimit) {
        plan.refusal = TGridRefusal::TooMany;
        g.rows = g.cols = 0;
    }
    return plan;
}
