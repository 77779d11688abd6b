/*
 * Checks the search for the first repeated stretch in a sequence of 64-bit frame values. Small
 * builders make sequences with known repeats, find() runs LoopFinder over them frame by frame, and
 * reference() works out the answer by brute force. The table cases hold the finder, a hand-written
 * answer and the brute force against each other, while the random trials compare just the finder
 * and the brute force. The remaining tests cover when feeding stops, planned lengths, refused
 * arguments and allocations.
 */
#include "endings/loop_finder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <vector>

#include "dsp/allocation_counter.h"

namespace tonecast {

namespace {

using tonecast::Loop;
using tonecast::LoopFinder;

using Frames = std::vector<uint64_t>;

// `count` frames that never repeat, from `first` on.
Frames counter(uint64_t first, int count)
{
    Frames v;
    for (int i = 0; i < count; ++i)
        v.push_back(first + static_cast<uint64_t>(i));
    return v;
}

// An intro of distinct frames and then `times` copies of a body of distinct frames.
Frames intro_and_loop(int intro, int body, int times)
{
    // The two value ranges stay apart for intros of up to a million frames, so no intro frame
    // equals a body frame and the loop cannot start early: (7, 13, 3) gives 46 frames with the
    // loop at 7, confirmed after 7 + 2 * 13 = 33.
    Frames v = counter(1000000, intro);
    const Frames b = counter(2000000, body);
    for (int t = 0; t < times; ++t)
        v.insert(v.end(), b.begin(), b.end());
    return v;
}

// Feeds the whole sequence even after a loop is known or the limit is reached, so the answer has
// to survive the surplus frames.
std::optional<Loop> find(const Frames& frames, int min_period, int max_frames)
{
    LoopFinder finder(min_period, max_frames);
    for (uint64_t h : frames)
        finder.feed(h);
    return finder.loop();
}

// The definition itself: frame by frame, the first end s + 2p at which some
// period p >= min_period has frames s .. s+p-1 equal to s+p .. s+2p-1, and of
// those the smallest p.
std::optional<Loop> reference(const Frames& frames, int min_period, int max_frames)
{
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(frames.size()), max_frames);
    // The end runs outermost and the period upwards, so the first match has the earliest end and,
    // at that end, the smallest period. In 0 1 1 0 1 0 1 1 0 1 with a minimum of 3, periods 3 and
    // 5 both match at end 10, and Loop{4, 3} is returned.
    for (int64_t end = 2; end <= n; ++end)
        for (int64_t p = min_period; 2 * p <= end; ++p) {
            // The loop condition 2 * p <= end keeps s from going negative, and s + p + k stays
            // below end.
            const int64_t s = end - 2 * p;
            bool equal = true;
            for (int64_t k = 0; k < p && equal; ++k)
                equal = frames[static_cast<size_t>(s + k)] == frames[static_cast<size_t>(s + p + k)];
            if (equal)
                return Loop{s, p};
        }
    return std::nullopt;
}

Frames with(Frames v, size_t at, uint64_t value)
{
    v[at] = value;
    return v;
}

Frames concat(Frames a, const Frames& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Frames repeat(const Frames& body, int times)
{
    Frames v;
    for (int t = 0; t < times; ++t)
        v = concat(v, body);
    return v;
}

struct Case {
    const char* name;
    Frames frames;
    int min_period;
    int max_frames;
    std::optional<Loop> loop;
};

// Failures name the case.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// A loop is confirmed once start + 2 * period frames are in. Frames 7 8 9 repeated from 5 with a
// minimum of 10 give period 12, the first multiple of 3 that is long enough; changing frame 18 in
// a loop of 10 makes 19 the earliest start.
std::vector<Case> cases()
{
    const Frames abc = {7, 8, 9};
    const Frames body8 = counter(500, 8);
    return {
        {"intro and loop", intro_and_loop(7, 13, 3), 5, 1000, Loop{7, 13}},
        {"a loop from the first frame", intro_and_loop(0, 10, 2), 10, 1000, Loop{0, 10}},
        {"the loop exactly twice is enough", intro_and_loop(4, 10, 2), 10, 1000, Loop{4, 10}},
        {"less than twice is not", with(intro_and_loop(4, 10, 2), 23, 1), 10, 1000, std::nullopt},
        {"a free-running counter", counter(0, 2000), 5, 2000, std::nullopt},
        {"a period below the minimum: its smallest multiple above", concat(counter(0, 5), repeat(abc, 20)), 10, 1000,
         Loop{5, 12}},
        {"the double period also matches: the period wins", concat(counter(0, 5), repeat(body8, 8)), 4, 1000,
         Loop{5, 8}},
        {"below the minimum, the double period", concat(counter(0, 5), repeat(body8, 8)), 9, 1000, Loop{5, 16}},
        {"two periods confirmed by one frame: the smaller wins", {0, 1, 1, 0, 1, 0, 1, 1, 0, 1}, 3, 1000, Loop{4, 3}},
        {"a steady state", concat(counter(0, 3), Frames(40, 42)), 5, 1000, Loop{3, 5}},
        {"a sequence that repeats late", intro_and_loop(500, 40, 2), 30, 1000, Loop{500, 40}},
        {"one changed frame moves the start past it", with(intro_and_loop(5, 10, 4), 18, 1), 10, 1000,
         Loop{19, 10}},
        {"a loop confirmed one frame past the limit", intro_and_loop(50, 40, 3), 20, 129, std::nullopt},
        {"a loop confirmed at the limit", intro_and_loop(50, 40, 3), 20, 130, Loop{50, 40}},
        {"the longest period within the limit", intro_and_loop(0, 20, 3), 5, 40, Loop{0, 20}},
        {"a limit below two minimum periods", intro_and_loop(0, 10, 5), 10, 19, std::nullopt},
    };
}

class LoopFinderCases : public ::testing::TestWithParam<Case> {};

TEST_P(LoopFinderCases, FindsTheFirstConfirmedLoop)
{
    const Case& c = GetParam();
    // Stops the case here if the row itself is wrong, so a bad expectation is not taken for a
    // failure of the finder.
    ASSERT_EQ(reference(c.frames, c.min_period, c.max_frames), c.loop) << "the table disagrees with the definition";
    EXPECT_EQ(find(c.frames, c.min_period, c.max_frames), c.loop);
}

INSTANTIATE_TEST_SUITE_P(LoopFinder, LoopFinderCases, ::testing::ValuesIn(cases()));

// Few distinct frames make many accidental repeats of every period, and so
// many ties between periods and near misses; each sequence starts with a
// random intro and ends with a planted loop so that most have one to find.
TEST(LoopFinder, AgreesWithTheDefinitionOnRandomSequences)
{
    // The fixed seed lets a failing trial number be reproduced with the same standard library.
    std::mt19937 gen(12345);
    for (int trial = 0; trial < 2000; ++trial) {
        const int alphabet = 2 + trial % 3;
        const int min_period = 1 + trial % 7;
        std::uniform_int_distribution<int> symbol(0, alphabet - 1);
        Frames frames;
        const int intro = 20 + trial % 60;
        for (int i = 0; i < intro; ++i)
            frames.push_back(static_cast<uint64_t>(symbol(gen)));
        Frames body;
        for (int i = 0; i < 5 + trial % 20; ++i)
            body.push_back(static_cast<uint64_t>(symbol(gen)));
        frames = concat(frames, repeat(body, 3));
        // Cuts 0 to 10 frames off the end, so the limit often falls inside the planted loop and
        // both searches must respect it.
        const int max_frames = static_cast<int>(frames.size()) - trial % 11;
        ASSERT_EQ(find(frames, min_period, max_frames), reference(frames, min_period, max_frames))
            << "trial " << trial;
    }
}

TEST(LoopFinder, StopsTakingFramesOnceFoundOrFull)
{
    LoopFinder finder(3, 100);
    const Frames frames = intro_and_loop(2, 3, 4);
    int found_after = 0;
    for (uint64_t h : frames)
        if (!finder.loop()) {
            const bool known = finder.feed(h);
            EXPECT_EQ(known, finder.loop().has_value());
            ++found_after;
        } else {
            EXPECT_TRUE(finder.feed(h));
        }
    // Two intro frames and two bodies of 3 confirm the loop at frame 8; the other 6 of the 14 take
    // the else branch, where feed() still returns true but frames() no longer grows.
    EXPECT_EQ(found_after, 8);
    EXPECT_EQ(finder.frames(), 8);
    EXPECT_EQ(finder.loop(), (Loop{2, 3}));
    EXPECT_FALSE(finder.full());

    LoopFinder small(3, 10);
    for (uint64_t h : counter(0, 20))
        EXPECT_FALSE(small.feed(h));
    EXPECT_EQ(small.frames(), 10);
    EXPECT_TRUE(small.full());
}

TEST(LoopFinder, PlansTheIntroAndTheLoops)
{
    const Loop loop{7, 13};
    EXPECT_EQ(loop.planned_frames(1), 20);
    EXPECT_EQ(loop.planned_frames(2), 33);
    EXPECT_EQ(loop.planned_frames(3), 46);
}

TEST(LoopFinder, RefusesAPeriodOfNoFrames)
{
    EXPECT_THROW(LoopFinder(0, 100), std::invalid_argument);
    EXPECT_THROW(LoopFinder(5, -1), std::invalid_argument);
    EXPECT_NO_THROW(LoopFinder(5, 0));
}

TEST(LoopFinder, FeedingAllocatesNothing)
{
    LoopFinder finder(50, 9000);
    const size_t before = allocation_count();
    // The multiplier is odd, so the products modulo 2^64 are all different: no loop turns up and
    // the finder runs up to its limit.
    for (uint64_t i = 0; i < 9000; ++i)
        finder.feed(i * 0x9e3779b97f4a7c15ull);
    EXPECT_EQ(allocation_count(), before);
    EXPECT_FALSE(finder.loop());
    EXPECT_TRUE(finder.full());
}

}  // namespace

}  // namespace tonecast
