#include "writers/wav_writter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "common/message_sink.h"
#include "common/native_files.h"

#include "common/simd.h"

namespace tonecast {

namespace {

void put16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put24(uint8_t* at, uint32_t value)
{
    put16(at, value);
    at[2] = static_cast<uint8_t>(value >> 16);
}

void put32(uint8_t* at, uint32_t value)
{
    put24(at, value);
    at[3] = static_cast<uint8_t>(value >> 24);
}

// Samples are converted and stored a chunk of frames at a time.
constexpr int chunk = 1024;

// The loops are plain code, which the compiler vectorises; on x86-64 they
// are also built for AVX2 (common/simd.h), and integer results are the
// same either way.

// floor(product + 0.5), limited to the format's range, plus offset; NaN
// becomes silence. Computed exactly in float: the product is limited first
// (the limits are integers, so this commutes with the rounding), truncated,
// and the exact fractional part left over decides the step to the nearest
// integer; adding 0.5 in float would round values just below one half up.
// Written without branches, library calls or doubles so that it vectorises.
TONECAST_INLINE void to_integers_body(const float* in, int count, float scale, int min_value, int max_value,
                                      int32_t offset, uint32_t* out)
{
    const float low = static_cast<float>(min_value);
    const float high = static_cast<float>(max_value);
    for (int i = 0; i < count; ++i) {
        float v = in[i] * scale;
        v = v == v ? v : 0.0f;
        v = v < low ? low : v;
        v = v > high ? high : v;
        const int32_t truncated = static_cast<int32_t>(v);
        const float fraction = v - static_cast<float>(truncated);
        const int32_t rounded = truncated + (fraction >= 0.5f ? 1 : 0) - (fraction < -0.5f ? 1 : 0);
        out[i] = static_cast<uint32_t>(rounded + offset);
    }
}

void to_integers(const float* in, int count, float scale, int min_value, int max_value, int32_t offset,
                 uint32_t* out)
{
    simd::run<to_integers_body>(in, count, scale, min_value, max_value, offset, out);
}

// The products' own bits, for float files.
TONECAST_INLINE void to_float_bits_body(const float* in, int count, float scale, uint32_t* out)
{
    for (int i = 0; i < count; ++i) {
        const float v = in[i] * scale;
        std::memcpy(&out[i], &v, sizeof v);
    }
}

void to_float_bits(const float* in, int count, float scale, uint32_t* out)
{
    simd::run<to_float_bits_body>(in, count, scale, out);
}

// n frames of Channels channels, each sample the low Bytes bytes of its word,
// low byte first. Fixed counts let the compiler vectorise the interleaving.
template <int Channels, int Bytes>
TONECAST_INLINE void store_frames_body(const uint32_t (*words)[chunk], int n, uint8_t* out)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < Channels; ++j)
            for (int b = 0; b < Bytes; ++b)
                out[(i * Channels + j) * Bytes + b] = static_cast<uint8_t>(words[j][i] >> (8 * b));
}

template <int Bytes>
void store_frames(int channels, const uint32_t (*words)[chunk], int n, uint8_t* out)
{
    if (channels == 1)
        simd::run<store_frames_body<1, Bytes>>(words, n, out);
    else
        simd::run<store_frames_body<2, Bytes>>(words, n, out);
}

// A chunk of one or two channels, interleaved.
void store_frames(int bytes, int channels, const uint32_t (*words)[chunk], int n, uint8_t* out)
{
    switch (bytes) {
    case 1: store_frames<1>(channels, words, n, out); break;
    case 2: store_frames<2>(channels, words, n, out); break;
    case 3: store_frames<3>(channels, words, n, out); break;
    default: store_frames<4>(channels, words, n, out); break;
    }
}

// A chunk of one channel of a wider layout: its samples a frame apart.
void store_channel(int bytes, const uint32_t* words, int n, int stride, uint8_t* out)
{
    for (int i = 0; i < n; ++i, out += stride)
        for (int b = 0; b < bytes; ++b)
            out[b] = static_cast<uint8_t>(words[i] >> (8 * b));
}

}  // namespace

WavWritter::WavWritter(uint64_t most_data)
    : max_data_size(std::min(most_data, kMaxDataSize)), messages(&MessageSink::standard_output())
{
}

void WavWritter::set_message_sink(MessageSink* sink)
{
    messages = sink ? sink : &MessageSink::standard_output();
}

int WavWritter::get_bytes_per_sample(SampleFormat format)
{
    switch (format) {
    case SampleFormat::Int8: return 1;
    case SampleFormat::Int16: return 2;
    case SampleFormat::Int24: return 3;
    case SampleFormat::Float32: return 4;
    }
    return 4;
}

void WavWritter::to_integer_samples(const float* in, int count, SampleFormat format, int32_t* out)
{
    const bool wide = format == SampleFormat::Int24;
    to_integers(in, count, wide ? 256.0f : 1.0f, wide ? -8388608 : -32768, wide ? 8388607 : 32767, 0,
                reinterpret_cast<uint32_t*>(out));
}

