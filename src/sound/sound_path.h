#pragma once

#include <cstdint>

#include "common/enums.h"
#include "sound/chip_layout.h"
#include "sound/beeper_synth.h"
#include "sound/resampler_sqr.h"
#include "sound/ring_fifo.h"
#include "sound/saa_planes.h"

namespace tonecast {

class SoundPathProbe;

// Carries the sound chips' channels to the output rate: a FIFO of planes
// that the chips render into (3 or 6 by the layout; the SAA1099 writes its
// twelve sides reduced to at most 6, see SaaPlanes), the channel mask,
// the mix into the outputs and a resampler for each output. The chips
// always write their planes together, so the planes share one fill.
//
// The mixes, in 16-bit lanes (the resamplers' input):
// - one AY: mono (A + B + C) / 2; stereo A + B / 2 and C + B / 2;
//   separated A, B, C.
// - TurboSound: each chip placed as one AY is, at half gain, so that both
//   at full volume reach no more than one; separated: file k holds
//   (chip 1's k + chip 2's k) / 2, or with split channels each of the six
//   channels as it is.
// - SAA1099: each channel where its own left and right amplitudes put it,
//   at gain 1 (amplitude 15 on one side is the AY's volume 15 there); mono
//   the mean of the two sides; separated: file k holds the mean of the
//   sides of channels k and k + 3, or with split channels the mean of one
//   channel's sides. Sums that need more than 15 bits are stored shifted
//   down and the resampled output scaled back by the same power of two.
// Mask bit k lets channel k of every chip (SAA channels k and k + 3) into
// the mono and stereo mixes.
class SoundPath {
public:
    static constexpr int chip_channels = 3;
    static constexpr int max_planes = 6;
    static constexpr int max_outputs = 6;
    // The FIFO holds this much chip time plus a margin of samples; the
    // resamplers hold as much output time. The producer tops the FIFO up in
    // pieces of at most half that time, only while it is below half full,
    // so no piece ever overflows it.
    static constexpr double buffer_seconds = 0.025;
    static constexpr int buffer_margin = 1000;

    SoundPath();
    virtual ~SoundPath();

    // Empties the FIFO and the resamplers; all channels on, mono mix.
    // Buffer sizes and the ratio stay.
    void reset();
    void set_mix_mode(MixMode mix) { mix_mode = mix; }
    MixMode get_mix_mode() const { return mix_mode; }
    // Bits 0 to 2 let channels A, B and C into the mono and stereo mixes.
    void set_channel_mask(int mask) { channel_mask = mask; }
    // The chips of the machine; with split channels, a separated mix gives
    // one output per chip channel instead of three. Before set_rates.
    void set_layout(ChipLayout chips, bool split);
    ChipLayout get_layout() const { return layout; }
    // Whether the sources together can pass full scale: six channels, or
    // the speaker moving beside the chip. A single chip alone never can.
    bool needs_headroom() const { return layout != ChipLayout::Ay || speaker.is_active(); }
    // The planes that the SAA1099 writes for the mix (see SaaPlanes).
    SaaPlanes get_saa_planes() const { return SaaPlanes(mix_mode, split_channels); }
    // Sizes the FIFO for chip_rate samples per second and the resamplers for
    // output_rate ones, and sets their ratio. Empties the FIFO.
    void set_rates(double chip_rate, double output_rate);

    // Outputs of a mix of three-channel pairs: 1, 2 or 3.
    static int get_channel_count(MixMode mix);
    // Outputs of the mix with the current layout: as above, or 6 for a
    // separated mix of split six-channel chips.
    static int get_output_count(MixMode mix, ChipLayout chips, bool split);
    int get_output_count() const { return get_output_count(mix_mode, layout, split_channels); }

    bool is_below_half() const
    {
        const int fill = fifo.get_fill();
        return fifo.get_capacity() - fill > fill;
    }

    // Where the chips render next, one span per plane, and how many
    // samples fit in each without wrapping (0 when the FIFO is full).
    int get_write_spans(int16_t* (&spans)[max_planes])
    {
        int length = 0;
        spans[0] = fifo.get_write_span(length);
        const int plane = fifo.get_plane_stride();
        for (int c = 1; c < planes; ++c)
            spans[c] = spans[c - 1] + plane;
        return length;
    }

    void commit_write(int n)
    {
        fifo.commit_write(n);
        written_samples += static_cast<uint64_t>(n);
    }
    // Chip samples written since the rates were set: the chip's timeline.
    uint64_t get_written_samples() const { return written_samples; }

    // An edge of the Spectrum's speaker at a chip-sample position (whole
    // samples since the rates were set, and the fraction of the next one).
    // The speaker is mixed like chip channel B, so a delta of 16384 is the
    // full swing of one channel.
    void add_speaker_edge(double chip_position, float delta);

    // Mixes and resamples stored samples into up to count samples per output
    // channel, written from outputs[ch] + offset; returns how many were
    // written, fewer than count once the FIFO runs dry.
    int mix_and_resample(float* const* outputs, int offset, int count);

private:
    friend class SoundPathProbe; // tests look at the stored samples

    // Samples mixed per pass, on the stack.
    static constexpr int mix_chunk = 1024;

    using MixBuffers = int16_t[max_outputs][mix_chunk];

    void add_speaker(float* const* outputs, int offset, int count);
    void speaker_gains(float (&gains)[max_outputs]) const;
    // The two chips' path: the mix of the layout, then as the AY's.
    int mix_and_resample_chips(float* const* outputs, int offset, int count);
    // Offers n inputs to the resamplers of the mix and pulls at most want
    // samples of each to outputs[ch] + at, times scale; n becomes the inputs
    // that every resampler took, and the result is the samples pulled.
    int resample(const int16_t* const* inputs, int& n, int want, float* const* outputs, int at, float scale);
    // The resamplers' inputs for n samples from the planes at first.
    void mix_turbosound(const int16_t* first, int n, const int16_t** inputs, MixBuffers& mixed) const;
    void mix_saa(const int16_t* first, int n, const int16_t** inputs, MixBuffers& mixed) const;
    // The factor that takes the resampled mix back to the chips' scale.
    float output_scale() const;

    RingFifo<int16_t> fifo;
    ResamplerSqr resamplers[max_outputs];
    BeeperSynth speaker;
    uint64_t written_samples = 0;
    int channel_mask = 0xFF;
    MixMode mix_mode = MixMode::Mono;
    ChipLayout layout = ChipLayout::Ay;
    int planes = plane_count(ChipLayout::Ay);
    bool split_channels = false;
};

}  // namespace tonecast
