#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sound/ay38910.h"
#include "sound/resampler_sqr.h"
#include "sound/saa1099.h"
#include "sound/sound_path.h"

namespace tonecast {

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

// Argument: the noise period; a second argument of 1 puts channel A's tone
// at period 1, where it flips after every sample (a buzz).
void BM_ChipRender(benchmark::State& state)
{
    Ay38910 chip;
    player_like_state(chip, static_cast<int>(state.range(0)));
    if (state.range(1))
        write(chip, 0, 0x01);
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
BENCHMARK(BM_ChipRender)->Args({8, 0})->Args({3, 0})->Args({1, 0})->Args({8, 1});

// Push and pull at the default rates (221675 Hz chip, 44100 Hz output), in
// blocks as the emulator offers them, of a square wave changing level every
// 50 input samples (argument 0), or of levels held for runs of 1 to 8
// samples, as the fastest noise gives (argument 1): the cost of a change
// and of finding it where runs are too short for any branch to guess.
void BM_ResamplerPushPull(benchmark::State& state)
{
    const int block = 1024;
    const int pattern = 100 * block; // whole periods, so blocks repeat seamlessly
    std::vector<int16_t> input(static_cast<size_t>(pattern));
    uint32_t seed = 12345;
    int16_t level = 1200;
    int left = 0;
    for (int i = 0; i < pattern; ++i) {
        if (state.range(0) == 0) {
            level = static_cast<int16_t>((i / 50) % 2 ? 1200 : 9000);
        } else if (left-- == 0) {
            seed = seed * 1664525u + 1013904223u;
            left = static_cast<int>(seed >> 29);
            level = static_cast<int16_t>(level == 1200 ? 9000 : 1200);
        }
        input[static_cast<size_t>(i)] = level;
    }
    ResamplerSqr resampler;
    resampler.set_buffer_size(2102);
    resampler.set_ratio(44100.0 / 221675.0);
    std::vector<float> output(2102);
    int pos = 0;
    int64_t consumed = 0;
    for (auto _ : state) {
        int offset = 0;
        while (offset < block) {
            offset += resampler.push(input.data() + pos + offset, block - offset);
            const int n = resampler.get_available();
            resampler.pull(output.data(), n);
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
        consumed += block;
        pos = (pos + block) % pattern;
    }
    state.SetItemsProcessed(consumed);
}
BENCHMARK(BM_ResamplerPushPull)->Arg(0)->Arg(1);

// The sound path without the Z80, at the Spectrum's rates: output in blocks
// of 1024, the chip rendering straight into the FIFO whenever it is below
// half full, as the emulator does. Argument: the mix mode. Items are
// output samples per channel.
void BM_SoundPath(benchmark::State& state)
{
    const auto mix = static_cast<MixMode>(state.range(0));
    Ay38910 chip;
    player_like_state(chip, 8);
    SoundPath path;
    path.set_rates(1773400.0 / 8.0, 44100.0);
    path.set_mix_mode(mix);
    const int block = 1024;
    std::vector<float> buffers[3] = {std::vector<float>(block), std::vector<float>(block), std::vector<float>(block)};
    float* outputs[3] = {buffers[0].data(), buffers[1].data(), buffers[2].data()};
    for (auto _ : state) {
        int done = 0;
        while (done < block) {
            done += path.mix_and_resample(outputs, done, block - done);
            while (path.is_below_half()) {
                int16_t* spans[SoundPath::max_planes];
                const int n = std::min(path.get_write_spans(spans), block);
                chip.render(spans, n);
                path.commit_write(n);
            }
        }
        benchmark::DoNotOptimize(outputs[0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(BM_SoundPath)->Arg(static_cast<int>(MixMode::Mono))->Arg(static_cast<int>(MixMode::Stereo))
    ->Arg(static_cast<int>(MixMode::Separated));

void write(tonecast::Saa1099& chip, int reg, int value)
{
    chip.select_register(reg);
    chip.write_register(value);
}

// One second of the SAA1099 with all six channels busy: tones on every
// channel, noise mixed into two of them at the fixed rate given as the
// argument (0 is the fastest, a step every 256 clocks), and both envelopes
// repeating, clocked by their tones.
void BM_SaaRender(benchmark::State& state)
{
    tonecast::Saa1099 chip;
    write(chip, 0x1C, 0x01);
    for (int c = 0; c < 6; ++c) {
        write(chip, 0x00 + c, 0xAC - 0x11 * c);
        write(chip, 0x08 + c, 30 + 37 * c);
    }
    write(chip, 0x10, 0x43);
    write(chip, 0x11, 0x25);
    write(chip, 0x12, 0x64);
    write(chip, 0x14, 0x3F);
    write(chip, 0x15, 0x09);
    const int rate = static_cast<int>(state.range(0));
    write(chip, 0x16, rate | rate << 4);
    write(chip, 0x18, 0x8A); // repeated triangle
    write(chip, 0x19, 0x87); // repeated decay, right side mirrored
    const int second = static_cast<int>(tonecast::Saa1099::sample_rate);
    std::vector<std::vector<int16_t>> planes(12, std::vector<int16_t>(static_cast<size_t>(second)));
    int16_t* outs[12];
    for (int p = 0; p < 12; ++p)
        outs[p] = planes[static_cast<size_t>(p)].data();
    for (auto _ : state) {
        chip.render(outs, second);
        benchmark::DoNotOptimize(outs[0]);
        benchmark::ClobberMemory();
    }
    // Chip samples, each one sample of all twelve planes.
    state.SetItemsProcessed(state.iterations() * second);
}
BENCHMARK(BM_SaaRender)->Arg(0)->Arg(2);

} // namespace

}  // namespace tonecast
