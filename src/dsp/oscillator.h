#pragma once

#include <cmath>

// A unit vector turned by a fixed angle at each step: the twiddle factors of
// the long transform stages, where a table would cost more cache than the
// few multiplications do.
template <typename T>
struct Oscillator {
    T pos_cos = T(1);
    T pos_sin = T(0);
    T step_cos = T(1);
    T step_sin = T(0);

    void set_step(double angle)
    {
        step_cos = static_cast<T>(std::cos(angle));
        step_sin = static_cast<T>(std::sin(angle));
    }
    // Back to angle 0, at the start of each group of a stage.
    void reset()
    {
        pos_cos = T(1);
        pos_sin = T(0);
    }
    void step()
    {
        const T c = pos_cos;
        const T s = pos_sin;
        pos_cos = c * step_cos - s * step_sin;
        pos_sin = step_cos * s + c * step_sin;
    }
};
