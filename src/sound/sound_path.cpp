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
    layout = ChipLayout::Ay;
    planes = plane_count(layout);
}

void SoundPath::set_layout(ChipLayout chips, bool split)
{
    layout = chips;
    planes = plane_count(chips);
    split_channels = split;
}

void SoundPath::set_rates(double chip_rate, double output_rate)
{
    fifo.set_capacity(static_cast<int>(buffer_seconds * chip_rate) + buffer_margin, planes);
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

// The speaker is mixed as channel B (of the first chip): half level in the
// mono and both stereo mixes, whole in B's own output, and at the
// TurboSound's half gain beside a second chip.
void SoundPath::speaker_gains(float (&gains)[max_outputs]) const
{
    const float heard = (channel_mask & 2) ? 1.0f : 0.0f;
    const float chips = layout == ChipLayout::TurboSound ? 0.5f : 1.0f;
    for (float& gain : gains)
        gain = 0.0f;
    if (mix_mode != MixMode::Separated) {
        gains[0] = 0.5f * heard * chips;
        gains[1] = 0.5f * heard * chips;
    } else {
        gains[1] = split_channels ? 1.0f : chips;
    }
}

// The speaker's samples for the output just pulled.
void SoundPath::add_speaker(float* const* outputs, int offset, int count)
{
    if (!speaker.is_active()) {
        speaker.advance(count);
        return;
    }
    float gains[max_outputs];
    speaker_gains(gains);
    const int channels = get_output_count();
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

int SoundPath::get_output_count(MixMode mix, ChipLayout chips, bool split)
{
    if (mix == MixMode::Separated && split)
        return chip_channel_count(chips);
    return get_channel_count(mix);
}

int SoundPath::resample(const int16_t* const* inputs, int& n, int want, float* const* outputs, int at, float scale)
{
    const int channels = get_output_count();
    for (int ch = 0; ch < channels; ++ch) {
        const int used = resamplers[ch].push(inputs[ch], n);
        // Later channels get only what the first ones took, so all stay aligned.
        n = std::min(n, used);
        want = std::min(want, resamplers[ch].get_available());
        if (want > 0) {
            float* out = outputs[ch] + at;
            resamplers[ch].pull(out, want);
            if (scale != 1.0f)
                for (int i = 0; i < want; ++i)
                    out[i] *= scale;
        }
    }
    return want;
}

int SoundPath::mix_and_resample(float* const* outputs, int offset, int count)
{
    if (layout != ChipLayout::Ay)
        return mix_and_resample_chips(outputs, offset, count);
    // The mask as all-ones or all-zero words. Chip samples are 0 to 16384, so
    // even the sum of all three fits an unsigned 16-bit lane.
    const uint16_t ka = (channel_mask & 1) ? 0xFFFF : 0;
    const uint16_t kb = (channel_mask & 2) ? 0xFFFF : 0;
    const uint16_t kc = (channel_mask & 4) ? 0xFFFF : 0;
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

        const int want = resample(inputs, n, count - produced, outputs, offset + produced, 1.0f);
        fifo.commit_read(n);
        if (want > 0)
            add_speaker(outputs, offset + produced, want);
        produced += want;
    }
    return produced;
}

int SoundPath::mix_and_resample_chips(float* const* outputs, int offset, int count)
{
    MixBuffers mixed;
    const int16_t* inputs[max_outputs] = {};
    const float scale = output_scale();
    int produced = 0;
    while (produced < count) {
        int stored = 0;
        const int16_t* first = fifo.get_read_span(stored);
        int n = std::min(stored, mix_chunk);
        if (n == 0)
            break;
        if (layout == ChipLayout::TurboSound)
            mix_turbosound(first, n, inputs, mixed);
        else
            mix_saa(first, n, inputs, mixed);
        const int want = resample(inputs, n, count - produced, outputs, offset + produced, scale);
        fifo.commit_read(n);
        if (want > 0)
            add_speaker(outputs, offset + produced, want);
        produced += want;
    }
    return produced;
}

float SoundPath::output_scale() const
{
    if (layout != ChipLayout::Saa)
        return 1.0f;
    if (mix_mode == MixMode::Separated)
        return split_channels ? 1.0f : 2.0f;
    return 4.0f;
}

// Both chips at half gain: each half fits 15 bits, so their sum fits a lane.
void SoundPath::mix_turbosound(const int16_t* first, int n, const int16_t** inputs, MixBuffers& mixed) const
{
    const int stride = fifo.get_plane_stride();
    const int16_t* p[6];
    for (int k = 0; k < 6; ++k)
        p[k] = first + k * stride;
    if (mix_mode == MixMode::Separated && split_channels) {
        for (int k = 0; k < 6; ++k)
            inputs[k] = p[k];
        return;
    }
    const uint16_t ka = (channel_mask & 1) ? 0xFFFF : 0;
    const uint16_t kb = (channel_mask & 2) ? 0xFFFF : 0;
    const uint16_t kc = (channel_mask & 4) ? 0xFFFF : 0;
    const auto u = [](int16_t x) { return static_cast<uint16_t>(x); };
    switch (mix_mode) {
    case MixMode::Mono:
        for (int i = 0; i < n; ++i) {
            const uint16_t one = static_cast<uint16_t>(((u(p[0][i]) & ka) + (u(p[1][i]) & kb) + (u(p[2][i]) & kc)) >> 1);
            const uint16_t two = static_cast<uint16_t>(((u(p[3][i]) & ka) + (u(p[4][i]) & kb) + (u(p[5][i]) & kc)) >> 1);
            mixed[0][i] = static_cast<int16_t>((one + two) >> 1);
        }
        break;
    case MixMode::Stereo:
        for (int i = 0; i < n; ++i) {
            const int half_b = (static_cast<uint16_t>(p[1][i] >> 1) & kb) + (static_cast<uint16_t>(p[4][i] >> 1) & kb);
            mixed[0][i] = static_cast<int16_t>(((u(p[0][i]) & ka) + (u(p[3][i]) & ka) + half_b) >> 1);
            mixed[1][i] = static_cast<int16_t>(((u(p[2][i]) & kc) + (u(p[5][i]) & kc) + half_b) >> 1);
        }
        break;
    case MixMode::Separated:
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < n; ++i)
                mixed[k][i] = static_cast<int16_t>((u(p[k][i]) + u(p[k + 3][i])) >> 1);
        break;
    }
    for (int k = 0; k < 3; ++k)
        inputs[k] = mixed[k];
}

