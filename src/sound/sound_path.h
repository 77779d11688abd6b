#pragma once

#include <cstdint>

#include "common/enums.h"
#include "sound/beeper_synth.h"
#include "sound/resampler_sqr.h"
#include "sound/ring_fifo.h"

namespace tonecast {

class SoundPathProbe;

// Carries the sound chip's three channels to the output rate: a FIFO of
// three planes that the chip renders into, the channel mask, the mix into
// one, two or three outputs and a resampler for each output. The chip
// always writes its three channels together, so the planes share one fill.
class SoundPath {
public:
    static constexpr int chip_channels = 3;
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
    // Sizes the FIFO for chip_rate samples per second and the resamplers for
    // output_rate ones, and sets their ratio. Empties the FIFO.
    void set_rates(double chip_rate, double output_rate);

    static int get_channel_count(MixMode mix);

    bool is_below_half() const
    {
        const int fill = fifo.get_fill();
        return fifo.get_capacity() - fill > fill;
    }

    // Where the chip renders next, one span per channel, and how many
    // samples fit in each without wrapping (0 when the FIFO is full).
    int get_write_spans(int16_t* (&spans)[chip_channels])
    {
        int length = 0;
        spans[0] = fifo.get_write_span(length);
        const int plane = fifo.get_plane_stride();
        for (int c = 1; c < chip_channels; ++c)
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

    void add_speaker(float* const* outputs, int offset, int count);

    RingFifo<int16_t> fifo;
    ResamplerSqr resamplers[chip_channels];
    BeeperSynth speaker;
    uint64_t written_samples = 0;
    int channel_mask = 0xFF;
    MixMode mix_mode = MixMode::Mono;
};

}  // namespace tonecast
