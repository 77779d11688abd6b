#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../tests/machine/asm/test_players.h"
#include "machine/emulator.h"

namespace tonecast {

namespace {

namespace tp = test_players;

// The emulated machine alone (Z80, lazy chip rendering, mixing and
// resampling) playing the tests' moving tune. One iteration renders one
// second of output; the realtime counter is song seconds per wall second.
void BM_EmulatorRender(benchmark::State& state)
{
    const auto mix = static_cast<MixMode>(state.range(0));
    auto emu = std::make_unique<Emulator>();
    emu->load_block(tp::song::image, tp::song::origin, static_cast<int>(sizeof(tp::song::image)));
    emu->start(44100.0, mix, tp::song::song_init, tp::song::song_play, 0xF000, 0, MachineType::Zx);
    const int channels = Emulator::get_channel_count(mix);
    std::vector<std::vector<float>> buffers(channels, std::vector<float>(16384));
    std::vector<float*> outputs;
    for (auto& buffer : buffers)
        outputs.push_back(buffer.data());
    for (auto _ : state) {
        for (int done = 0; done < 44100; done += 11025)
            emu->render(outputs.data(), 11025);
        benchmark::DoNotOptimize(outputs[0][0]);
    }
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmulatorRender)->Arg(static_cast<int>(MixMode::Mono))->Arg(static_cast<int>(MixMode::Stereo))
    ->Arg(static_cast<int>(MixMode::Separated));

} // namespace

}  // namespace tonecast
