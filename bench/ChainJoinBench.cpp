// Joining a group's members into one chain: 5 000 and 40 000 lines of two vertices each, listed far end
// first (every pass over the members joins one), and the same lines in chain order.
#include "cadexchange/elements/Simplify.h"

#include <benchmark/benchmark.h>

namespace {

using namespace elements;

void FillChain(CmEntities& group, int members, bool farEndFirst)
{
    for (int i = 0; i < members; ++i) {
        const int k = (farEndFirst && i > 0) ? members - i : i;
        auto line = std::make_unique<CmPolylineEntity>();
        line->AddVertex(1000.0 + k, 5000.0 + 0.5 * k, 0);
        line->AddVertex(1001.0 + k, 5000.0 + 0.5 * (k + 1), 0);
        group.AddEntity(std::move(line));
    }
}

void BM_JoinMembers(benchmark::State& state)
{
    const int members = static_cast<int>(state.range(0));
    const bool farEndFirst = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        CmEntities group;
        FillChain(group, members, farEndFirst);
        state.ResumeTiming();
        const CmEntityPtr joined = SimplifyEntity(group);
        if (!joined || static_cast<const CmPolylineEntity&>(*joined).Vertices.Count() != members + 1)
            state.SkipWithError("not one chain");
    }
    state.SetComplexityN(members);
}
BENCHMARK(BM_JoinMembers)->ArgsProduct({{5000, 40000}, {1, 0}})->Unit(benchmark::kMillisecond);

} // namespace
