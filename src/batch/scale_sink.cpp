/*
 * Each block is scaled into this object's own buffers or left as it came, and the same pointer
 * then goes to the sinks in list order until one fails.
 */
#include "batch/scale_sink.h"

#include <algorithm>
#include <utility>

#include "convert/song_renderer.h"

namespace tonecast {

// The sinks are borrowed and must outlive this object. A negative channel count makes an empty
// array and no loop runs.
ScaleSink::ScaleSink(int channels, double gain, std::vector<SampleSink*> targets)
    : channel_count(channels), factor(static_cast<float>(gain)), sinks(std::move(targets)),
      scaled(new ChannelBuffer[static_cast<std::size_t>(std::max(0, channels))])
{
    for (int c = 0; c < channel_count; ++c)
        scaled[c].resize(SongRenderer::default_block_length);
}

int ScaleSink::write(const ChannelBuffer* channels, int count)
{
    const ChannelBuffer* out = channels;
    // An empty block is not scaled but still reaches the sinks.
    if (factor != 1.0f && count > 0) {
        for (int c = 0; c < channel_count; ++c) {
            // Grows only for a block longer than the renderer's usual one.
            if (scaled[c].size() < count)
                scaled[c].resize(count);
            const float* in = channels[c].data();
            float* to = scaled[c].data();
            for (int i = 0; i < count; ++i)
                to[i] = in[i] * factor;
        }
        out = scaled.get();
    }
    for (SampleSink* sink : sinks)
        if (sink->write(out, count) != 0)
            return -1;
    return 0;
}

}  // namespace tonecast
