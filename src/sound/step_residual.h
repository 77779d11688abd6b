#pragma once

namespace tonecast {

// Band-limited unit step minus the ideal step, at 32 points per output
// period over 16 periods (the last value is 0). Made by
// tools/gen_step_residual.py.
constexpr int step_residual_length = 513;
extern const float step_residual[step_residual_length];

}  // namespace tonecast
