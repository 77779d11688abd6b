#include "sound/saa_noise.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace tonecast {

namespace {

// Many steps at once against as many single steps, bit for bit: every
// count up to a few batches (a batch's edge, a part batch after full
// ones), from the seed and from registers full of ones and of random bits.
TEST(SaaNoise, StepsAtOnceMatchSingleSteps)
{
    std::mt19937 random(7);
    const auto bits = [&random] { return static_cast<uint32_t>(random()) & saa_noise::mask; };
    const uint32_t starts[] = {1u, saa_noise::mask, 0x400000u, bits(), bits()};
    for (uint32_t start : starts) {
        for (int steps = 0; steps <= 3 * saa_noise::most_at_once + 1; ++steps) {
            uint32_t plain = start, batched = start;
            uint8_t plain_bit = 2, batched_bit = 2;  // 2: untouched by zero steps
            for (int k = 0; k < steps; ++k)
                saa_noise::step(plain, plain_bit);
            saa_noise::advance(batched, batched_bit, steps);
            ASSERT_EQ(batched, plain) << start << " " << steps;
            ASSERT_EQ(batched_bit, plain_bit) << start << " " << steps;
        }
    }
}

// The look-ahead against stepping: the reported steps keep the bit and
// the step after them changes it, unless the look stopped at its limit.
TEST(SaaNoise, StepsKeepingTheBitEndAtTheFirstChange)
{
    uint32_t shift = 1;
    uint8_t bit = 0;
    int seen_limit = 0, seen_zero = 0;
    for (int n = 0; n < 20000; ++n) {
        const int kept = saa_noise::steps_keeping_bit(shift, bit);
        uint32_t s = shift;
        uint8_t b = bit;
        for (int k = 0; k < kept; ++k) {
            saa_noise::step(s, b);
            ASSERT_EQ(b, bit) << n << " " << k;
        }
        saa_noise::step(s, b);
        if (kept < saa_noise::most_at_once - 1) {
            ASSERT_NE(b, bit) << n;
        }
        seen_limit += kept == saa_noise::most_at_once - 1;
        seen_zero += kept == 0;
        saa_noise::step(shift, bit);
    }
    EXPECT_GT(seen_limit, 0);  // from the seed: a long run of zeros
    EXPECT_GT(seen_zero, 0);
}

}  // namespace

}  // namespace tonecast
