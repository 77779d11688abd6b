/*
 * Judges an output left on disk by its headers, without decoding samples. Both entry points open
 * the path, read from its start and close it again, sharing no state; a file that cannot be opened
 * or recognised gives false or no value. stated_frames only extracts a length, while is_complete
 * compares the header with the requested settings and, for WAV, checks that the chunks end exactly
 * at the file's size.
 */
#include "batch/existing_output.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/native_files.h"
#include "writers/wav_writter.h"

namespace tonecast {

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

// The fields of a FLAC file's STREAMINFO block, which comes first.
bool flac_complete(std::FILE* file, int channel_count, SampleFormat format, uint32_t rate, int64_t frames)
{
    uint8_t head[42];
    // The low seven bits of the type byte must be 0 for STREAMINFO; the top bit only marks the
    // last metadata block, so it is masked off. The next three bytes hold the block's length, 34.
    if (std::fread(head, 1, sizeof head, file) != sizeof head || std::memcmp(head, "fLaC", 4) != 0 ||
        (head[4] & 0x7F) != 0 || head[5] != 0 || head[6] != 0 || head[7] != 34)
        return false;
    const uint8_t* info = head + 8;
    // The rate spans 20 bits over three bytes: 0x0A, 0xC4 and a high nibble of 4 give 0xAC44, or
    // 44100.
    const uint32_t info_rate = static_cast<uint32_t>(info[10]) << 12 | info[11] << 4 | info[12] >> 4;
    const uint32_t channels = ((info[12] >> 1) & 7u) + 1;
    // Stored less one, like the channels: a stored 15 means 16 bits.
    const uint32_t bits = ((info[12] & 1u) << 4 | info[13] >> 4) + 1;
    // The total has 36 bits; its top four are the low half of byte 13.
    uint64_t total = info[13] & 0x0Fu;
    for (int i = 14; i < 18; ++i)
        total = total << 8 | info[i];
    bool md5 = false;  // set once the encoder finished the file
    for (int i = 18; i < 34; ++i)
        md5 = md5 || info[i] != 0;
    return info_rate == rate && channels == static_cast<uint32_t>(channel_count) &&
           bits == static_cast<uint32_t>(WavWritter::get_bytes_per_sample(format) * 8) &&
           total == static_cast<uint64_t>(frames) && md5;
}

}  // namespace

std::optional<int64_t> ExistingOutput::stated_frames(const std::string& path, Container container, int channel_count,
                                                    SampleFormat format)
{
    std::FILE* file = native::open_file(path, "rb");
    if (!file)
        return std::nullopt;
    uint8_t head[kHeaderSize] = {};
    const bool read = std::fread(head, 1, sizeof head, file) == sizeof head;
    std::fclose(file);
    if (!read)
        return std::nullopt;
    if (container == Container::Flac) {
        if (std::memcmp(head, "fLaC", 4) != 0)
            return std::nullopt;
        uint64_t total = head[8 + 13] & 0x0Fu;
        for (int i = 14; i < 18; ++i)
            total = total << 8 | head[8 + i];
        return static_cast<int64_t>(total);
    }
    // Bytes of one frame over all channels; zero is turned away before the division. With 2-byte
    // stereo samples block is 4, so 176400 data bytes state 44100 frames.
    const uint32_t block = static_cast<uint32_t>(WavWritter::get_bytes_per_sample(format) * channel_count);
    if (std::memcmp(head + 36, "data", 4) != 0 || block == 0)
        return std::nullopt;
    return static_cast<int64_t>(le32(head + 40) / block);
}

// Read field by field (no memory stream that an unbuffered writer could
// write into exists on every system); the tests hold it to the writers'
// own files in every format.
bool ExistingOutput::is_complete(const std::string& path, Container container, int channel_count,
                                 SampleFormat format, double sample_rate, int64_t frames)
{
    if (frames < 0)
        return false;
    const uint32_t bytes_per_sample = static_cast<uint32_t>(WavWritter::get_bytes_per_sample(format));
    const uint32_t block = bytes_per_sample * static_cast<uint32_t>(channel_count);
    const uint64_t data_size = static_cast<uint64_t>(frames) * block;
    // Rounds to the nearest whole rate, so 44099.6 becomes 44100; NaN or a value beyond 32 bits
    // becomes 0, as casting it would be undefined.
    const double rounded = std::floor(sample_rate + 0.5);
    const uint32_t rate = rounded >= 0.0 && rounded <= 4294967295.0 ? static_cast<uint32_t>(rounded) : 0;

    std::FILE* file = native::open_file(path, "rb");
    if (!file)
        return false;
    const std::optional<uint64_t> size = native::regular_file_size(file);
    if (!size) {
        std::fclose(file);
        return false;
    }
    if (container == Container::Flac) {
        const bool complete = flac_complete(file, channel_count, format, rate, frames);
        std::fclose(file);
        return complete;
    }
    // A tagged file: the pad byte of an odd data chunk, then one LIST
    // chunk that ends the file.
    const uint64_t samples_end = kHeaderSize + data_size + (container == Container::TaggedWav ? (data_size & 1) : 0);
    uint8_t header[kHeaderSize];
    uint8_t list[12] = {};
    bool read = std::fread(header, 1, kHeaderSize, file) == kHeaderSize;
    // The code page's CSET chunk may stand before the LIST.
    uint8_t code_page[16] = {};
    uint64_t list_at = samples_end;
    // The chunk is 8 header bytes plus 8 of data, so list_at moves on by 16. When it is absent
    // list_at stays put, and the LIST check seeks afresh.
    if (container == Container::TaggedWav && *size >= samples_end + sizeof code_page &&
        std::fseek(file, static_cast<long>(samples_end), SEEK_SET) == 0 &&
        std::fread(code_page, 1, sizeof code_page, file) == sizeof code_page && std::memcmp(code_page, "CSET", 4) == 0 &&
        le32(code_page + 4) == 8)
        list_at += sizeof code_page;
    // The LIST size leaves out the chunk's own 8 header bytes, so list_at + 8 + size must land
    // exactly on the file's end.
    if (container == Container::TaggedWav)
        read = read && *size >= list_at + sizeof list && std::fseek(file, static_cast<long>(list_at), SEEK_SET) == 0 &&
               std::fread(list, 1, sizeof list, file) == sizeof list && std::memcmp(list, "LIST", 4) == 0 &&
               std::memcmp(list + 8, "INFO", 4) == 0 && list_at + 8 + le32(list + 4) == *size;
    else
        read = read && *size == kHeaderSize + data_size;
    std::fclose(file);
    // read is tested first: only then is header known to be filled and the file to have at least
    // 44 bytes, which keeps *size - 8 from wrapping.
    return read && std::memcmp(header, "RIFF", 4) == 0 && le32(header + 4) == *size - 8 &&
           std::memcmp(header + 8, "WAVEfmt ", 8) == 0 && le32(header + 16) == 16 &&
           le16(header + 20) == (format == SampleFormat::Float32 ? 3u : 1u) &&
           le16(header + 22) == static_cast<uint32_t>(channel_count) && le32(header + 24) == rate &&
           le32(header + 28) == static_cast<uint32_t>(rate * static_cast<uint64_t>(block)) &&
           le16(header + 32) == block && le16(header + 34) == bytes_per_sample * 8 &&
           std::memcmp(header + 36, "data", 4) == 0 && le32(header + 40) == data_size;
}

}  // namespace tonecast
