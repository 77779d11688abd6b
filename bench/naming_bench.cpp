// Naming the outputs of songs that all render to one name: each needs the
// next free " (N)", which must not cost a look at every name given before.
#include <benchmark/benchmark.h>

#include <string>

#include "batch/output_namer.h"

namespace tonecast {

namespace {

void BM_OutputNamerOneName(benchmark::State& state)
{
    const int songs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        OutputNamer namer(1);
        std::size_t total = 0;
        for (int i = 0; i < songs; ++i)
            total += namer.assign("bench-out/folder", "Same Title").front().size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * songs);
}
BENCHMARK(BM_OutputNamerOneName)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace tonecast
