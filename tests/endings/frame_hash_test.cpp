#include "endings/frame_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace tonecast {

namespace {

using tonecast::FrameHash;

const uint8_t fo[] = {'f', 'o'};

// The published FNV-1a 64 value of "foobar", its last four bytes given as
// the speaker level: the algorithm and the level's byte order at once.
TEST(FrameHash, IsFnv1aWithTheLevelLeastSignificantByteFirst)
{
    const int32_t obar = 'o' | 'b' << 8 | 'a' << 16 | 'r' << 24;
    EXPECT_EQ(FrameHash::of(fo, 2, obar), 0x85944171f73967e8ull);
}

TEST(FrameHash, ChipsAddedOneAfterAnotherHashAsOneArray)
{
    const uint8_t both[] = {1, 2, 3, 4, 5, 6};
    const uint64_t whole = FrameHash::of(both, 6, 1);
    EXPECT_EQ(FrameHash().add(both, 2).add(both + 2, 4).finish(1), whole);
    FrameHash partial;
    partial.add(both, 6);
    EXPECT_EQ(partial.finish(1), whole);
    EXPECT_NE(partial.finish(0), whole);
}

// Every register value and the speaker's two levels, in each byte of a
// 14-register frame: no two of these neighbouring states collide.
TEST(FrameHash, NeighbouringStatesDiffer)
{
    std::set<uint64_t> seen;
    size_t made = 0;
    for (int level = 0; level < 2; ++level)
        for (size_t at = 0; at < 14; ++at)
            for (int value = 1; value < 256; ++value) {
                std::vector<uint8_t> regs(14, 0);
                regs[at] = static_cast<uint8_t>(value);
                seen.insert(FrameHash::of(regs.data(), regs.size(), level));
                ++made;
            }
    const std::vector<uint8_t> zero(14, 0);
    seen.insert(FrameHash::of(zero.data(), zero.size(), 0));
    seen.insert(FrameHash::of(zero.data(), zero.size(), 1));
    EXPECT_EQ(seen.size(), made + 2);
}

}  // namespace

}  // namespace tonecast
