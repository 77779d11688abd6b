/*
 * Feeds random samples through the FFT convolver block by block and compares the joined output
 * with a direct convolution, for kernels of 2 to 2048 samples. It also checks the sizes the
 * convolver picks, that processing a block allocates nothing, and the state before a kernel is
 * set.
 */
#include "dsp/fft_convolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "dsp/allocation_counter.h"
#include "dsp/convolution_reference.h"

namespace tonecast {

namespace {

// In each listed case block_size is fft_length - kernel_length + 1, and fft_length is the smallest
// power of two not below 2 * (kernel_length - 1). For a kernel of 6 that gives 16, and blocks of
// 11.
struct Shape {
    int kernel_length;
    int fft_length;
    int block_size;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Shape.
void PrintTo(const Shape& s, std::ostream* os)
{
    *os << "L " << s.kernel_length << ", N " << s.fft_length << ", B " << s.block_size;
}

class FftConvolverShapes : public ::testing::TestWithParam<Shape> {};

}  // namespace

TEST_P(FftConvolverShapes, BlocksFormOneContinuousConvolution)
{
    const Shape shape = GetParam();
    const std::vector<float> kernel = random_samples(shape.kernel_length, 3, 1.0f);
    const float gain = 0.75f;
    FftConvolver conv;
    conv.set_impulse(shape.kernel_length, kernel.data(), gain);
    ASSERT_EQ(conv.get_fft_length(), shape.fft_length);
    ASSERT_EQ(conv.get_block_size(), shape.block_size);

    const int blocks = 5;
    const std::vector<float> x = random_samples(blocks * shape.block_size, 4, 1000.0f);
    // Computed over all blocks at once, so history lost between two blocks would show.
    const std::vector<double> ref = direct_convolution(x, kernel.data(), shape.kernel_length, gain);
    // The tolerance follows the largest output; starting at 1 keeps it from shrinking to nothing.
    double scale = 1.0;
    for (double v : ref)
        scale = std::max(scale, std::fabs(v));

    std::vector<float> y;
    for (int b = 0; b < blocks; ++b) {
        const float* in = &x[static_cast<size_t>(b * shape.block_size)];
        std::copy(in, in + shape.block_size, conv.get_input_buffer());
        // Read right before the call, since the counter covers the whole process and the insert
        // below may allocate.
        const size_t before = allocation_count();
        conv.process_block();
        EXPECT_EQ(allocation_count(), before) << "process_block allocated";
        y.insert(y.end(), conv.get_output_buffer(), conv.get_output_buffer() + shape.block_size);
    }
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR(y[i], ref[i], 2e-6 * scale) << "L " << shape.kernel_length << ", sample " << i;
}

INSTANTIATE_TEST_SUITE_P(KernelLengths, FftConvolverShapes,
                         ::testing::Values(Shape{2, 2, 1}, Shape{3, 4, 2}, Shape{5, 8, 4}, Shape{6, 16, 11},
                                           Shape{17, 32, 16}, Shape{128, 256, 129}, Shape{129, 256, 128},
                                           Shape{2048, 4096, 2049}),
                         [](const ::testing::TestParamInfo<Shape>& param_info) {
                             // Test names must be unique, so no two shapes may share a kernel
                             // length.
                             return "L" + std::to_string(param_info.param.kernel_length);
                         });

TEST(FftConvolver, EmptyUntilAKernelIsSet)
{
    FftConvolver conv;
    EXPECT_EQ(conv.get_block_size(), 0);
    EXPECT_EQ(conv.get_input_buffer(), nullptr);
    EXPECT_EQ(conv.get_output_buffer(), nullptr);
}

}  // namespace tonecast
