/*
 * Tests the WAV writer through the files it leaves on disk and the messages it prints. Most tests
 * build channel buffers, run open, write and close on a file in a temporary directory, then read
 * the bytes back and check the 44-byte header and the data after it. Samples go in as floats on
 * the 16-bit scale, where 32768 is full scale for every format. Failures are checked by return
 * value and by the exact text on standard output.
 */
#include "writers/wav_writter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonecast {

namespace {

// Reads a little-endian value of up to 4 bytes, from its highest byte down: 44 AC gives 0xAC, then
// 0xAC44, which is 44100. at() throws beyond the end, so a file that is too short fails the test.
uint32_t le(const std::vector<uint8_t>& bytes, std::size_t at, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
    return value;
}

// Buffers holding the given samples, one vector per channel.
// count samples rising by step from 0, through several integer values and halves.
std::vector<float> ramp(int count, float step)
{
    // Computed from the index and not by adding up, so rounding errors do not pile up: with step
    // 7.5 the samples are 0, 7.5, 15 and so on.
    std::vector<float> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        samples[static_cast<std::size_t>(i)] = static_cast<float>(i) * step;
    return samples;
}

// Buffer c gets the samples of the inner vector c. The writer takes one frame count for all
// channels, so the vectors used must be at least that long.
std::vector<ChannelBuffer> channels(const std::vector<std::vector<float>>& samples)
{
    std::vector<ChannelBuffer> buffers(samples.size());
    for (std::size_t c = 0; c < samples.size(); ++c) {
        buffers[c].resize(static_cast<int>(samples[c].size()));
        std::copy(samples[c].begin(), samples[c].end(), buffers[c].data());
    }
    return buffers;
}

// googletest makes a new fixture for each test, so no test sees a file that another one wrote.
class WavTest : public ::testing::Test {
protected:
    // Runs an action with stdout captured and returns what it printed.
    template <typename Action>
    std::string printed(Action action)
    {
        testing::internal::CaptureStdout();
        action();
        // Text still in the stdio buffer has to go out while the capture is on, or the returned
        // string would lack it.
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    // Must stay declared before path, whose initializer uses it; members are initialized in the
    // order of their declaration.
    TempDir dir;
    std::string path = dir.file("out.wav");
};

TEST_F(WavTest, OpenAndCloseLeaveAHeaderForZeroFrames)
{
    WavWritter writer;
    EXPECT_FALSE(writer.is_open());
    ASSERT_EQ(writer.open(path.c_str(), 1, 0, SampleFormat::Int16, 44100.0), 0);
    EXPECT_TRUE(writer.is_open());
    // The numbers are little-endian: a RIFF size of 36 with no data, rate 0xAC44 = 44100, 0x15888
    // = 88200 bytes a second, 2 bytes a frame and 16 bits.
    const std::vector<uint8_t> expected = {
        'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
        16, 0, 0, 0, 1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 0x01, 0,
        2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    EXPECT_EQ(read_file(path), expected);  // already on disk after open
    EXPECT_EQ(writer.close(), 0);
    EXPECT_FALSE(writer.is_open());
    EXPECT_EQ(read_file(path), expected);
}

// The first three fields go into open, the others are the expected header fields. align is the
// size of a frame in bytes, and bytes_per_second is header_rate times align.
struct HeaderCase {
    SampleFormat format;
    int channels;
    double rate;
    uint32_t tag, header_rate, bytes_per_second, align, bits;
};

TEST_F(WavTest, HeaderFieldsFollowFormatChannelsAndRoundedRate)
{
    // The rate is rounded to the nearest whole number before the byte rate is computed: 44100.4
    // gives 44100, while 44100.5 gives 44101 and 44101 * 6 = 264606.
    const HeaderCase cases[] = {
        {SampleFormat::Int8, 1, 8000.0, 1, 8000, 8000, 1, 8},
        {SampleFormat::Int16, 3, 44100.0, 1, 44100, 264600, 6, 16},
        {SampleFormat::Int16, 2, 44100.4, 1, 44100, 176400, 4, 16},
        {SampleFormat::Int24, 2, 44100.5, 1, 44101, 264606, 6, 24},
        {SampleFormat::Float32, 3, 125000.0, 3, 125000, 1500000, 12, 32},
    };
    const std::vector<std::vector<float>> samples(3, std::vector<float>(5, 100.0f));
    const std::vector<ChannelBuffer> buffers = channels(samples);
    for (const HeaderCase& c : cases) {
        // Names the case in a failure message: 163 is 16 bits with 3 channels.
        SCOPED_TRACE(c.bits * 10 + static_cast<uint32_t>(c.channels));
        WavWritter writer;
        ASSERT_EQ(writer.open(path.c_str(), c.channels, 0, c.format, c.rate), 0);
        // Three writes of 3, 0 and 2 frames must add up to 5 in the header; the empty one has to
        // succeed and add nothing.
        ASSERT_EQ(writer.write(buffers.data(), 3), 0);
        ASSERT_EQ(writer.write(buffers.data(), 0), 0);
        ASSERT_EQ(writer.write(buffers.data(), 2), 0);
        ASSERT_EQ(writer.close(), 0);
        const std::vector<uint8_t> bytes = read_file(path);
        // For 16 bits and 3 channels this is 5 * 6 = 30 bytes, so the RIFF size is 66.
        const uint32_t data_size = 5 * c.align;
        ASSERT_EQ(bytes.size(), 44 + data_size);
        EXPECT_EQ(le(bytes, 4, 4), data_size + 36);
        EXPECT_EQ(le(bytes, 20, 2), c.tag);
        EXPECT_EQ(le(bytes, 22, 2), static_cast<uint32_t>(c.channels));
        EXPECT_EQ(le(bytes, 24, 4), c.header_rate);
        EXPECT_EQ(le(bytes, 28, 4), c.bytes_per_second);
        EXPECT_EQ(le(bytes, 32, 2), c.align);
        EXPECT_EQ(le(bytes, 34, 2), c.bits);
        EXPECT_EQ(le(bytes, 40, 4), data_size);
    }
}

// One input sample and the bytes expected after the header, low byte first.
struct SampleCase {
    SampleFormat format;
    float input;
    std::vector<uint8_t> stored;
};

TEST_F(WavTest, ConvertsRoundsAndLimitsSamples)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Integer formats add a half and round down, so 0.5 gives 1 and -0.5 gives 0. For 8 bits the
    // input is divided by 256 and moved up by 128: 127.9 stays at 0x80, 128 reaches 0x81. For 24
    // bits it is multiplied by 256, and 32767.998 rounds to 8388608, which is limited to 0x7FFFFF.
    // Floats are divided by 32768 and not limited, so 65536 is stored as 2.0.
    const SampleCase cases[] = {
        {SampleFormat::Int16, 32767.4f, {0xFF, 0x7F}},
        {SampleFormat::Int16, 32767.5f, {0xFF, 0x7F}},
        {SampleFormat::Int16, -32768.6f, {0x00, 0x80}},
        {SampleFormat::Int16, 0.5f, {0x01, 0x00}},
        {SampleFormat::Int16, -0.5f, {0x00, 0x00}},
        {SampleFormat::Int16, 0.49999997f, {0x00, 0x00}},  // rounds down in double, not up in float
        {SampleFormat::Int16, -1.5f, {0xFF, 0xFF}},
        {SampleFormat::Int16, 1e30f, {0xFF, 0x7F}},
        {SampleFormat::Int16, -inf, {0x00, 0x80}},
        {SampleFormat::Int16, nan, {0x00, 0x00}},
        {SampleFormat::Int8, 0.0f, {0x80}},
        {SampleFormat::Int8, 32768.0f, {0xFF}},
        {SampleFormat::Int8, -32768.0f, {0x00}},
        {SampleFormat::Int8, 127.9f, {0x80}},
        {SampleFormat::Int8, 128.0f, {0x81}},
        {SampleFormat::Int8, -129.0f, {0x7F}},
        {SampleFormat::Int24, 1.0f, {0x00, 0x01, 0x00}},
        {SampleFormat::Int24, -1.0f, {0x00, 0xFF, 0xFF}},
        {SampleFormat::Int24, 32767.99f, {0xFE, 0xFF, 0x7F}},
        {SampleFormat::Int24, 32767.998f, {0xFF, 0xFF, 0x7F}},
        {SampleFormat::Int24, -40000.0f, {0x00, 0x00, 0x80}},
        {SampleFormat::Float32, 32768.0f, {0x00, 0x00, 0x80, 0x3F}},
        {SampleFormat::Float32, 65536.0f, {0x00, 0x00, 0x00, 0x40}},
        {SampleFormat::Float32, -16384.0f, {0x00, 0x00, 0x00, 0xBF}},
        {SampleFormat::Float32, 1.0f, {0x00, 0x00, 0x00, 0x38}},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.format)) + " " + std::to_string(c.input));
        const std::vector<ChannelBuffer> buffers = channels({{c.input}});
        {
            WavWritter writer;
            ASSERT_EQ(writer.open(path.c_str(), 1, 0, c.format, 44100.0), 0);
            ASSERT_EQ(writer.write(buffers.data(), 1), 0);
        }  // the destructor brings the header up to date
        const std::vector<uint8_t> bytes = read_file(path);
        ASSERT_EQ(bytes.size(), 44 + c.stored.size());
        EXPECT_EQ(le(bytes, 40, 4), c.stored.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 44, bytes.end()), c.stored);
    }
}

