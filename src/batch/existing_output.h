#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/enums.h"

namespace tonecast {

// Tells whether an output that an earlier run left holds what this one
// would write: a regular file with the header that the WAV writer writes
// for these settings (format, channels, rate, length) and every frame it
// states, followed in a tagged file by the LIST chunk that ends it; or a
// FLAC file whose STREAMINFO states them, with the MD5 that the encoder
// puts there when it finished. The writer replaces its
// outputs only once they are complete, so anything else (a file cut short,
// another format or length) is converted again.
class ExistingOutput {
public:
    enum class Container { Wav, TaggedWav, Flac };

    // The frames that an existing output's header states, when it can be
    // read: what a song whose end was found while it rendered must hold.
    static std::optional<int64_t> stated_frames(const std::string& path, Container container, int channel_count,
                                                SampleFormat format);
    static bool is_complete(const std::string& path, Container container, int channel_count, SampleFormat format,
                            double sample_rate, int64_t frames);
};

}  // namespace tonecast
