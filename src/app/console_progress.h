#pragma once

#include <cstdint>

#include "convert/progress_listener.h"

namespace tonecast {

class Console;

// tonecast's progress lines: "Skipping" with a dot per rendered block, then
// "Generating" with a dot per 16384 recorded samples.
class ConsoleProgress final : public ProgressListener {
public:
    explicit ConsoleProgress(Console& target) : console(target) {}

    void phase_started(Phase phase, int64_t total_samples) override;
    void block_done(Phase phase, int64_t done_samples) override;
    void phase_ended(Phase phase) override;

private:
    static constexpr int64_t dot_interval = 16384;

    Console& console;
    int64_t next_dot = dot_interval;
};

}  // namespace tonecast