TEST_F(WavTest, InterleavesTheChannelsFromTheFirstChannelOn)
{
    const std::vector<ChannelBuffer> buffers = channels({{1, 2}, {3, 4}, {5, 6}});
    // first is the index of the buffer that becomes the file's first channel. With 2 channels from
    // index 1, frame 0 is 3, 5 and frame 1 is 4, 6.
    struct Case {
        int channels, first;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        {1, 2, {5, 0, 6, 0}},
        {2, 1, {3, 0, 5, 0, 4, 0, 6, 0}},
        {3, 0, {1, 0, 3, 0, 5, 0, 2, 0, 4, 0, 6, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        WavWritter writer;
        ASSERT_EQ(writer.open(path.c_str(), c.channels, c.first, SampleFormat::Int16, 8000.0), 0);
        ASSERT_EQ(writer.write(buffers.data(), 2), 0);
        ASSERT_EQ(writer.close(), 0);
        const std::vector<uint8_t> bytes = read_file(path);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 44, bytes.end()), c.data);
    }
}

// Every format and layout over several conversion chunks, against the
// conversion written out sample by sample: floor(product + 0.5) in double,
// limited, low byte first; floats as their bits.
TEST_F(WavTest, EveryFormatAndLayoutMatchesThePlainConversion)
{
    const int frames = 2500;
    // The layouts below reach up to index 2. The fourth channel is there so that a writer reading
    // one buffer too far would produce wrong samples.
    std::vector<std::vector<float>> samples(4, std::vector<float>(frames));
    uint32_t seed = 1;
    for (auto& channel : samples) {
        for (float& v : channel) {
            // A fixed start value and unsigned arithmetic, which wraps by definition, give the
            // same samples on every run and platform.
            seed = seed * 1664525u + 1013904223u;
            // Whole, half and arbitrary values, beyond full scale too.
            const float raw = static_cast<float>(static_cast<int32_t>(seed) >> 14) * 0.25f;
            // raw has steps of a quarter; one value in four is moved to an exact half, where the
            // direction of rounding shows.
            v = (seed & 3) == 0 ? std::floor(raw) + 0.5f : raw;
        }
    }
    const std::vector<ChannelBuffer> buffers = channels(samples);
    // scale takes a sample from the 16-bit scale to the format's own: 1/256, 1, 256 and 1/32768.
    // low and high are not used for floats.
    struct Format {
        SampleFormat format;
        int bytes;
        float scale;
        double low, high;
    };
    const Format formats[] = {
        {SampleFormat::Int8, 1, 0.00390625f, -128, 127},
        {SampleFormat::Int16, 2, 1.0f, -32768, 32767},
        {SampleFormat::Int24, 3, 256.0f, -8388608, 8388607},
        {SampleFormat::Float32, 4, 0.000030517578125f, 0, 0},
    };
    for (const Format& f : formats) {
        for (int count = 1; count <= 3; ++count) {
            // Counts 1, 2 and 3 start at 2, 1 and 0, so each layout ends with the buffer at index
            // 2.
            const int first = 3 - count;
            SCOPED_TRACE(std::to_string(f.bytes) + " bytes, " + std::to_string(count) + " channels");
            WavWritter writer;
            ASSERT_EQ(writer.open(path.c_str(), count, first, f.format, 8000.0), 0);
            ASSERT_EQ(writer.write(buffers.data(), frames), 0);
            ASSERT_EQ(writer.close(), 0);
            const std::vector<uint8_t> bytes = read_file(path);
            ASSERT_EQ(bytes.size(), 44u + static_cast<std::size_t>(frames * count * f.bytes));
            // Moves on by one sample in the inner loop and is not reset between frames, since the
            // frames follow each other without gaps.
            std::size_t at = 44;
            for (int i = 0; i < frames; ++i) {
                for (int j = 0; j < count; ++j, at += static_cast<std::size_t>(f.bytes)) {
                    const float input = samples[static_cast<std::size_t>(first + j)][static_cast<std::size_t>(i)];
                    // The scales are powers of two, so the float product is exact here and the
                    // rounding below is the first step that loses anything.
                    const float product = input * f.scale;
                    uint32_t want = 0;
                    if (f.format == SampleFormat::Float32) {
                        std::memcpy(&want, &product, sizeof want);
                    } else {
                        // The half is added in double: in float, 0.49999997 + 0.5 would become 1
                        // and round up.
                        const double rounded = std::floor(static_cast<double>(product) + 0.5);
                        const double v = std::min(std::max(rounded, f.low), f.high);
                        // 8-bit WAV samples are unsigned, with silence at 128; the wider integer
                        // formats are signed.
                        const int32_t offset = f.format == SampleFormat::Int8 ? 128 : 0;
                        want = static_cast<uint32_t>(static_cast<int32_t>(v) + offset);
                    }
                    // Cuts a negative value to the bytes stored, so -1 in 24 bits compares as
                    // 0xFFFFFF. Four bytes need their own case because shifting a 32-bit value by
                    // 32 is undefined.
                    const uint32_t mask = f.bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * f.bytes)) - 1;
                    ASSERT_EQ(le(bytes, at, f.bytes), want & mask) << "frame " << i << " channel " << j;
                }
            }
        }
    }
}