uint64_t WavWritter::trailer_size(uint64_t data_size) const
{
    return trailer.empty() ? 0 : (data_size & 1) + trailer.size();
}

WavWritter::~WavWritter()
{
    if (file)
        close();
}

int WavWritter::open(const char* filename, int channels, int first, SampleFormat format,
                     double sample_rate, int64_t expected_frames)
{
    if (file)
        close();
    std::FILE* stream = native::open_file(filename, "wb");
    if (!stream) {
        error = ConversionError{ErrorCode::CannotOpenOutput, std::string("cannot open file ") + filename};
        print_error(*messages, error, "\n");
        return -1;
    }
    return open(stream, filename, channels, first, format, sample_rate, expected_frames);
}

int WavWritter::open(std::FILE* stream, const std::string& name, const FileLayout& layout)
{
    return open(stream, name.c_str(), layout.channel_count, layout.first_channel, layout.sample_format,
                layout.sample_rate, layout.frames);
}

int WavWritter::open(std::FILE* stream, const char* /*name*/, int channels, int first,
                     SampleFormat format, double sample_rate, int64_t expected_frames)
{
    if (file)
        close();
    start(stream, channels, first, format);
    choose_encoding(format);
    header_frames = frames_to_state(expected_frames);
    make_header(sample_rate);
    return write_first_header();
}

void WavWritter::start(std::FILE* stream, int channels, int first, SampleFormat format)
{
    error = ConversionError{};
    channel_count = channels;
    first_channel = first;
    sample_format = format;
    frame_count = 0;
    file = stream;
    // Each write already hands over a whole converted block; without a stdio
    // buffer it goes to the system in one call instead of 4 KB pieces, and a
    // failing disk still shows at the write that hit it.
    std::setvbuf(file, nullptr, _IONBF, 0);
}

// The integer range and the scale from the internal one (32768 = full
// scale); a float file keeps the range unused.
void WavWritter::choose_encoding(SampleFormat format)
{
    bytes_per_sample = get_bytes_per_sample(format);
    bytes_per_frame = bytes_per_sample * channel_count;
    fields.format_tag = 1;
    switch (format) {
    case SampleFormat::Int8:
        min_value = -128;
        max_value = 127;
        scale = 0.00390625f;
        break;
    case SampleFormat::Int16:
        min_value = -32768;
        max_value = 32767;
        scale = 1.0f;
        break;
    case SampleFormat::Int24:
        min_value = -8388608;
        max_value = 8388607;
        scale = 256.0f;
        break;
    case SampleFormat::Float32:
        scale = 0.000030517578125f;
        fields.format_tag = 3;
        break;
    }
}

// The room for samples: the limit less the trailer and its pad byte.
uint64_t WavWritter::data_limit() const
{
    return trailer.empty() ? max_data_size : max_data_size - std::min<uint64_t>(max_data_size, trailer.size() + 1);
}

// A count that the header cannot state is left to the write limit.
int64_t WavWritter::frames_to_state(int64_t expected_frames) const
{
    const uint64_t most_frames = data_limit() / static_cast<uint64_t>(bytes_per_frame);
    return expected_frames > 0 && static_cast<uint64_t>(expected_frames) <= most_frames ? expected_frames : 0;
}

void WavWritter::make_header(double sample_rate)
{
    const double rounded = std::floor(sample_rate + 0.5);
    fields.channels = static_cast<uint16_t>(channel_count);
    fields.sample_rate = rounded >= 0.0 && rounded <= 4294967295.0 ? static_cast<uint32_t>(rounded) : 0;
    fields.byte_rate = static_cast<uint32_t>(fields.sample_rate * static_cast<uint64_t>(bytes_per_frame));
    fields.block_align = static_cast<uint16_t>(bytes_per_frame);
    fields.bits_per_sample = static_cast<uint16_t>(bytes_per_sample * 8);
    state_sizes(static_cast<uint64_t>(bytes_per_frame) * static_cast<uint64_t>(header_frames));
}

// The two sizes for this much data; both wrap as the 32-bit fields do.
void WavWritter::state_sizes(uint64_t data_size)
{
    fields.riff_size = static_cast<uint32_t>(data_size + 36 + trailer_size(data_size));
    fields.data_size = static_cast<uint32_t>(data_size);
    fields.store(header);
}

void WavWritter::Header::store(uint8_t (&bytes)[44]) const
{
    std::memcpy(bytes, "RIFF", 4);
    put32(bytes + 4, riff_size);
    std::memcpy(bytes + 8, "WAVEfmt ", 8);
    put32(bytes + 16, 16);
    put16(bytes + 20, format_tag);
    put16(bytes + 22, channels);
    put32(bytes + 24, sample_rate);
    put32(bytes + 28, byte_rate);
    put16(bytes + 32, block_align);
    put16(bytes + 34, bits_per_sample);
    std::memcpy(bytes + 36, "data", 4);
    put32(bytes + 40, data_size);
}

// Written in place, with no seek, so that a pipe or a device takes it.
int WavWritter::write_first_header()
{
    if (write_all(header, sizeof header))
        return 0;
    fail(ErrorCode::CannotWriteHeader, "cannot write header", " \n", cancel && cancel->load());
    abandon();
    return -1;
}

