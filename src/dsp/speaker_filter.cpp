#include "dsp/speaker_filter.h"

#include <algorithm>
#include <cmath>

#include "dsp/speaker_kernels.h"

namespace {
// Level of the speaker against the unit-energy kernels; the resonances
// reach +10 dB, and the clipper keeps the input within +-12288.
constexpr float speaker_gain = 0.5f;
constexpr float saturation_level = 12288.0f;
constexpr float saturation_scale = 1.0f / 12288.0f;
}  // namespace

SpeakerFilter::SpeakerFilter() = default;

SpeakerFilter::~SpeakerFilter() = default;

void SpeakerFilter::set_mode(int mode)
{
    switch (mode) {
    case 0:
        convolver.set_impulse(speaker_kernel_128_length, speaker_kernel_128, speaker_gain);
        break;
    case 1:
        convolver.set_impulse(speaker_kernel_512_length, speaker_kernel_512, speaker_gain);
        break;
    case 2:
        convolver.set_impulse(speaker_kernel_2048_length, speaker_kernel_2048, speaker_gain);
        break;
    default:
        break;
    }
}

void SpeakerFilter::process(int count)
{
    const int block = convolver.get_block_size();
    if (block == 0)
        return;
    if (count < block) {
        float* in = convolver.get_input_buffer();
        std::fill(in + std::max(count, 0), in + block, 0.0f);
    }
    convolver.process_block();
}

void SpeakerFilter::saturate(float* data, int count)
{
    for (int i = 0; i < count; ++i)
        data[i] = static_cast<float>(saturation_level * std::tanh(static_cast<double>(data[i] * saturation_scale)));
}
