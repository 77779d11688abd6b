#pragma once

#include "dsp/fft_convolver.h"

namespace tonecast {

// Imitation of the Amstrad CPC's small internal speaker: the signal (16-bit
// scale) is convolved with one of three stored speaker responses, block by
// block. Mode 0, 1 or 2 picks 128, 512 or 2048 taps, giving blocks of 129,
// 513 or 2049 samples (FFT lengths 256, 1024, 4096).
class SpeakerFilter {
public:
    SpeakerFilter();
    virtual ~SpeakerFilter();

    // Any mode other than 0, 1 or 2 changes nothing.
    void set_mode(int mode);
    // 0 until a mode is set.
    int get_block_size() const { return convolver.get_block_size(); }
    // Where the caller writes up to get_block_size() new samples.
    float* get_input_buffer() { return convolver.get_input_buffer(); }
    // Filters the block; count (1 ... block size) new samples are in the
    // input buffer, the rest of a short block is taken as silence.
    void process(int count);
    // The filtered block; the first count samples belong to the last process.
    const float* get_output_buffer() const { return convolver.get_output_buffer(); }

    // Soft clipper applied before the speaker: 12288 * tanh(v / 12288).
    static void saturate(float* data, int count);

private:
    FftConvolver convolver;
};

}  // namespace tonecast
