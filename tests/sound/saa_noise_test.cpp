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

}  // namespace

}  // namespace tonecast
