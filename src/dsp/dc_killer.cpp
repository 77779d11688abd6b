/*
 * Filters samples in place with the recursion y = b0 x + b1 x1 - a1 y1, where x1 and y1 are the
 * previous input and output. The setters only recompute the coefficients, and both processing
 * paths work on local copies of the state and store them back at the end, where the next call
 * picks them up.
 */
#include "dsp/dc_killer.h"

#include <cmath>

#include "common/numeric.h"

namespace tonecast {

namespace {
// The offset is added once per block of this many samples.
constexpr int denormal_block = 64;
}

DcKiller::DcKiller()
{
    // Without this b0 and b1 would stay 0 and the filter would give silence until a setter ran.
    update_coefficients();
}

DcKiller::~DcKiller() = default;

void DcKiller::set_sample_freq(float freq)
{
    sample_freq = freq;
    update_coefficients();
}

void DcKiller::set_cutoff_freq(float freq)
{
    cutoff_freq = freq;
    update_coefficients();
}

void DcKiller::update_coefficients()
{
    // Double precision: k is about 1400 at the usual rates, and 1 - k loses
    // most of a float's digits.
    const double k = 1.0 / std::tan(pi * static_cast<double>(cutoff_freq) / static_cast<double>(sample_freq));
    const double n = 1.0 / (1.0 + k);
    // At 44100 Hz and 10 Hz, k is about 1404, b0 about 0.9993 and a1 about -0.9986. Since b1 is
    // exactly -b0, a constant input cancels out and the output decays towards 0.
    b0 = static_cast<float>(k * n);
    b1 = static_cast<float>(-k * n);
    a1 = static_cast<float>((1.0 - k) * n);
}

void DcKiller::process(float* data, int count)
{
    float x1 = prev_input;
    float y1 = prev_output;
    for (int start = 0; start < count; start += denormal_block) {
        const int end = count - start < denormal_block ? count : start + denormal_block;
        for (int i = start; i < end; ++i) {
            const float x = data[i];
            const float y = b1 * x1 + b0 * x - a1 * y1;
            x1 = x;
            y1 = y;
            data[i] = y;
        }
        // Keeps the recursion out of denormals when the input falls silent.
        y1 += denormal_offset;
        // The offset goes into the state after the sample is stored, and its sign alternates so
        // that successive offsets do not add up.
        denormal_offset = -denormal_offset;
    }
    prev_input = x1;
    prev_output = y1;
}

// The two filters and their buffers must be distinct: one filter passed twice would have its state
// overwritten by the second store.
void DcKiller::process_pair(DcKiller& first, float* first_data, DcKiller& second, float* second_data, int count)
{
    float x1 = first.prev_input;
    float y1 = first.prev_output;
    float u1 = second.prev_input;
    float v1 = second.prev_output;
    for (int start = 0; start < count; start += denormal_block) {
        const int end = count - start < denormal_block ? count : start + denormal_block;
        for (int i = start; i < end; ++i) {
            const float x = first_data[i];
            const float u = second_data[i];
            const float y = first.b1 * x1 + first.b0 * x - first.a1 * y1;
            const float v = second.b1 * u1 + second.b0 * u - second.a1 * v1;
            x1 = x;
            y1 = y;
            u1 = u;
            v1 = v;
            first_data[i] = y;
            second_data[i] = v;
        }
        // Each filter flips its own offset, as in process, so a channel can change between the two
        // paths.
        y1 += first.denormal_offset;
        first.denormal_offset = -first.denormal_offset;
        v1 += second.denormal_offset;
        second.denormal_offset = -second.denormal_offset;
    }
    first.prev_input = x1;
    first.prev_output = y1;
    second.prev_input = u1;
    second.prev_output = v1;
}

}  // namespace tonecast
