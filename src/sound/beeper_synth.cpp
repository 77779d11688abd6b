#include "sound/beeper_synth.h"

#include <algorithm>

#include "sound/resampler_sqr.h"
#include "sound/step_residual.h"

namespace {

constexpr int fraction_bits = 27;
constexpr float fraction_scale = 1.0f / 134217728.0f;  // 2^-27

}  // namespace

BeeperSynth::BeeperSynth() = default;

BeeperSynth::~BeeperSynth() = default;

void BeeperSynth::set_buffer_size(int max_ahead)
{
    std::size_t size = 1;
    while (size < static_cast<std::size_t>(max_ahead) + ResamplerSqr::taps + 1)
        size <<= 1;
    residual.assign(size, 0.0f);
    change.assign(size, 0.0f);
    mask = size - 1;
    reset();
}

void BeeperSynth::reset()
{
    std::fill(residual.begin(), residual.end(), 0.0f);
    std::fill(change.begin(), change.end(), 0.0f);
    next_slot = 0;
    level = 0.0f;
    active = false;
}

// The step's residual at the end of slot + k is K at 32 (k + 1 - phase)
// points, interpolated between the two stored points around it, exactly as
// the resamplers place a change of the chip's level.
void BeeperSynth::add_edge(uint64_t time, float delta)
{
    if (residual.empty())
        return;
    const uint64_t slot = std::max(time >> 32, next_slot);
    const uint32_t phase = time >> 32 < next_slot ? 0u : static_cast<uint32_t>(time);
    const int j = static_cast<int>(phase >> fraction_bits);
    const float f = static_cast<float>(phase & ((1u << fraction_bits) - 1)) * fraction_scale;
    change[slot & mask] += delta;
    for (int k = 0; k < ResamplerSqr::taps; ++k) {
        const int at = ResamplerSqr::phases * (k + 1) - j;
        const float value = step_residual[at] + f * (step_residual[at - 1] - step_residual[at]);
        residual[(slot + static_cast<uint64_t>(k)) & mask] += value * delta;
    }
    active = true;
}

void BeeperSynth::take(float* out, int count)
{
    if (residual.empty()) {
        std::fill(out, out + count, 0.0f);
        return;
    }
    for (int i = 0; i < count; ++i, ++next_slot) {
        const std::size_t at = next_slot & mask;
        level += change[at];
        out[i] = level + residual[at];
        change[at] = 0.0f;
        residual[at] = 0.0f;
    }
}
