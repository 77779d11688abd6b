#pragma once

namespace tonecast {

// First-order high-pass filter that removes the DC offset of one output
// channel (the chip's levels are all non-negative). Bilinear transform with
// frequency pre-warping: gain 0 at DC, 1 at Nyquist, -3 dB at the cut-off.
// The state runs on across calls and across rate or cut-off changes.
class DcKiller {
public:
    DcKiller();
    virtual ~DcKiller();

    void set_sample_freq(float freq);
    void set_cutoff_freq(float freq);
    void process(float* data, int count);
    // The same as first.process and second.process over equal counts, done in
    // one pass: each recursion waits on its previous output, so running two
    // independent channels side by side hides half of that latency.
    static void process_pair(DcKiller& first, float* first_data, DcKiller& second, float* second_data, int count);

    float get_b0() const { return b0; }
    float get_b1() const { return b1; }
    float get_a1() const { return a1; }
    float get_prev_output() const { return prev_output; }
    float get_denormal_offset() const { return denormal_offset; }

private:
    void update_coefficients();

    float sample_freq = 44100.0f;
    float cutoff_freq = 10.0f;
    float b0 = 0.0f;
    float b1 = 0.0f;
    float a1 = 0.0f;
    float prev_input = 0.0f;
    float prev_output = 0.0f;
    float denormal_offset = 1e-20f;
};

}  // namespace tonecast