TEST_F(WavTest, ReopeningStartsAFreshFile)
{
    const std::vector<ChannelBuffer> buffers = channels({{7, 8, 9}});
    // One writer object serves both files, so its byte count has to start again at open. The first
    // file has 44 + 6 bytes and the second 44 + 1; anything left of the first would show in the
    // size.
    WavWritter writer;
    ASSERT_EQ(writer.open(path.c_str(), 1, 0, SampleFormat::Int16, 8000.0), 0);
    ASSERT_EQ(writer.write(buffers.data(), 3), 0);
    ASSERT_EQ(writer.close(), 0);
    ASSERT_EQ(writer.open(path.c_str(), 1, 0, SampleFormat::Int8, 8000.0), 0);
    ASSERT_EQ(writer.write(buffers.data(), 1), 0);
    ASSERT_EQ(writer.close(), 0);
    const std::vector<uint8_t> bytes = read_file(path);
    ASSERT_EQ(bytes.size(), 45u);
    EXPECT_EQ(le(bytes, 40, 4), 1u);
}

TEST_F(WavTest, StopsAtTheDataLimitAndKeepsAValidHeader)
{
    const std::vector<ChannelBuffer> buffers = channels({std::vector<float>(10, 1.0f), std::vector<float>(10, 2.0f)});
    const std::string failed = "Error: failed to write sample data into file.\n";
    // counts are the frames of successive writes and outputs what each one prints, so the two
    // lists have the same length.
    struct Case {
        uint64_t limit;
        std::vector<int> counts;
        std::vector<std::string> outputs;
        uint32_t data_size;
    };
    // Stereo Int16: 4 bytes a frame.
    const Case cases[] = {
        {40, {6, 4, 1, 0}, {"", "", failed, ""}, 40},
        {43, {6, 4, 1}, {"", "", failed}, 40},
        {44, {10, 1}, {"", ""}, 44},
        {20, {6, 5}, {failed, ""}, 20},
    };
    // A write that does not fit is refused whole and leaves the file usable. With limit 20, 6
    // frames need 24 bytes and fail, then 5 frames fill it exactly. With limit 43 the data stops
    // at 40, since the last 3 bytes cannot hold a frame.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        WavWritter writer(c.limit);
        ASSERT_EQ(writer.open(path.c_str(), 2, 0, SampleFormat::Int16, 8000.0), 0);
        for (std::size_t i = 0; i < c.counts.size(); ++i) {
            int result = 0;
            EXPECT_EQ(printed([&] { result = writer.write(buffers.data(), c.counts[i]); }), c.outputs[i]);
            // The message and the return value go together: -1 when the error was printed, 0 when
            // nothing was.
            EXPECT_EQ(result, c.outputs[i].empty() ? 0 : -1);
        }
        ASSERT_EQ(writer.close(), 0);
        const std::vector<uint8_t> bytes = read_file(path);
        EXPECT_EQ(bytes.size(), 44u + c.data_size);
        EXPECT_EQ(le(bytes, 4, 4), c.data_size + 36);
        EXPECT_EQ(le(bytes, 40, 4), c.data_size);
    }
}

