#include "batch/existing_output.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/native_files.h"
#include "wav/wav_writter.h"

namespace {

constexpr std::size_t kHeaderSize = 44;

uint32_t le32(const uint8_t* at)
{
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

uint32_t le16(const uint8_t* at)
{
    return at[0] | at[1] << 8;
}

}  // namespace

// Read field by field (no memory stream that an unbuffered writer could
// write into exists on every system); the tests hold it to the writer's
// own files in every format.
bool ExistingOutput::is_complete(const std::string& path, int channel_count, SampleFormat format, double sample_rate,
                                 int64_t frames)
{
    if (frames < 0)
        return false;
    const uint32_t bytes_per_sample = static_cast<uint32_t>(WavWritter::get_bytes_per_sample(format));
    const uint32_t block = bytes_per_sample * static_cast<uint32_t>(channel_count);
    const uint64_t data_size = static_cast<uint64_t>(frames) * block;
    const double rounded = std::floor(sample_rate + 0.5);
    const uint32_t rate = rounded >= 0.0 && rounded <= 4294967295.0 ? static_cast<uint32_t>(rounded) : 0;

    std::FILE* file = native::open_file(path, "rb");
    if (!file)
        return false;
    const std::optional<uint64_t> size = native::regular_file_size(file);
    uint8_t header[kHeaderSize];
    const bool read = size && *size == kHeaderSize + data_size && std::fread(header, 1, kHeaderSize, file) == kHeaderSize;
    std::fclose(file);
    return read && std::memcmp(header, "RIFF", 4) == 0 && le32(header + 4) == data_size + 36 &&
           std::memcmp(header + 8, "WAVEfmt ", 8) == 0 && le32(header + 16) == 16 &&
           le16(header + 20) == (format == SampleFormat::Float32 ? 3u : 1u) &&
           le16(header + 22) == static_cast<uint32_t>(channel_count) && le32(header + 24) == rate &&
           le32(header + 28) == static_cast<uint32_t>(rate * static_cast<uint64_t>(block)) &&
           le16(header + 32) == block && le16(header + 34) == bytes_per_sample * 8 &&
           std::memcmp(header + 36, "data", 4) == 0 && le32(header + 40) == data_size;
}
