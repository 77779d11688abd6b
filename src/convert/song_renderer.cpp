#include "convert/song_renderer.h"

#include <algorithm>

#include "convert/sample_sink.h"
#include "dsp/dc_killer.h"
#include "dsp/speaker_filter.h"
#include "machine/emulator.h"

namespace tonecast {

namespace {

constexpr float dc_cutoff_hz = 10.0f;

}  // namespace

// Defined here, like the destructor, because the unique_ptr members need the complete filter
// types, which the header only declares.
SongRenderer::SongRenderer() = default;

SongRenderer::~SongRenderer() = default;

void SongRenderer::configure(int channels, double sample_freq, SpeakerMode speaker_mode)
{
    channel_count = std::max(0, std::min(channels, max_channels));
    speaker_on = speaker_mode != SpeakerMode::Off;
    speakers.reset(new SpeakerFilter[max_channels]);
    dc_killers.reset(new DcKiller[static_cast<std::size_t>(channel_count)]);
    buffers.reset(new ChannelBuffer[static_cast<std::size_t>(channel_count)]);
    block_length = default_block_length;
    limiter.configure(sample_freq);
    // The speaker's blocks are short (129 to 2049 samples); the channel
    // buffers gather as many of them as fit in the usual block so that the
    // sinks get pieces of about 16384 samples either way.
    batch_length = default_block_length;
    for (int c = 0; c < channel_count; ++c) {
        if (speaker_on) {
            speakers[c].set_mode(static_cast<int>(speaker_mode));
            block_length = speakers[c].get_block_size();
            batch_length = block_length * std::max(1, default_block_length / block_length);
        }
        buffers[c].resize(batch_length);
        dc_killers[c].set_sample_freq(static_cast<float>(sample_freq));
        dc_killers[c].set_cutoff_freq(dc_cutoff_hz);
    }
}

int SongRenderer::render(Emulator& emulator, int64_t skip_samples, int64_t record_samples,
                         const std::vector<SampleSink*>& sinks, ProgressListener& progress,
                         const std::atomic<bool>* cancel)
{
    int result = 0;
    if (skip_samples > 0)
        skip(emulator, skip_samples, progress, cancel, result);
    if (result == 0)
        result = record(emulator, record_samples, sinks, progress, cancel);
    return result;
}

void SongRenderer::skip(Emulator& emulator, int64_t samples, ProgressListener& progress,
                        const std::atomic<bool>* cancel, int& result)
{
    // Set once for the whole phase: each skipped block may overwrite the last, as nothing reads
    // them.
    for (int c = 0; c < channel_count; ++c)
        outputs[c] = speaker_on ? speakers[c].get_input_buffer() : buffers[c].data();
    progress.phase_started(ProgressListener::Phase::Skipping, samples);
    for (int64_t position = 0; position < samples;) {
        if (cancelled(cancel)) {
            result = -1;
            break;
        }
        // The last block takes what is left: 40000 samples in blocks of 16384 go as 16384, 16384
        // and 7232.
        const int count = static_cast<int>(std::min<int64_t>(block_length, samples - position));
        emulator.render(outputs, count);
        position += count;
        progress.block_done(ProgressListener::Phase::Skipping, position);
    }
    progress.phase_ended(ProgressListener::Phase::Skipping);
}

int SongRenderer::record(Emulator& emulator, int64_t samples, const std::vector<SampleSink*>& sinks,
                         ProgressListener& progress, const std::atomic<bool>* cancel)
{
    int result = 0;
    progress.phase_started(ProgressListener::Phase::Recording, samples);
    int64_t position = 0;
    int gathered = 0;  // filtered samples in the channel buffers, not yet written
    do {
        const int count = static_cast<int>(std::min<int64_t>(block_length, samples - position));
        // Without the speaker a block goes straight into the batch; with it,
        // into the filter's input, and its output is gathered into the batch.
        for (int c = 0; c < channel_count; ++c)
            outputs[c] = speaker_on ? speakers[c].get_input_buffer() : buffers[c].data() + gathered;
        emulator.render(outputs, count);
        filter(count, gathered);
        // Files whose speaker never moves keep every bit.
        if (emulator.needs_headroom())
            limit(count, gathered);
        gathered += count;
        position += count;
        bool complete = false;
        if (position >= samples || gathered + block_length > batch_length) {
            result = hand_over(sinks, gathered, complete);
            gathered = 0;
        }
        if (result == 0)
            progress.block_done(ProgressListener::Phase::Recording, position);
        if (result == 0 && position < samples && cancelled(cancel))
            result = -1;
        if (complete)
            break;
    } while (result == 0 && position < samples);
    progress.phase_ended(ProgressListener::Phase::Recording);
    return result;
}

// Every sink takes the batch; one that has all it needs ends the recording.
int SongRenderer::hand_over(const std::vector<SampleSink*>& sinks, int gathered, bool& complete)
{
    for (SampleSink* sink : sinks) {
        const int status = sink->write(buffers.get(), gathered);
        if (status < 0)
            return -1;
        if (status > 0)
            complete = true;
    }
    return 0;
}

// After the filters, on what the sinks get: the speaker and the chips
// together, or six channels, can pass full scale, which no format holds.
void SongRenderer::limit(int count, int gathered)
{
    float* channels[max_channels] = {};
    for (int c = 0; c < channel_count; ++c)
        channels[c] = buffers[c].data() + gathered;
    limiter.process(channels, channel_count, count);
}

void SongRenderer::filter(int count, int gathered)
{
    // Channels go two at a time, and an odd last one alone: three make the pair 0 and 1, then 2.
    for (int c = 0; c < channel_count; c += 2) {
        if (c + 1 < channel_count)
            DcKiller::process_pair(dc_killers[c], outputs[c], dc_killers[c + 1], outputs[c + 1], count);
        else
            dc_killers[c].process(outputs[c], count);
    }
    // Without the speaker, outputs already points into the batch, so the filtered samples are in
    // place.
    if (!speaker_on || count == 0)
        return;
    for (int c = 0; c < channel_count; ++c) {
        SpeakerFilter::saturate(outputs[c], count);
        speakers[c].process(count);
        const float* filtered = speakers[c].get_output_buffer();
        // Copied out before the next block reuses the filter; it fits because the batch is flushed
        // whenever a full block would not.
        std::copy(filtered, filtered + count, buffers[c].data() + gathered);
    }
}

}  // namespace tonecast