// The SAA's sums: six channels on one side reach 6 x 16384, stored / 4
// (stereo; each halving drops its last bit, at most 1.75 of 98304) or, for
// the mean of both sides, / 8 (mono), from the halved pairs of SaaPlanes;
// the separated planes are stored as they are heard.
void SoundPath::mix_saa(const int16_t* first, int n, const int16_t** inputs, MixBuffers& mixed) const
{
    const int stride = fifo.get_plane_stride();
    if (mix_mode == MixMode::Separated) {
        for (int k = 0; k < max_outputs; ++k)
            inputs[k] = first + k * stride;
        return;
    }
    for (int k = 0; k < max_outputs; ++k)
        inputs[k] = mixed[k];
    const uint16_t ka = (channel_mask & 1) ? 0xFFFF : 0;
    const uint16_t kb = (channel_mask & 2) ? 0xFFFF : 0;
    const uint16_t kc = (channel_mask & 4) ? 0xFFFF : 0;
    const int16_t* const la = first;
    const int16_t* const lb = la + stride;
    const int16_t* const lc = lb + stride;
    const int16_t* const ra = lc + stride;
    const int16_t* const rb = ra + stride;
    const int16_t* const rc = rb + stride;
    // The three halves (at most 49152) halved again, in unsigned 16-bit lanes.
    const auto u = [](int16_t x) { return static_cast<uint16_t>(x); };
    const auto side = [&](const int16_t* a, const int16_t* b, const int16_t* c, int i) {
        return static_cast<uint16_t>(((u(a[i]) & ka) + (u(b[i]) & kb) + (u(c[i]) & kc)) >> 1);
    };
    int16_t* const out0 = mixed[0];
    int16_t* const out1 = mixed[1];
    if (mix_mode == MixMode::Mono) {
        for (int i = 0; i < n; ++i)
            out0[i] = static_cast<int16_t>((side(la, lb, lc, i) + side(ra, rb, rc, i)) >> 1);
        return;
    }
    for (int i = 0; i < n; ++i) {
        out0[i] = static_cast<int16_t>(side(la, lb, lc, i));
        out1[i] = static_cast<int16_t>(side(ra, rb, rc, i));
    }
}

}  // namespace tonecast
