#pragma once

#include <cstdint>

namespace tonecast {

// A loop in a song's frames: from frame `start` on, every `period` frames
// the same frames come again.
struct Loop {
    int64_t start = 0;
    int64_t period = 0;

    // The frames of the intro and `loops` times the loop.
    int64_t planned_frames(int loops) const { return start + loops * period; }

    bool operator==(const Loop& other) const { return start == other.start && period == other.period; }
    bool operator!=(const Loop& other) const { return !(*this == other); }
};

}  // namespace tonecast
