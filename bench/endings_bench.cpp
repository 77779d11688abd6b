#include <benchmark/benchmark.h>

#include <cstdint>

#include "endings/loop_finder.h"

namespace tonecast {

namespace {

// A song that never repeats, the worst case: every frame compares with every
// period, up to the limit. Arguments: frames (the limit) and the interrupt
// rate, whose second of frames is the shortest period; 180 s at 50 Hz and at
// 300 Hz. Items are frames.
void BM_LoopFinderNoLoop(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    const int min_period = static_cast<int>(state.range(1));
    for (auto _ : state) {
        tonecast::LoopFinder finder(min_period, frames);
        for (int i = 0; i < frames; ++i)
            finder.feed(static_cast<uint64_t>(i) * 0x9e3779b97f4a7c15ull);
        benchmark::DoNotOptimize(finder.loop());
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_LoopFinderNoLoop)->Args({9000, 50})->Args({54000, 300})->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace tonecast
