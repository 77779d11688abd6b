#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "endings/loop.h"

namespace tonecast {

// Finds where a song starts over, from one hash per interrupt frame (see
// FrameHash), as the frames arrive. A loop (s, p) is there when frames
// s .. s+p-1 equal frames s+p .. s+2p-1, hash for hash, with p at least
// min_period. The loop reported is the first one confirmed: the smallest
// s + 2p, and of those the smallest p (a loop of p also repeats with 2p, so
// a plain loop is never reported at a multiple of its period). A period
// below min_period shows up as its smallest multiple that is not.
//
// For each period it keeps the run of frames i with hash(i) == hash(i - p)
// that ends at the newest frame: a loop of period p is confirmed when that
// run reaches p. Each frame costs one comparison per period, so n frames
// cost O(n * P) with P = max_frames / 2 - min_period + 1 periods. Memory is
// the hashes and one counter per period, all sized here.
class LoopFinder {
public:
    // min_period at least 1; frames after max_frames are not taken, so the
    // loops found are those with s + 2p <= max_frames.
    LoopFinder(int min_period, int max_frames);

    // Takes the next frame's hash; returns whether a loop is known. Once one
    // is, or max_frames have been taken, further frames are ignored.
    bool feed(uint64_t hash);

    std::optional<Loop> loop() const { return found; }
    int frames() const { return taken; }
    bool full() const { return taken >= max_frames; }

private:
    void check_periods(uint64_t hash, int top);

    int min_period;
    int max_frames;
    int max_period;
    int taken = 0;
    std::optional<Loop> found;
    // Frame i is kept at max_frames - 1 - i, so that the frames p back from
    // the newest one lie at rising addresses as p rises.
    std::vector<uint64_t> history;
    std::vector<uint32_t> runs;  // runs[p - min_period]
};

}  // namespace tonecast
