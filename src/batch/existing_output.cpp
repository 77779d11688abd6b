#include "batch/existing_output.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include "batch/captured_messages.h"
#include "wav/wav_writter.h"

namespace {

constexpr std::size_t kHeaderSize = 44;

// The header as the writer itself writes it, into memory (fmemopen, whose
// stream stays valid unbuffered, as the writer sets it).
std::vector<uint8_t> expected_header(int channel_count, SampleFormat format, double sample_rate, int64_t frames)
{
    char buffer[2 * kHeaderSize] = {};
    std::FILE* stream = fmemopen(buffer, sizeof buffer, "wb");
    if (!stream)
        return {};
    CapturedMessages messages;
    WavWritter writer;
    writer.set_message_sink(&messages);
    if (writer.open(stream, "", channel_count, 0, format, sample_rate, frames) != 0)
        return {};
    writer.abandon();
    return std::vector<uint8_t>(buffer, buffer + kHeaderSize);
}

}  // namespace

bool ExistingOutput::is_complete(const std::string& path, int channel_count, SampleFormat format, double sample_rate,
                                 int64_t frames)
{
    struct stat info {};
    const uint64_t data_size = static_cast<uint64_t>(frames) * static_cast<uint64_t>(channel_count) *
                               static_cast<uint64_t>(WavWritter::get_bytes_per_sample(format));
    if (frames < 0 || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<uint64_t>(info.st_size) != kHeaderSize + data_size)
        return false;
    const std::vector<uint8_t> expected = expected_header(channel_count, format, sample_rate, frames);
    std::vector<uint8_t> found(kHeaderSize);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    const bool read = std::fread(found.data(), 1, found.size(), file) == found.size();
    std::fclose(file);
    return read && expected.size() == kHeaderSize && found == expected;
}