TEST_F(WavTest, RefusesWritesBeyondWhatTheHeaderCanExpress)
{
    // The RIFF size field counts the data and 36 header bytes in 32 bits, which leaves 4294967259
    // bytes for data.
    EXPECT_EQ(WavWritter::kMaxDataSize + 36, 4294967295u);
    // Tiny buffers: a refused write must not read them.
    const std::vector<ChannelBuffer> buffers = channels({{1}, {2}, {3}});
    struct Case {
        SampleFormat format;
        int channels, count;
        uint32_t bytes_per_frame;
    };
    // 536870908 frames of 8 bytes are 4294967264, just too many, while one frame less would fit.
    // 4294967301 would wrap to 5 in 32 bits and look harmless, so the size has to be computed in a
    // wider type.
    const Case cases[] = {
        {SampleFormat::Float32, 2, 536870908, 8},  // one frame past the limit
        {SampleFormat::Float32, 3, INT_MAX, 12},
        {SampleFormat::Int24, 3, 477218589, 9},  // 4294967301 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        WavWritter writer;
        ASSERT_EQ(writer.open(path.c_str(), c.channels, 0, c.format, 8000.0), 0);
        EXPECT_EQ(printed([&] { EXPECT_EQ(writer.write(buffers.data(), c.count), -1); }),
                  "Error: failed to write sample data into file.\n");
        // One frame is all that the buffers hold. It must still be accepted after the refusal, and
        // the header then counts this frame alone.
        ASSERT_EQ(writer.write(buffers.data(), 1), 0);
        ASSERT_EQ(writer.close(), 0);
        EXPECT_EQ(le(read_file(path), 40, 4), c.bytes_per_frame);
    }
}

