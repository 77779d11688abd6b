#pragma once

#include <cstdint>
#include <vector>

#include "sound/resampler_sqr.h"

namespace tonecast {

// Test access to the resampler's state, and its push written out one input
// sample at a time, as the reference for the run-ahead push.
class ResamplerSqrProbe {
public:
    static int push_literal(ResamplerSqr& r, const int16_t* input, int count);
    // write_pos, available, phase, last_input, step.
    static std::vector<int64_t> state(const ResamplerSqr& r);
    static uint32_t phase(const ResamplerSqr& r) { return r.phase; }
    static uint32_t step(const ResamplerSqr& r) { return r.step; }
};

}  // namespace tonecast
