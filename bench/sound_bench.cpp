#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sound/ay38910.h"

namespace {

void write(Ay38910& chip, int reg, int value)
{
    chip.select_register(reg);
    chip.write_register(value);
}

// A state as a player leaves it mid-song: tones on A and B, B on a
// repeating envelope, noise (a drum or hi-hat) on C.
void player_like_state(Ay38910& chip, int noise_period)
{
    write(chip, 0, 0xFC); // A: about 440 Hz at 1773400 Hz
    write(chip, 1, 0x00);
    write(chip, 2, 0x7E); // B: an octave up
    write(chip, 3, 0x00);
    write(chip, 6, noise_period);
    write(chip, 7, 0x1C); // tones A and B, noise C
    write(chip, 8, 13);
    write(chip, 9, 0x10);
    write(chip, 10, 11);
    write(chip, 11, 0x40);
    write(chip, 12, 0x00);
    write(chip, 13, 0x0E);
}

void BM_ChipRender(benchmark::State& state)
{
    Ay38910 chip;
    player_like_state(chip, static_cast<int>(state.range(0)));
    const int block = 4096;
    std::vector<int16_t> a(block), b(block), c(block);
    int16_t* outs[3] = {a.data(), b.data(), c.data()};
    for (auto _ : state) {
        chip.render(outs, block);
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    // Chip samples, each one sample of all three channels.
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(BM_ChipRender)->Arg(8)->Arg(3)->Arg(1);

} // namespace
