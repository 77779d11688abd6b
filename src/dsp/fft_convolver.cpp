#include "dsp/fft_convolver.h"

#include <algorithm>

#include "common/numeric.h"

namespace tonecast {

void FftConvolver::set_impulse(int length, const float* kernel, float gain)
{
    kernel_length = length;
    const int n = 2 << significant_bits(static_cast<unsigned>(length - 2));
    const size_t size = static_cast<size_t>(n);
    if (n != fft_length) {
        fft_length = n;
        transform.reset(new Radixel<float>(n));
        kernel_spectrum = make_aligned_array<float>(size);
        input = make_aligned_array<float>(size);
        work = make_aligned_array<float>(size);
        output = make_aligned_array<float>(size);
        std::fill(input.get(), input.get() + size, 0.0f);
    }
    block_size = n - length + 1;
    overlap = length - 1;

    std::copy(kernel, kernel + length, work.get());
    std::fill(work.get() + length, work.get() + size, 0.0f);
    transform->forward(kernel_spectrum.get(), work.get());
    // The 1/N goes into the kernel so each block's inverse needs no scaling.
    transform->normalize(kernel_spectrum.get());
    for (size_t i = 0; i < size; ++i)
        kernel_spectrum[i] *= gain;
}

void FftConvolver::process_block()
{
    // Only the block's outputs, from overlap on, are read.
    transform->convolve(input.get(), kernel_spectrum.get(), output.get(), overlap);
    // The newest overlap samples are the next block's history; block_size is
    // never below overlap, so the ranges are disjoint.
    std::copy(input.get() + block_size, input.get() + fft_length, input.get());
}

}  // namespace tonecast
