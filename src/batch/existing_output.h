#pragma once

#include <cstdint>
#include <string>

#include "common/enums.h"

// Tells whether an output that an earlier run left holds what this one
// would write: a regular file with the header that the WAV writer writes
// for these settings (format, channels, rate, length) and every frame it
// states. The writer replaces its
// outputs only once they are complete, so anything else (a file cut short,
// another format or length) is converted again.
class ExistingOutput {
public:
    static bool is_complete(const std::string& path, int channel_count, SampleFormat format, double sample_rate,
                            int64_t frames);
};
