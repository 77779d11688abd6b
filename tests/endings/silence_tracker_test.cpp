/*
 * Checks how SilenceTracker places the first and last sounding sample and the end of a song in
 * blocks of float samples. Channels are written as runs, expanded by channel() and cut into blocks
 * by track(), which hands each block over with its absolute position. The table is run at several
 * block sizes, since the result must not depend on where a block ends. The other tests cover a
 * later starting position, the clamped end, refused calls and allocations.
 */
#include "endings/silence_tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "dsp/allocation_counter.h"

namespace tonecast {

namespace {

using tonecast::SilenceTracker;

// At 100 samples a second, one second is 100 samples.
constexpr double rate = 100.0;

// A channel as runs of (samples, level).
using Runs = std::vector<std::pair<int, float>>;

// Lays the runs end to end: {10, 500}, {199, 0} becomes 209 samples, with the sound at 0 to 9 and
// the silence at 10 to 208.
std::vector<float> channel(const Runs& runs)
{
    std::vector<float> v;
    for (const auto& run : runs)
        v.insert(v.end(), static_cast<size_t>(run.first), run.second);
    return v;
}

// Feeds the channels (all of one length) in blocks of `block` samples from `start` on.
SilenceTracker track(const std::vector<std::vector<float>>& channels, double silence_seconds, int block,
                     int64_t start = 0)
{
    SilenceTracker tracker(rate, silence_seconds);
    const int length = static_cast<int>(channels[0].size());
    std::vector<const float*> pointers(channels.size());
    // The last block may be shorter: 210 samples in blocks of 64 are fed as 64, 64, 64 and 18.
    for (int at = 0; at < length; at += block) {
        for (size_t c = 0; c < channels.size(); ++c)
            pointers[c] = channels[c].data() + at;
        tracker.feed(pointers.data(), static_cast<int>(channels.size()), std::min(block, length - at), start + at);
    }
    return tracker;
}

struct Case {
    const char* name;
    std::vector<Runs> channels;
    double silence_seconds;
    // first and last are the positions of sounding samples themselves, while end is one past the
    // last sample kept. With sound up to sample 9 and one second of 100 samples kept after it, end
    // is 9 + 1 + 100 = 110.
    std::optional<int64_t> first, last, end;
};

// Failures name the case.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

const std::optional<int64_t> none;

// A sample counts as sound from a magnitude of 1.0 on, and time is silent only while no channel
// sounds. In the last row the channels sound at 0 to 9 and 150 to 159; the gap of 140 is below the
// 200 asked for, so the end follows the second sound, at 260.
const Case cases[] = {
    {"quiet passages shorter than the silence", {{{10, 500.0f}, {199, 0.0f}, {10, -500.0f}, {150, 0.0f}}}, 2.0, 0, 218,
     none},
    {"silence as long as asked for ends the song", {{{10, 500.0f}, {200, 0.0f}}}, 2.0, 0, 9, 110},
    {"one sample less does not", {{{10, 500.0f}, {199, 0.0f}}}, 2.0, 0, 9, none},
    {"the first long silence ends it, later sound does not undo it",
     {{{20, 500.0f}, {250, 0.0f}, {20, 500.0f}, {250, 0.0f}}}, 2.0, 0, 289, 120},
    {"a long silence in the middle of a block, sound after it", {{{5, 500.0f}, {210, 0.0f}, {3, 500.0f}}}, 2.0, 0,
     217, 105},
    {"silence before the first sound never ends it", {{{300, 0.0f}, {10, 500.0f}, {50, 0.0f}}}, 2.0, 300, 309, none},
    {"never sounding", {{{500, 0.0f}}}, 2.0, none, none, none},
    {"a steady level below one step is silence", {{{10, 1.0f}, {120, 0.999f}, {100, -0.999f}}}, 2.0, 0, 9, 110},
    {"one step either way is sound", {{{10, 0.0f}, {1, -1.0f}, {100, 0.5f}, {1, 1.0f}, {10, 0.0f}}}, 2.0, 10, 111,
     none},
    {"silence off", {{{10, 500.0f}, {400, 0.0f}}}, 0.0, 0, 9, none},
    {"an end one second on, past what was rendered, is clamped", {{{10, 500.0f}, {60, 0.0f}}}, 0.5, 0, 9, 70},
    {"only one channel sounds", {{{400, 0.0f}}, {{40, 0.0f}, {10, -300.0f}, {350, 0.0f}}}, 2.0, 40, 49, 150},
    {"the channels sound in turn: no silence between them",
     {{{10, 300.0f}, {390, 0.0f}}, {{150, 0.0f}, {10, 300.0f}, {240, 0.0f}}}, 2.0, 0, 159, 260},
};

class SilenceTrackerCases : public ::testing::TestWithParam<Case> {};

// Every case in blocks of one sample, of sizes that split its runs anywhere,
// and in one block: the borders change nothing.
TEST_P(SilenceTrackerCases, FindsTheSoundAndTheEndInAnyBlocks)
{
    const Case& c = GetParam();
    std::vector<std::vector<float>> channels;
    for (const Runs& runs : c.channels)
        channels.push_back(channel(runs));
    // The last size is the full length, which puts the whole recording into a single call.
    for (int block : {1, 7, 64, static_cast<int>(channels[0].size())}) {
        const SilenceTracker tracker = track(channels, c.silence_seconds, block);
        EXPECT_EQ(tracker.first_sound(), c.first) << "blocks of " << block;
        EXPECT_EQ(tracker.last_sound(), c.last) << "blocks of " << block;
        EXPECT_EQ(tracker.end(), c.end) << "blocks of " << block;
        // silence_reached() and end() must agree, also where the end is clamped.
        EXPECT_EQ(tracker.silence_reached(), c.end.has_value()) << "blocks of " << block;
        EXPECT_EQ(tracker.rendered(), static_cast<int64_t>(channels[0].size()));
    }
}

INSTANTIATE_TEST_SUITE_P(SilenceTracker, SilenceTrackerCases, ::testing::ValuesIn(cases));

TEST(SilenceTracker, PositionsAreAbsoluteWhenTheOutputStartsLater)
{
    // The 290 samples start at 1000, so rendered() gives 1290, the position after the last sample
    // and not the number of samples fed. The end is 1039 + 1 + 100 = 1140.
    const std::vector<std::vector<float>> channels = {channel({{30, 0.0f}, {10, 500.0f}, {250, 0.0f}})};
    const SilenceTracker tracker = track(channels, 2.0, 16, 1000);
    EXPECT_EQ(tracker.first_sound(), 1030);
    EXPECT_EQ(tracker.last_sound(), 1039);
    EXPECT_EQ(tracker.end(), 1140);
    const tonecast::SilenceResult r = tracker.result();
    EXPECT_EQ(r.sample_rate, rate);
    EXPECT_EQ(r.rendered, 1290);
    EXPECT_EQ(r.first_sound, 1030);
    EXPECT_EQ(r.last_sound, 1039);
    EXPECT_EQ(r.end, 1140);
}

TEST(SilenceTracker, TheClampedEndGrowsWithWhatIsRendered)
{
    // Half a second is 50 samples. After 30 quiet ones there is no end; after 60 the end should be
    // 110 but only 70 samples exist, so it is 70; once 130 are rendered it settles at 110.
    SilenceTracker tracker(rate, 0.5);
    const std::vector<float> sound(10, 500.0f), quiet(30, 0.0f);
    const float* s = sound.data();
    const float* q = quiet.data();
    tracker.feed(&s, 1, 10, 0);
    tracker.feed(&q, 1, 30, 10);
    EXPECT_FALSE(tracker.end());
    tracker.feed(&q, 1, 30, 40);
    EXPECT_EQ(tracker.end(), 70);
    tracker.feed(&q, 1, 30, 70);
    tracker.feed(&q, 1, 30, 100);
    EXPECT_EQ(tracker.end(), 110);
}

TEST(SilenceTracker, RefusesBlocksThatDoNotFollowAndBadSettings)
{
    SilenceTracker tracker(rate, 2.0);
    const std::vector<float> block(10, 0.0f);
    const float* p = block.data();
    // The first block may start anywhere; after it the next position must be 15. 14 would overlap
    // and 16 would leave a gap.
    tracker.feed(&p, 1, 10, 5);
    EXPECT_THROW(tracker.feed(&p, 1, 10, 14), std::invalid_argument);
    EXPECT_THROW(tracker.feed(&p, 1, 10, 16), std::invalid_argument);
    EXPECT_THROW(tracker.feed(&p, 0, 10, 15), std::invalid_argument);
    // Accepting 15 now shows that the refused calls did not move the expected position.
    EXPECT_NO_THROW(tracker.feed(&p, 1, 10, 15));
    EXPECT_THROW(SilenceTracker(0.0, 2.0), std::invalid_argument);
    EXPECT_THROW(SilenceTracker(rate, -1.0), std::invalid_argument);
}

TEST(SilenceTracker, FeedingAllocatesNothing)
{
    SilenceTracker tracker(44100.0, 5.0);
    const std::vector<float> loud(512, 1000.0f), quiet(512, 0.0f);
    const float* sounding[2] = {loud.data(), quiet.data()};
    const float* silent[2] = {quiet.data(), quiet.data()};
    // The tracker and the sample vectors are built before the count is taken, so only feed() is
    // measured.
    const size_t before = allocation_count();
    for (int i = 0; i < 1000; ++i)
        tracker.feed(i < 10 ? sounding : silent, 2, 512, int64_t{512} * i);
    EXPECT_EQ(allocation_count(), before);
    // Five seconds are 220500 samples, and the 990 silent blocks bring 506880.
    EXPECT_TRUE(tracker.silence_reached());
}

}  // namespace

}  // namespace tonecast
