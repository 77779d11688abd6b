#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/channel_buffer.h"
#include "common/enums.h"

// Writes one RIFF WAVE file: a 44-byte header kept up to date on disk and
// interleaved samples taken from a run of consecutive channel buffers,
// converted from the internal scale (32768 = full scale) to the format.
class WavWritter {
public:
    // The largest data chunk whose size and RIFF size (data + 36) fit the
    // header's unsigned 32-bit fields.
    static constexpr uint64_t kMaxDataSize = 4294967295u - 36u;

    // max_data_size lowers the data limit (never above kMaxDataSize) so
    // that the limit can be exercised without writing gigabytes.
    explicit WavWritter(uint64_t max_data_size = kMaxDataSize);
    virtual ~WavWritter();

    // Bytes of one sample in a file of this format (1, 2, 3 or 4).
    static int get_bytes_per_sample(SampleFormat format);
    WavWritter(const WavWritter&) = delete;
    WavWritter& operator=(const WavWritter&) = delete;

    // 0, or -1 after printing why. When only the header write fails the file
    // stays open.
    int open(const char* filename, int channel_count, int first_channel, SampleFormat format,
             double sample_rate);
    // Appends samples 0 to count - 1 of buffers[first_channel] onwards.
    // A write that would take the data past the limit writes nothing and
    // fails like a short write.
    int write(const ChannelBuffer* buffers, int count);
    int close();
    bool is_open() const { return file != nullptr; }

private:
    int write_header();

    std::FILE* file = nullptr;
    int first_channel = 0;
    int channel_count = 1;
    // Wider than int: an 8-bit mono file may hold up to 4294967259 frames.
    int64_t frame_count = 0;
    SampleFormat sample_format = SampleFormat::Int16;
    std::vector<uint8_t> byte_buffer;
    int bytes_per_sample = 2;
    int bytes_per_frame = 2;
    int min_value = -32768;
    int max_value = 32767;
    float scale = 1.0f;
    uint8_t header[44] = {};
    uint64_t max_data_size;
};
