#pragma once

#include <cstdint>
#include <vector>

#include "tonecast/progress_listener.hpp"

namespace tonecast {

// Records what a rendering tells its listener: the phases with their
// totals, the last recorded count and the number of blocks.
class CountingProgress final : public ProgressListener {
public:
    void phase_started(Phase phase, int64_t total) override
    {
        started.push_back(phase);
        totals.push_back(total);
    }
    void block_done(Phase phase, int64_t done) override
    {
        if (phase == Phase::Recording)
            last_recorded = done;
        ++blocks;
    }
    std::vector<Phase> started;
    std::vector<int64_t> totals;
    int64_t last_recorded = 0;
    int blocks = 0;
};

}  // namespace tonecast
