#pragma once

#include <string>
#include <vector>

#include "common/channel_buffer.h"
#include "common/message_sink.h"

namespace tonecast {

class SampleSink;

// One channel's sine on the 16-bit scale (32768 = full scale).
struct Tone {
    double amplitude = 32768.0;  // 0 for a silent channel
    double frequency = 1000.0;
    double phase = 0.0;  // radians at frame 0
};

// A song as the renderer hands it over: one buffer per channel.
std::vector<ChannelBuffer> tones(const std::vector<Tone>& channels, int frames, double sample_rate);

// Passes the song to a sink in blocks of at most block_length frames, as the
// renderer does: 0, or the first failure's -1.
int feed(SampleSink& sink, const std::vector<ChannelBuffer>& song, int block_length);

// Runs a shell command (POSIX systems): what it printed on standard output
// and standard error, and its exit status in *status.
std::string command_output(const std::string& command, int* status);

// What a component printed.
class RecordedMessages final : public MessageSink {
public:
    void write(const char* text, std::size_t length) override { all.append(text, length); }
    std::string all;
};

}  // namespace tonecast