void WavWritter::fail(ErrorCode code, const char* message, const char* ending, bool quiet)
{
    const ConversionError failure{code, message};
    if (!quiet)
        print_error(*messages, failure, ending);
    if (!error)
        error = failure;
}

bool WavWritter::write_all(const uint8_t* bytes, std::size_t length)
{
    while (length > 0) {
        errno = 0;
        const std::size_t done = std::fwrite(bytes, 1, length, file);
        bytes += done;
        length -= done;
        if (length == 0)
            break;
        // A signal that broke a write into a pipe is not a failure of the
        // file; the write goes on unless the run is being cancelled.
        if (errno != EINTR || (cancel && cancel->load()))
            return false;
        std::clearerr(file);
    }
    return true;
}

int WavWritter::write(const ChannelBuffer* buffers, int count)
{
    const uint64_t frame_bytes = static_cast<uint64_t>(bytes_per_frame);
    const uint64_t written = frame_bytes * static_cast<uint64_t>(frame_count);
    const uint64_t limit = data_limit();
    if (!file || count < 0 || written > limit || frame_bytes * static_cast<uint64_t>(count) > limit - written) {
        fail(ErrorCode::CannotWriteSamples, "failed to write sample data into file", ".\n");
        return -1;
    }
    // Nothing to append; the empty buffer has no storage to hand to fwrite.
    if (count == 0)
        return 0;

    byte_buffer.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(bytes_per_frame));
    // One or two channels are converted together and interleaved in one
    // pass; wider files take one channel at a time.
    const int together = channel_count <= 2 ? channel_count : 1;
    uint32_t words[2][chunk];
    for (int done = 0; done < count; done += chunk) {
        const int n = std::min(chunk, count - done);
        uint8_t* frames = byte_buffer.data() + static_cast<std::size_t>(done) * bytes_per_frame;
        for (int j = 0; j < channel_count; j += together) {
            for (int k = 0; k < together; ++k) {
                const float* in = buffers[first_channel + j + k].data() + done;
                if (sample_format == SampleFormat::Float32)
                    to_float_bits(in, n, scale, words[k]);
                else
                    to_integers(in, n, scale, min_value, max_value, sample_format == SampleFormat::Int8 ? 128 : 0,
                                words[k]);
            }
            if (together == channel_count)
                store_frames(bytes_per_sample, channel_count, words, n, frames);
            else
                store_channel(bytes_per_sample, words[0], n, bytes_per_frame, frames + j * bytes_per_sample);
        }
    }

    if (!write_all(byte_buffer.data(), byte_buffer.size())) {
        fail(ErrorCode::CannotWriteSamples, "failed to write sample data into file", ".\n", cancel && cancel->load());
        return -1;
    }
    frame_count += count;
    return 0;
}

int WavWritter::write_header()
{
    state_sizes(static_cast<uint64_t>(bytes_per_frame) * static_cast<uint64_t>(frame_count));

    std::fpos_t noted;
    bool ok = file && std::fgetpos(file, &noted) == 0 && std::fseek(file, 0, SEEK_SET) == 0 &&
              std::fwrite(header, sizeof header, 1, file) == 1;
    if (ok)
        ok = std::fsetpos(file, &noted) == 0;
    // Flushed now so that a failing disk shows at this call, not at close.
    if (ok)
        ok = std::fflush(file) == 0;
    if (!ok) {
        fail(ErrorCode::CannotWriteHeader, "cannot write header", " \n");
        return -1;
    }
    header_frames = frame_count;
    return 0;
}

int WavWritter::close()
{
    if (!file)
        return 0;
    int result = 0;
    const uint64_t data_size = static_cast<uint64_t>(bytes_per_frame) * static_cast<uint64_t>(frame_count);
    if (!trailer.empty()) {
        const uint8_t pad = 0;
        if ((data_size & 1) != 0 && !write_all(&pad, 1))
            result = -1;
        if (result == 0 && !write_all(trailer.data(), trailer.size()))
            result = -1;
        if (result != 0)
            fail(ErrorCode::CannotWriteSamples, "failed to write sample data into file", ".\n");
    }
    if (result == 0 && frame_count != header_frames)
        result = write_header();
    // A regular file must hold exactly the header, the frames it states and
    // the chunks after them.
    const std::optional<uint64_t> size = result == 0 ? native::regular_file_size(file) : std::nullopt;
    if (size && *size != sizeof header + data_size + trailer_size(data_size)) {
        fail(ErrorCode::CannotWriteHeader, "cannot write header", " \n");
        result = -1;
    }
    if (std::fclose(file) != 0) {
        fail(ErrorCode::CannotCloseOutput, "cannot close file successfully", ".\n");
        result = -1;
    }
    file = nullptr;
    std::vector<uint8_t>().swap(byte_buffer);
    return result;
}

void WavWritter::abandon()
{
    if (file)
        std::fclose(file);
    file = nullptr;
    std::vector<uint8_t>().swap(byte_buffer);
}

}  // namespace tonecast
