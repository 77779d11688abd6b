#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "common/channel_buffer.h"
#include "common/conversion_error.h"
#include "common/enums.h"
#include "writers/file_writer.h"

namespace tonecast {

class MessageSink;

// Writes one RIFF WAVE file: a 44-byte header and interleaved samples taken
// from a run of consecutive channel buffers, converted from the internal
// scale (32768 = full scale) to the format. When the number of frames is
// known at open the header is final from the start, so a pipe receives a
// valid file without any seek; otherwise it is patched at close.
class WavWritter final : public FileWriter {
public:
    // The largest data chunk whose size and RIFF size (data + 36) fit the
    // header's unsigned 32-bit fields.
    static constexpr uint64_t kMaxDataSize = 4294967295u - 36u;

    // max_data_size lowers the data limit (never above kMaxDataSize) so
    // that the limit can be exercised without writing gigabytes.
    explicit WavWritter(uint64_t max_data_size = kMaxDataSize);
    ~WavWritter() override;

    // Bytes of one sample in a file of this format (1, 2, 3 or 4).
    static int get_bytes_per_sample(SampleFormat format);
    WavWritter(const WavWritter&) = delete;
    WavWritter& operator=(const WavWritter&) = delete;

    // The signed integer values that a 16- or 24-bit file of this format
    // stores for these samples (another encoder's input, bit for bit).
    static void to_integer_samples(const float* in, int count, SampleFormat format, int32_t* out);

    // Chunks (whole, with their headers) written after the data at close,
    // after the pad byte that a data chunk of odd size takes; the RIFF size
    // counts them. Set before open; without them the file is the plain
    // 44-byte layout.
    void set_trailer(std::vector<uint8_t> chunks) { trailer = std::move(chunks); }

    // Messages go to standard output unless a sink is given.
    void set_message_sink(MessageSink* sink) override;
    // A write that the signal interrupts gives up, without a message, once
    // this flag is set.
    void set_cancel_flag(const std::atomic<bool>* flag) { cancel = flag; }

    // 0, or -1 after printing why; after a failure no file is open.
    // expected_frames is the count that the header states from the start.
    int open(const char* filename, int channel_count, int first_channel, SampleFormat format,
             double sample_rate, int64_t expected_frames = 0);
    // The same on a stream opened by the caller (which the writer then owns);
    // name is what messages call it.
    int open(std::FILE* stream, const char* name, int channel_count, int first_channel, SampleFormat format,
             double sample_rate, int64_t expected_frames = 0);
    // The same with the layout's fields; frames is the expected count.
    int open(std::FILE* stream, const std::string& name, const FileLayout& layout) override;
    // Appends samples 0 to count - 1 of buffers[first_channel] onwards.
    // A write that would take the data past the limit writes nothing and
    // fails like a short write.
    int write(const ChannelBuffer* buffers, int count) override;
    // Brings the header up to date if the frame count differs from the one it
    // states, checks the size of a regular file and closes it.
    int close() override;
    // Closes the file as it stands, silently: for a run that failed and
    // whose output is being thrown away.
    void abandon() override;
    bool is_open() const override { return file != nullptr; }
    const ConversionError& last_error() const override { return error; }

private:
    // The fields of the 44-byte header (RIFF, "fmt " and "data" chunk
    // heads), in the order the file holds them.
    struct Header {
        uint32_t riff_size = 36;   // everything after this field
        uint16_t format_tag = 1;   // 1: integer PCM, 3: IEEE float
        uint16_t channels = 1;
        uint32_t sample_rate = 0;  // frames per second
        uint32_t byte_rate = 0;    // sample_rate * block_align
        uint16_t block_align = 2;  // bytes per frame
        uint16_t bits_per_sample = 16;
        uint32_t data_size = 0;    // bytes of samples

        void store(uint8_t (&bytes)[44]) const;
    };

    void start(std::FILE* stream, int channels, int first, SampleFormat format);
    void choose_encoding(SampleFormat format);
    int64_t frames_to_state(int64_t expected_frames) const;
    void make_header(double sample_rate);
    void state_sizes(uint64_t data_size);
    uint64_t data_limit() const;
    int write_first_header();
    int write_header();
    // Keeps the first failure since open; prints its line unless quiet.
    void fail(ErrorCode code, const char* message, const char* ending, bool quiet = false);
    uint64_t trailer_size(uint64_t data_size) const;
    bool write_all(const uint8_t* bytes, std::size_t length);

    std::FILE* file = nullptr;
    int first_channel = 0;
    int channel_count = 1;
    // Wider than int: an 8-bit mono file may hold up to 4294967259 frames.
    int64_t frame_count = 0;
    int64_t header_frames = 0;  // the frame count that the header on disk states
    SampleFormat sample_format = SampleFormat::Int16;
    std::vector<uint8_t> byte_buffer;
    int bytes_per_sample = 2;
    int bytes_per_frame = 2;
    int min_value = -32768;
    int max_value = 32767;
    float scale = 1.0f;
    Header fields;
    uint8_t header[44] = {};
    std::vector<uint8_t> trailer;
    uint64_t max_data_size;
    MessageSink* messages;
    const std::atomic<bool>* cancel = nullptr;
    ConversionError error;
};

}  // namespace tonecast
