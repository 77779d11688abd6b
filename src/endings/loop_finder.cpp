#include "endings/loop_finder.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

namespace tonecast {

LoopFinder::LoopFinder(int min_period_frames, int max_frames_taken)
    : min_period(min_period_frames), max_frames(max_frames_taken), max_period(max_frames_taken / 2)
{
    if (min_period < 1 || max_frames < 0)
        throw std::invalid_argument("loop finder: the period needs a frame and the limit cannot be negative");
    history.assign(static_cast<std::size_t>(max_frames), 0);
    if (max_period >= min_period)
        runs.assign(static_cast<std::size_t>(max_period - min_period + 1), 0);
}

bool LoopFinder::feed(uint64_t hash)
{
    if (found || taken >= max_frames)
        return found.has_value();
    history[static_cast<std::size_t>(max_frames - 1 - taken)] = hash;
    const int top = std::min(taken, max_period);
    if (top >= min_period)
        check_periods(hash, top);
    ++taken;
    return found.has_value();
}

// Periods min_period .. top, for the frame `taken`. The loop over them only
// counts (and vectorises); the rare frame that confirms a period is then
// searched for the smallest one.
void LoopFinder::check_periods(uint64_t hash, int top)
{
    const uint64_t* back = history.data() + (max_frames - 1 - taken);  // back[p]: the frame p before
    uint32_t* run = runs.data();
    const int count = top - min_period + 1;
    bool confirmed = false;
    for (int k = 0; k < count; ++k) {
        const uint32_t r = back[k + min_period] == hash ? run[k] + 1 : 0;
        run[k] = r;
        confirmed |= r >= static_cast<uint32_t>(k + min_period);
    }
    if (!confirmed)
        return;
    for (int k = 0; k < count; ++k) {
        const int64_t p = k + min_period;
        // A run grows by one a frame, so the first to reach p holds p frames.
        if (run[k] >= static_cast<uint32_t>(p)) {
            found = Loop{taken + 1 - 2 * p, p};
            return;
        }
    }
}

}  // namespace tonecast
