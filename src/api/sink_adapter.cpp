/*
 * Scales the renderer's blocks and passes each piece to the sinks in list order. The constructor
 * lays all channels out in one scratch array and fixes the pointers to them, so write allocates
 * nothing itself. The sink list is held by reference and must outlive the adapter.
 */
#include "api/sink_adapter.h"

#include <algorithm>

namespace tonecast {

namespace {

// A power of two: the scaling back and forth is exact in float.
constexpr float to_unit_scale = 1.0f / 32768.0f;

}  // namespace

SinkAdapter::SinkAdapter(const std::vector<Sink*>& sinks, int channel_count, int max_block)
    : sinks_(sinks), channel_count_(channel_count), max_block_(max_block),
      scratch_(new float[static_cast<std::size_t>(channel_count) * static_cast<std::size_t>(max_block)]),
      pointers_(static_cast<std::size_t>(channel_count))
{
    // With a max_block of 4096, channel 1 starts at scratch element 4096.
    for (int c = 0; c < channel_count; ++c)
        pointers_[static_cast<std::size_t>(c)] = scratch_.get() + static_cast<std::size_t>(c) * max_block;
}

int SinkAdapter::write(const ChannelBuffer* channels, int count)
{
    for (int done = 0; done < count;) {
        const int piece = std::min(max_block_, count - done);
        for (int c = 0; c < channel_count_; ++c) {
            const float* in = channels[c].data() + done;
            float* out = scratch_.get() + static_cast<std::size_t>(c) * max_block_;
            for (int i = 0; i < piece; ++i)
                out[i] = in[i] * to_unit_scale;
        }
        for (Sink* sink : sinks_) {
            status_ = sink->write(pointers_.data(), piece);
            // Stops at the first failure, which stays in status_ for the caller; sinks further
            // down the list do not get this piece.
            if (!status_)
                return -1;
        }
        done += piece;
    }
    return 0;
}

}  // namespace tonecast
