#pragma once

#include <cstdint>
#include <string>

namespace tonecast {

// Decides whether a FLAC file that an earlier run left is whole, by
// decoding all of it with libFLAC: complete only when every frame decodes
// without an error (no lost sync, bad header or CRC mismatch), the frames
// add up to the sample count that STREAMINFO states, nothing follows the
// last frame, and the decoded
// samples have the MD5 that STREAMINFO states (a file without a count or
// an MD5 cannot show that it is whole). Tags are not covered: FLAC keeps
// no checksum of its metadata. In a build without libFLAC nothing is complete.
class FlacCheck {
public:
    struct Result {
        bool complete = false;
        std::string reason;  // why not; empty when complete
        // What STREAMINFO states, for comparing with the settings.
        int channel_count = 0;
        int bits_per_sample = 0;
        uint32_t sample_rate = 0;
        uint64_t total_frames = 0;
        uint64_t decoded_frames = 0;
    };

    // Whether this build can decode FLAC at all.
    static bool available();

    static Result check(const std::string& path);
};

}  // namespace tonecast
