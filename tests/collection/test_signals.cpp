/*
 * Supplies the collection tests with sine-wave songs, a block-by-block feeder that stands in for
 * the renderer, and a shell runner that captures a tool's output.
 */
#include "collection/test_signals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "convert/sample_sink.h"

namespace tonecast {

std::vector<ChannelBuffer> tones(const std::vector<Tone>& channels, int frames, double sample_rate)
{
    const double two_pi = 6.283185307179586;
    std::vector<ChannelBuffer> song(channels.size());
    for (std::size_t c = 0; c < channels.size(); ++c) {
        song[c].resize(frames);
        const Tone& tone = channels[c];
        // The angle is computed from the frame index rather than summed up, so rounding errors do
        // not build up over a long song.
        for (int i = 0; i < frames; ++i)
            song[c].data()[i] =
                static_cast<float>(tone.amplitude * std::sin(two_pi * tone.frequency * i / sample_rate + tone.phase));
    }
    return song;
}

int feed(SampleSink& sink, const std::vector<ChannelBuffer>& song, int block_length)
{
    std::vector<ChannelBuffer> block(song.size());
    for (ChannelBuffer& channel : block)
        channel.resize(block_length);
    // The first channel's length is taken for all of them, so the channels must be equally long.
    const int frames = song.empty() ? 0 : song[0].size();
    for (int start = 0; start < frames; start += block_length) {
        // The last block may be short: 62413 frames in blocks of 16384 make three full ones and
        // one of 13261.
        const int count = std::min(block_length, frames - start);
        for (std::size_t c = 0; c < song.size(); ++c)
            std::copy(song[c].data() + start, song[c].data() + start + count, block[c].data());
        if (sink.write(block.data(), count) != 0)
            return -1;
    }
    return 0;
}

#ifndef _WIN32
std::string command_output(const std::string& command, int* status)
{
    std::string output;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        *status = -1;
        return output;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    *status = pclose(pipe);
    return output;
}
#endif

}  // namespace tonecast
