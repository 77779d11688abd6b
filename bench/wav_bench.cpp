#include <benchmark/benchmark.h>

#include <cmath>

#include "common/channel_buffer.h"
#include "writers/wav_writter.h"

namespace tonecast {

namespace {

// Stereo blocks of the driver's size, written to /dev/null: the cost of the
// sample conversion and interleaving, in samples per second.
void BM_WavWrite(benchmark::State& state)
{
    const SampleFormat format = static_cast<SampleFormat>(state.range(0));
    constexpr int frames = 16384;
    ChannelBuffer buffers[2];
    for (ChannelBuffer& buffer : buffers) {
        buffer.resize(frames);
        for (int i = 0; i < frames; ++i)
            buffer.data()[i] = 20000.0f * std::sin(0.01f * static_cast<float>(i));
    }
    WavWritter writer;
    if (writer.open("/dev/null", 2, 0, format, 44100.0) != 0) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    int written = 0;
    for (auto _ : state) {
        writer.write(buffers, frames);
        // Keep far away from the 4 GiB limit however long the run.
        if (++written == 1000) {
            written = 0;
            writer.close();
            writer.open("/dev/null", 2, 0, format, 44100.0);
        }
    }
    state.SetItemsProcessed(state.iterations() * frames * 2);
}
BENCHMARK(BM_WavWrite)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

} // namespace

}  // namespace tonecast
