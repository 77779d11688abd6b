/*
 * Pairs the bytes from offset 44 on, low byte first; a shorter file gives no samples and an odd
 * last byte is dropped.
 */
#include "support/wav_samples.h"

#include "support/temp_dir.h"

namespace tonecast {

std::vector<int16_t> read_wav16_samples(const std::string& path)
{
    const std::vector<uint8_t> bytes = read_file(path);
    std::vector<int16_t> samples;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        samples.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
    return samples;
}

}  // namespace tonecast
