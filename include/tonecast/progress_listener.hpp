#pragma once

#include <cstdint>

namespace tonecast {

// What a program hears of a rendering in progress: the skipped part, then
// the recorded part, block by block (counts in output samples). Every call
// has a default that does nothing.
class ProgressListener {
public:
    enum class Phase { Skipping, Recording };

    virtual ~ProgressListener() = default;
    virtual void phase_started(Phase /*phase*/, int64_t /*total_samples*/) {}
    // After each block that was rendered (and, when recording, written).
    virtual void block_done(Phase /*phase*/, int64_t /*done_samples*/) {}
    virtual void phase_ended(Phase /*phase*/) {}
};

}  // namespace tonecast
