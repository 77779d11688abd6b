#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/parameters.h"

namespace tonecast {

namespace {

// A command line of n arguments (pairs of "-s 1" before the file name): the
// parse must stay linear in n, so the time per argument must not grow with it.
void BM_ParseLongCommandLine(benchmark::State& state)
{
    std::vector<std::string> args = {"tonecast"};
    while (static_cast<int64_t>(args.size()) + 2 < state.range(0)) {
        args.push_back("-s");
        args.push_back("1");
    }
    args.push_back("song.ay");
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    Parameters parameters;
    for (auto _ : state)
        benchmark::DoNotOptimize(parameters.parse(static_cast<int>(argv.size()), argv.data()));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(argv.size()));
}
BENCHMARK(BM_ParseLongCommandLine)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace tonecast
