#pragma once

#include <vector>

namespace tonecast {

// Direct linear convolution in double, starting from silence:
// y[i] = gain * sum_j kernel[j] * x[i - j], for i = 0 ... x.size() - 1.
std::vector<double> direct_convolution(const std::vector<float>& x, const float* kernel, int kernel_length,
                                       double gain);

std::vector<float> random_samples(int count, unsigned seed, float amplitude);

}  // namespace tonecast
