#include "sound/sound_path.h"

#include <algorithm>
#include <cmath>

namespace tonecast {

SoundPath::SoundPath() = default;

SoundPath::~SoundPath() = default;

void SoundPath::reset()
{
    fifo.clear();
    for (auto& resampler : resamplers)
        resampler.reset();
    speaker.reset();
    written_samples = 0;
    channel_mask = 0xFF;
    mix_mode = MixMode::Mono;
}

void SoundPath::set_rates(double chip_rate, double output_rate)
{
    fifo.set_capacity(static_cast<int>(buffer_seconds * chip_rate) + buffer_margin, chip_channels);
    const int output_capacity = static_cast<int>(buffer_seconds * output_rate) + buffer_margin;
    const double ratio = output_rate / chip_rate;
    for (auto& resampler : resamplers) {
        resampler.set_buffer_size(output_capacity);
        resampler.set_ratio(ratio);
    }
    // Edges come at most the FIFO's time, one slice and the resamplers'
    // store ahead of the output: all within twice the store, and a margin.
    speaker.set_buffer_size(4 * output_capacity);
    written_samples = 0;
}

void SoundPath::add_speaker_edge(double chip_position, float delta)
{
    // The position is never negative and far below 2^63, so truncation is
    // its floor, and the signed conversions (one instruction each, where the
    // unsigned ones branch) give the same numbers.
    const int64_t whole = static_cast<int64_t>(chip_position);
    const int64_t step = resamplers[0].get_step();
    const double fraction = (chip_position - static_cast<double>(whole)) * static_cast<double>(step);
    const uint64_t time = static_cast<uint64_t>(whole * step + static_cast<int64_t>(fraction));
    speaker.add_edge(time, delta);
}

// The speaker's samples for the output just pulled, mixed as channel B:
// half level in the mono and both stereo mixes, whole in B's own output.
void SoundPath::add_speaker(float* const* outputs, int offset, int count)
{
    if (!speaker.is_active()) {
        speaker.advance(count);
        return;
    }
    const float heard = (channel_mask & 2) ? 1.0f : 0.0f;
    float gains[chip_channels] = {0.5f * heard, 0.5f * heard, 0.0f};
    if (mix_mode == MixMode::Separated) {
        gains[0] = 0.0f;
        gains[1] = 1.0f;
    }
    const int channels = get_channel_count(mix_mode);
    float samples[mix_chunk];
    for (int done = 0; done < count;) {
        const int n = std::min(mix_chunk, count - done);
        speaker.take(samples, n);
        for (int ch = 0; ch < channels; ++ch) {
            if (gains[ch] == 0.0f)
                continue;
            float* out = outputs[ch] + offset + done;
            for (int i = 0; i < n; ++i)
                out[i] += samples[i] * gains[ch];
        }
        done += n;
    }
}

int SoundPath::get_channel_count(MixMode mix)
{
    switch (mix) {
    case MixMode::Mono: return 1;
    case MixMode::Stereo: return 2;
    case MixMode::Separated: return 3;
    }
    return 0;
}

int SoundPath::mix_and_resample(float* const* outputs, int offset, int count)
{
    // The mask as all-ones or all-zero words. Chip samples are 0 to 16384, so
    // even the sum of all three fits an unsigned 16-bit lane.
    const uint16_t ka = (channel_mask & 1) ? 0xFFFF : 0;
    const uint16_t kb = (channel_mask & 2) ? 0xFFFF : 0;
    const uint16_t kc = (channel_mask & 4) ? 0xFFFF : 0;
    const int channels = get_channel_count(mix_mode);
    const int plane = fifo.get_plane_stride();
    int16_t first[mix_chunk];
    int16_t second[mix_chunk];

    int produced = 0;
    while (produced < count) {
        int stored = 0;
        const int16_t* a = fifo.get_read_span(stored);
        const int16_t* b = a + plane;
        const int16_t* c = b + plane;
        int n = std::min(stored, mix_chunk);
        if (n == 0)
            break;

        const int16_t* inputs[chip_channels] = {a, b, c};
        switch (mix_mode) {
        case MixMode::Mono:
            for (int i = 0; i < n; ++i) {
                const uint16_t sum = static_cast<uint16_t>((static_cast<uint16_t>(a[i]) & ka) +
                                                           (static_cast<uint16_t>(b[i]) & kb) +
                                                           (static_cast<uint16_t>(c[i]) & kc));
                first[i] = static_cast<int16_t>(sum >> 1);
            }
            inputs[0] = first;
            break;
        case MixMode::Stereo:
            for (int i = 0; i < n; ++i) {
                const uint16_t half_b = static_cast<uint16_t>(b[i] >> 1) & kb;
                first[i] = static_cast<int16_t>((static_cast<uint16_t>(a[i]) & ka) + half_b);
                second[i] = static_cast<int16_t>((static_cast<uint16_t>(c[i]) & kc) + half_b);
            }
            inputs[0] = first;
            inputs[1] = second;
            break;
        case MixMode::Separated:
            break;
        }

        int want = count - produced;
        for (int ch = 0; ch < channels; ++ch) {
            const int used = resamplers[ch].push(inputs[ch], n);
            // Later channels get only what the first ones took, so all stay aligned.
            n = std::min(n, used);
            want = std::min(want, resamplers[ch].get_available());
            if (want > 0)
                resamplers[ch].pull(outputs[ch] + offset + produced, want);
        }
        fifo.commit_read(n);
        if (want > 0)
            add_speaker(outputs, offset + produced, want);
        produced += want;
    }
    return produced;
}

}  // namespace tonecast
