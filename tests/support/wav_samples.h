#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tonecast {

// The 16-bit samples (all channels interleaved) of a WAV file that the
// program wrote: its 44-byte header skipped.
std::vector<int16_t> read_wav16_samples(const std::string& path);

}  // namespace tonecast
