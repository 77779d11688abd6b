#include "sound/beeper_synth.h"

#include <algorithm>

#include "sound/resampler_sqr.h"

namespace tonecast {

namespace {

constexpr int fraction_bits = 27;
constexpr float fraction_scale = 1.0f / 134217728.0f;  // 2^-27
constexpr int taps = ResamplerSqr::taps;

}  // namespace

BeeperSynth::BeeperSynth() = default;

BeeperSynth::~BeeperSynth() = default;

void BeeperSynth::set_buffer_size(int max_ahead)
{
    // Room for every slot an edge may reach ahead of the reader, with a
    // wide margin: a slot is never written for the lap after the next.
    std::size_t size = 64;
    while (size < static_cast<std::size_t>(max_ahead) + 4 * taps)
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

// The step's residual at the end of slot + k, for its 16 slots, is the row
// of the resamplers' table for its phase, interpolated towards the next
// row, exactly as the resamplers place a change of the chip's level. The
// taps are written in one run, or two where the ring wraps.
void BeeperSynth::add_edge(uint64_t time, float delta)
{
    if (change.empty())
        return;
    const uint64_t slot = std::max(time >> 32, next_slot);
    const uint32_t phase = time >> 32 < next_slot ? 0u : static_cast<uint32_t>(time);
    const int j = static_cast<int>(phase >> fraction_bits);
    const float f = static_cast<float>(phase & ((1u << fraction_bits) - 1)) * fraction_scale;
    const std::size_t at = slot & mask;
    change[at] += delta;
    const float* base = ResamplerSqr::step_row(j);
    const float* slope = ResamplerSqr::slope_row(j);
    float* out = residual.data() + at;
    const std::size_t size = change.size();
    if (at + taps <= size) {
        for (int k = 0; k < taps; ++k)
            out[k] += (base[k] + f * slope[k]) * delta;
    } else {
        const int before_wrap = static_cast<int>(size - at);
        for (int k = 0; k < before_wrap; ++k)
            out[k] += (base[k] + f * slope[k]) * delta;
        for (int k = before_wrap; k < taps; ++k)
            residual[static_cast<std::size_t>(k - before_wrap)] += (base[k] + f * slope[k]) * delta;
    }
    active = true;
}

void BeeperSynth::take(float* out, int count)
{
    if (change.empty()) {
        std::fill(out, out + count, 0.0f);
        return;
    }
    const std::size_t size = change.size();
    while (count > 0) {
        const std::size_t at = next_slot & mask;
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(count), size - at));
        float* residuals = residual.data() + at;
        float* changes = change.data() + at;
        for (int i = 0; i < n; ++i) {
            level += changes[i];
            out[i] = level + residuals[i];
            changes[i] = 0.0f;
            residuals[i] = 0.0f;
        }
        out += n;
        count -= n;
        next_slot += static_cast<uint64_t>(n);
    }
}

}  // namespace tonecast
