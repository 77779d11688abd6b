/*
 * Scales the tail of a recording and hands each block to the sinks in their given order. position
 * counts the samples seen over successive writes, so one object serves one recording, with its
 * blocks in order.
 */
#include "convert/fade_sink.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "convert/song_renderer.h"

namespace tonecast {

namespace {

int64_t clamp_fade(int64_t record_samples, int64_t fade_samples)
{
    return std::max<int64_t>(0, std::min(record_samples, fade_samples));
}

}  // namespace

// The fade is held within the recording: 1000 samples with a fade of 300 start fading at 700, and
// a fade of 2000 becomes 1000 starting at 0.
FadeSink::FadeSink(int channels, int64_t record_samples, int64_t fade_samples, std::vector<SampleSink*> targets)
    : channel_count(channels),
      fade_start(std::max<int64_t>(0, record_samples) - clamp_fade(record_samples, fade_samples)),
      fade_length(clamp_fade(record_samples, fade_samples)),
      sinks(std::move(targets)),
      faded(new ChannelBuffer[static_cast<std::size_t>(std::max(0, channels))])
{
    for (int c = 0; c < channel_count; ++c)
        faded[c].resize(SongRenderer::default_block_length);
}

double FadeSink::gain(int64_t index, int64_t length)
{
    if (index < 0)
        return 1.0;
    // Testing this before the division also covers a fade of one sample, where length - 1 is 0.
    // With length 101, index 50 gives -30 dB, about 0.0316.
    if (index >= length - 1)
        return 0.0;
    return std::pow(10.0, kFloorDecibels / 20.0 * static_cast<double>(index) / static_cast<double>(length - 1));
}

int FadeSink::write(const ChannelBuffer* channels, int count)
{
    const ChannelBuffer* out = channels;
    const int64_t end = position + count;
    if (fade_length > 0 && end > fade_start && count > 0) {
        // Grows only for a block longer than the renderer's usual one.
        for (int c = 0; c < channel_count; ++c)
            if (faded[c].size() < count)
                faded[c].resize(count);
        // With the fade starting at 700, a block of 512 at position 512 copies 188 samples
        // unchanged and fades the rest; in later blocks this is 0.
        const int64_t first = std::max<int64_t>(0, fade_start - position);  // first faded sample of the block
        const double step = std::pow(10.0, kFloorDecibels / 20.0 / static_cast<double>(std::max<int64_t>(1, fade_length - 1)));
        for (int c = 0; c < channel_count; ++c) {
            const float* in = channels[c].data();
            float* to = faded[c].data();
            std::copy(in, in + first, to);
            // Each block starts from the exact gain, then steps by the
            // constant ratio: no power per sample, no error carried on.
            double g = gain(position + first - fade_start, fade_length);
            for (int64_t i = first; i < count; ++i) {
                const int64_t index = position + i - fade_start;
                // The stepped gain only approaches -60 dB, so the last sample, and any that come
                // after the fade, are set to zero outright.
                to[i] = index >= fade_length - 1 ? 0.0f : static_cast<float>(in[i] * g);
                g *= step;
            }
        }
        out = faded.get();
    }
    position = end;
    for (SampleSink* sink : sinks)
        if (sink->write(out, count) != 0)
            return -1;
    return 0;
}

}  // namespace tonecast
