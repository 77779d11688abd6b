#include "dsp/peak_limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace tonecast {

class PeakLimiterProbe {
public:
    static void limit(PeakLimiter& l, float* const* channels, int channel_count, int count)
    {
        l.limit(channels, channel_count, count);
    }
    static void limit_plain(PeakLimiter& l, float* const* channels, int channel_count, int count)
    {
        l.limit_plain(channels, channel_count, count);
    }
};

namespace {

struct Signal {
    std::vector<float> left, right;
    float* planes[2];
    explicit Signal(int n) : left(static_cast<std::size_t>(n)), right(static_cast<std::size_t>(n)), planes{left.data(), right.data()} {}
};

TEST(PeakLimiter, MusicBelowFullScaleKeepsEveryBit)
{
    Signal s(4096);
    for (int i = 0; i < 4096; ++i) {
        s.left[static_cast<std::size_t>(i)] = 32767.0f * std::sin(0.01f * static_cast<float>(i));
        s.right[static_cast<std::size_t>(i)] = -32767.0f * std::cos(0.013f * static_cast<float>(i)) * 0.999f;
    }
    const std::vector<float> left = s.left, right = s.right;
    PeakLimiter limiter;
    limiter.configure(44100.0);
    limiter.process(s.planes, 2, 4096);
    EXPECT_EQ(s.left, left);
    EXPECT_EQ(s.right, right);
    EXPECT_FALSE(limiter.has_limited());
}

// A peak of 1.2 of full scale on one channel: both channels take the same
// gain, no sample passes the threshold, and the gain then returns to
// exactly 1, after which the samples are untouched again.
TEST(PeakLimiter, PeakOverFullScaleIsHeldAtItAndTheGainRecovers)
{
    const int n = 88200;
    Signal s(n);
    for (int i = 0; i < n; ++i) {
        s.left[static_cast<std::size_t>(i)] = 20000.0f;
        s.right[static_cast<std::size_t>(i)] = -10000.0f;
    }
    s.left[100] = 39321.6f;  // 1.2 of full scale
    PeakLimiter limiter;
    limiter.configure(44100.0);
    for (int start = 0; start < n; start += 1000) {
        float* block[2] = {s.left.data() + start, s.right.data() + start};
        limiter.process(block, 2, std::min(1000, n - start));
    }
    EXPECT_TRUE(limiter.has_limited());
    EXPECT_FLOAT_EQ(s.left[100], PeakLimiter::threshold);
    EXPECT_FLOAT_EQ(s.right[100] / -10000.0f, PeakLimiter::threshold / 39321.6f);  // linked channels
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(s.left[static_cast<std::size_t>(i)], 20000.0f) << i;  // nothing before the peak
    for (float sample : s.left)
        ASSERT_LE(std::fabs(sample), PeakLimiter::threshold);
    // A tenth of a second later the gain has come most of the way back...
    EXPECT_GT(s.left[4510] / 20000.0f, 0.93f);
    EXPECT_LT(s.left[4510] / 20000.0f, 0.95f);
    // ...and after a few release times it is 1 again, bit for bit.
    EXPECT_EQ(limiter.current_gain(), 1.0);
    EXPECT_EQ(s.left[n - 1], 20000.0f);
}

TEST(PeakLimiter, NegativePeaksCountAsMuch)
{
    Signal s(8);
    for (int i = 0; i < 8; ++i)
        s.left[static_cast<std::size_t>(i)] = s.right[static_cast<std::size_t>(i)] = -40000.0f;
    PeakLimiter limiter;
    limiter.configure(8000.0);
    limiter.process(s.planes, 2, 8);
    for (float sample : s.left)
        EXPECT_GE(sample, -PeakLimiter::threshold);
    EXPECT_FLOAT_EQ(s.left[0], -PeakLimiter::threshold);
}

// The chunked path against the plain one, bit for bit: loud square-wave
// stretches (limiting on every sample), quiet ones (recovery and the snap
// to 1), single spikes, over blocks that are no multiple of the chunk.
struct ChunkCase {
    int channels;
    int block;
    float loudness; // of the loud stretches, in full scales
};

class PeakLimiterChunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(PeakLimiterChunks, MatchThePlainPathBitForBit)
{
    const ChunkCase k = GetParam();
    const int n = 60000;
    std::mt19937 random(static_cast<std::uint32_t>(k.channels * 1000 + k.block));
    std::uniform_real_distribution<float> jitter(0.8f, 1.0f);
    std::vector<std::vector<float>> fast(static_cast<std::size_t>(k.channels), std::vector<float>(n));
    for (int c = 0; c < k.channels; ++c)
        for (int i = 0; i < n; ++i) {
            const bool loud = (i / 7000) % 2 == 0;
            const float level = (loud ? k.loudness : 0.3f) * 32767.0f * jitter(random);
            fast[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = ((i / (11 + c)) % 2 ? level : -level) + (i % 9001 == 0 ? 50000.0f : 0.0f);
        }
    std::vector<std::vector<float>> plain = fast;
    PeakLimiter a, b;
    a.configure(44100.0);
    b.configure(44100.0);
    for (int start = 0; start < n; start += k.block) {
        const int count = std::min(k.block, n - start);
        float* pa[6];
        float* pb[6];
        for (int c = 0; c < k.channels; ++c) {
            pa[c] = fast[static_cast<std::size_t>(c)].data() + start;
            pb[c] = plain[static_cast<std::size_t>(c)].data() + start;
        }
        PeakLimiterProbe::limit(a, pa, k.channels, count);
        PeakLimiterProbe::limit_plain(b, pb, k.channels, count);
        ASSERT_EQ(a.current_gain(), b.current_gain()) << start;
    }
    EXPECT_TRUE(a.has_limited());
    EXPECT_EQ(a.has_limited(), b.has_limited());
    for (int c = 0; c < k.channels; ++c)
        EXPECT_EQ(fast[static_cast<std::size_t>(c)], plain[static_cast<std::size_t>(c)]) << c;
}

INSTANTIATE_TEST_SUITE_P(Cases, PeakLimiterChunks,
                         ::testing::Values(ChunkCase{2, 1000, 1.5f}, ChunkCase{2, 64, 1.01f}, ChunkCase{1, 37, 2.0f},
                                           ChunkCase{6, 129, 1.3f}, ChunkCase{2, 1, 1.2f}));

}  // namespace

}  // namespace tonecast