TEST_F(WavTest, ReportsFilesThatCannotBeCreated)
{
    // The folder does not exist, and open must neither create it nor leave the writer open.
    const std::string bad = dir.file("missing/out.wav");
    WavWritter writer;
    EXPECT_EQ(printed([&] { EXPECT_EQ(writer.open(bad.c_str(), 1, 0, SampleFormat::Int16, 8000.0), -1); }),
              "Error: cannot open file " + bad + "\n");
    EXPECT_FALSE(writer.is_open());
    EXPECT_FALSE(file_exists(bad));
}

TEST_F(WavTest, AFullDiskAtTheHeaderIsReportedOnceAndClosesTheFile)
{
    if (!file_exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system";
    WavWritter writer;
    // /dev/full can be opened but refuses written data for lack of space, so the failure comes at
    // the header and not at the opening.
    EXPECT_EQ(printed([&] { EXPECT_EQ(writer.open("/dev/full", 1, 0, SampleFormat::Int16, 8000.0, 100), -1); }),
              "Error: cannot write header \n");
    EXPECT_FALSE(writer.is_open());
    // After the failed open there is nothing left to close: it succeeds and does not report the
    // error again.
    EXPECT_EQ(printed([&] { EXPECT_EQ(writer.close(), 0); }), "");
}

// With the frame count given at open the header is final before the first
// sample: the bytes on disk are those of a file patched at close, and
// nothing seeks, so a pipe gets the same bytes.
TEST_F(WavTest, HeaderStatedAtOpenMatchesThePatchedOne)
{
    const std::vector<ChannelBuffer> buffers = channels({ramp(1000, 7.5f), ramp(1000, -3.25f)});
    const std::string patched = dir.file("patched.wav");
    const std::string stated = dir.file("stated.wav");
    for (const std::string& name : {patched, stated}) {
        WavWritter writer;
        // A frame count of 0 leaves the header to be completed at close; 1000 states the final
        // size at once.
        ASSERT_EQ(writer.open(name.c_str(), 2, 0, SampleFormat::Int24, 44100.0, name == stated ? 1000 : 0), 0);
        if (name == stated) {
            // Read before the first write: 1000 frames of two 24-bit samples are 1000 * 6 = 6000
            // bytes, already in the header though no data follows yet.
            const std::vector<uint8_t> header = read_file(name);
            ASSERT_EQ(header.size(), 44u);
            EXPECT_EQ(read_le32(header, 40), 6000u);
        }
        ASSERT_EQ(writer.write(buffers.data(), 600), 0);
        ASSERT_EQ(writer.write(buffers.data(), 400), 0);
        ASSERT_EQ(writer.close(), 0);
    }
    EXPECT_EQ(read_file(patched), read_file(stated));

    // A stated count that the run did not reach is corrected at close.
    WavWritter writer;
    // States 5000 frames, 30000 bytes, but writes 1000. The file must still equal the patched one,
    // whose header says 6000.
    ASSERT_EQ(writer.open(stated.c_str(), 2, 0, SampleFormat::Int24, 44100.0, 5000), 0);
    ASSERT_EQ(writer.write(buffers.data(), 600), 0);
    ASSERT_EQ(writer.write(buffers.data(), 400), 0);
    ASSERT_EQ(writer.close(), 0);
    EXPECT_EQ(read_file(patched), read_file(stated));
}

}  // namespace

}  // namespace tonecast
