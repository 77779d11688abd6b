/*
 * Supplies repeatable random samples and a plain double-precision convolution to compare a faster
 * one with.
 */
#include "dsp/convolution_reference.h"

#include <random>

namespace tonecast {

std::vector<double> direct_convolution(const std::vector<float>& x, const float* kernel, int kernel_length,
                                       double gain)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t i = 0; i < x.size(); ++i) {
        double sum = 0.0;
        // The j <= i limit treats everything before x[0] as silence: y[0] is gain * kernel[0] *
        // x[0] alone, whatever the kernel length.
        for (size_t j = 0; j < static_cast<size_t>(kernel_length) && j <= i; ++j)
            sum += static_cast<double>(kernel[j]) * x[i - j];
        y[i] = gain * sum;
    }
    return y;
}

std::vector<float> random_samples(int count, unsigned seed, float amplitude)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> v(static_cast<size_t>(count));
    for (float& x : v)
        x = dist(gen);
    return v;
}

}  // namespace tonecast
