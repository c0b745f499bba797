// The grid generator's text export: 1 000 000 numbered nodes (1000 x 1000 at 1:1000 in zone 6 of the
// 2000 system) written through a temporary file, flushed and renamed over the target.
#include "mainwindow/grid/nodes/GridNodes.h"
#include "mainwindow/grid/nodes/GridPrograms.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// range(0) 0: the temporary folder (the file is flushed to its disk); 1: /dev/shm, where the flush costs
// nothing, so that the figure shows the export's own work.
void BM_ExportMillionNodes(benchmark::State& state)
{
    QTemporaryDir dir(state.range(0) == 1 && QDir(QStringLiteral("/dev/shm")).exists()
                          ? QStringLiteral("/dev/shm/grid-export-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/grid-export-XXXXXX"));
    const QString target = dir.filePath(QStringLiteral("siatka.txt"));
    const TGridPlan plan = PlanGrid({5600000, 6500000, 5699900, 6599900, 100, true});
    if (plan.nodes.Count() != 1000000) {
        state.SkipWithError("the grid does not have 1 000 000 nodes");
        return;
    }
    for (auto _ : state) {
        QString error;
        if (!WriteGridExport(target, plan.nodes, QStringLiteral("P"), &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
    state.counters["bytes"] = double(QFile(target).size());
    state.SetItemsProcessed(state.iterations() * plan.nodes.Count());
}
BENCHMARK(BM_ExportMillionNodes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly();

} // namespace
