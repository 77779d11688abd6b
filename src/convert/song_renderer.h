#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/channel_buffer.h"
#include "common/enums.h"
#include "convert/progress_listener.h"
#include "dsp/peak_limiter.h"

namespace tonecast {

class DcKiller;
class Emulator;
class SampleSink;
class SpeakerFilter;

// The output stage of a conversion: takes blocks from the emulator, passes
// each channel through its DC blocking filter and, on request, the speaker
// filter, then the peak limiter (which leaves every block that stays within
// full scale as it is), and hands the sinks pieces of about 16384 samples. Everything is
// allocated by configure; rendering allocates nothing.
class SongRenderer {
public:
    static constexpr int default_block_length = 16384;

    SongRenderer();
    ~SongRenderer();
    SongRenderer(const SongRenderer&) = delete;
    SongRenderer& operator=(const SongRenderer&) = delete;

    void configure(int channel_count, double sample_freq, SpeakerMode speaker_mode);

    // Renders skip_samples and throws them away (they pass no filter), then
    // renders record_samples into the sinks, or fewer once a sink says it
    // has all it needs. 0, or -1 when a sink failed or cancel was set
    // (checked between blocks).
    int render(Emulator& emulator, int64_t skip_samples, int64_t record_samples,
               const std::vector<SampleSink*>& sinks, ProgressListener& progress,
               const std::atomic<bool>* cancel);

private:
    bool cancelled(const std::atomic<bool>* cancel) const { return cancel && cancel->load(); }
    void skip(Emulator& emulator, int64_t samples, ProgressListener& progress, const std::atomic<bool>* cancel,
              int& result);
    int record(Emulator& emulator, int64_t samples, const std::vector<SampleSink*>& sinks,
               ProgressListener& progress, const std::atomic<bool>* cancel);
    int hand_over(const std::vector<SampleSink*>& sinks, int gathered, bool& complete);
    void filter(int count, int gathered);
    void limit(int count, int gathered);

    static constexpr int max_channels = 6;

    std::unique_ptr<SpeakerFilter[]> speakers;
    std::unique_ptr<DcKiller[]> dc_killers;
    std::unique_ptr<ChannelBuffer[]> buffers;
    float* outputs[max_channels] = {};
    PeakLimiter limiter;
    int channel_count = 0;
    bool speaker_on = false;
    int block_length = default_block_length;
    int batch_length = default_block_length;
};

}  // namespace tonecast
