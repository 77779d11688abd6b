#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "dsp/dc_killer.h"
#include "dsp/radixel.h"
#include "dsp/speaker_filter.h"

namespace tonecast {

namespace {

std::vector<float> noise(int count)
{
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> dist(-8000.0f, 8000.0f);
    std::vector<float> v(static_cast<size_t>(count));
    for (float& x : v)
        x = dist(gen);
    return v;
}

// One iteration is one forward and one inverse transform; items are
// transforms. The arrays are aligned as the convolution engine's are.
void BM_FftForwardInverse(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const size_t size = static_cast<size_t>(n);
    Radixel<float> fft(n);
    const std::vector<float> signal = noise(n);
    AlignedArray<float> x = make_aligned_array<float>(size);
    AlignedArray<float> f = make_aligned_array<float>(size);
    AlignedArray<float> y = make_aligned_array<float>(size);
    std::copy(signal.begin(), signal.end(), x.get());
    for (auto _ : state) {
        fft.forward(f.get(), x.get());
        fft.inverse(f.get(), y.get());
        benchmark::DoNotOptimize(y.get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_FftForwardInverse)->Arg(256)->Arg(1024)->Arg(4096);

// The speaker filter's transform of one block: forward, product with a
// spectrum, inverse, fused, the outputs from N/2 - 1 on asked for (those a
// kernel of N/2 samples leaves to read). Items are transforms, as above.
void BM_FftConvolve(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const size_t size = static_cast<size_t>(n);
    Radixel<float> fft(n);
    const std::vector<float> signal = noise(n);
    AlignedArray<float> x = make_aligned_array<float>(size);
    AlignedArray<float> spectrum = make_aligned_array<float>(size);
    AlignedArray<float> y = make_aligned_array<float>(size);
    std::copy(signal.begin(), signal.end(), x.get());
    fft.forward(spectrum.get(), x.get());
    fft.normalize(spectrum.get());
    for (auto _ : state) {
        fft.convolve(x.get(), spectrum.get(), y.get(), n / 2 - 1);
        benchmark::DoNotOptimize(y.get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_FftConvolve)->Arg(256)->Arg(1024)->Arg(4096);

// The speaker path of one channel per block: clip, filter, read the output.
// Items are output samples.
void BM_SpeakerFilter(benchmark::State& state)
{
    SpeakerFilter filter;
    filter.set_mode(static_cast<int>(state.range(0)));
    const int block = filter.get_block_size();
    const std::vector<float> x = noise(block);
    for (auto _ : state) {
        float* in = filter.get_input_buffer();
        std::copy(x.begin(), x.end(), in);
        SpeakerFilter::saturate(in, block);
        filter.process(block);
        benchmark::DoNotOptimize(filter.get_output_buffer());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(block * state.iterations());
}
BENCHMARK(BM_SpeakerFilter)->Arg(0)->Arg(1)->Arg(2);

// The soft clipper alone, on one block of the longest kernel; items are samples.
void BM_Saturate(benchmark::State& state)
{
    const std::vector<float> x = noise(2049);
    std::vector<float> y(x.size());
    for (auto _ : state) {
        std::copy(x.begin(), x.end(), y.begin());
        SpeakerFilter::saturate(y.data(), static_cast<int>(y.size()));
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(x.size()) * state.iterations());
}
BENCHMARK(BM_Saturate);

void BM_DcKiller(benchmark::State& state)
{
    DcKiller dc;
    std::vector<float> x = noise(16384);
    for (auto _ : state) {
        dc.process(x.data(), static_cast<int>(x.size()));
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(x.size()) * state.iterations());
}
BENCHMARK(BM_DcKiller);

}  // namespace

}  // namespace tonecast
