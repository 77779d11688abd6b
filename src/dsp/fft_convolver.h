#pragma once

#include <memory>

#include "dsp/aligned_array.h"
#include "dsp/radixel.h"

namespace tonecast {

// Block convolution of a continuous signal with a fixed kernel, by FFT and
// overlap-save. The caller writes block_size new samples at the input
// buffer, calls process_block and reads block_size filtered samples at the
// output buffer; the last overlap input samples are kept as the next
// block's history, so the signal is filtered as one stream starting from
// silence. Arrays are allocated only when the FFT length changes.
class FftConvolver {
public:
    FftConvolver() = default;
    FftConvolver(const FftConvolver&) = delete;
    FftConvolver& operator=(const FftConvolver&) = delete;

    // kernel_length must be at least 2. The FFT length is the smallest power
    // of two not below 2 * (kernel_length - 1); a new length clears the
    // history, the same length keeps it.
    void set_impulse(int kernel_length, const float* kernel, float gain);
    void process_block();

    int get_block_size() const { return block_size; }
    int get_fft_length() const { return fft_length; }
    float* get_input_buffer() { return input ? &input[static_cast<size_t>(overlap)] : nullptr; }
    const float* get_output_buffer() const { return output ? &output[static_cast<size_t>(overlap)] : nullptr; }

private:
    std::unique_ptr<Radixel<float>> transform;
    AlignedArray<float> kernel_spectrum;
    AlignedArray<float> input;  // overlap samples of history, then one block
    AlignedArray<float> work;
    AlignedArray<float> output;
    int kernel_length = 0;
    int fft_length = 0;
    int block_size = 0;
    int overlap = 0;
};

}  // namespace tonecast
