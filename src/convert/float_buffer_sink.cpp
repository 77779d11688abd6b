/*
 * Appends each block to the arrays of its channels, so the sound is kept in order of arrival.
 */
#include "convert/float_buffer_sink.h"

namespace tonecast {

int FloatBufferSink::write(const ChannelBuffer* channels, int count)
{
    for (std::size_t c = 0; c < samples.size(); ++c)
        samples[c].insert(samples[c].end(), channels[c].data(), channels[c].data() + count);
    return 0;
}

}  // namespace tonecast
