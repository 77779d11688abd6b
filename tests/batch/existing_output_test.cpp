#include "batch/existing_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/channel_buffer.h"
#include "support/temp_dir.h"
#include "wav/wav_writter.h"

namespace {

constexpr int64_t kFrames = 1000;

// A file as the writer leaves it: 1000 frames of two channels, 16 bits, 44100 Hz.
void write_wav(const std::string& path)
{
    WavWritter writer;
    ASSERT_EQ(writer.open(path.c_str(), 2, 0, SampleFormat::Int16, 44100.0, kFrames), 0);
    std::vector<ChannelBuffer> channels(2);
    for (ChannelBuffer& channel : channels) {
        channel.resize(static_cast<int>(kFrames));
        std::fill(channel.data(), channel.data() + kFrames, 100.0f);
    }
    ASSERT_EQ(writer.write(channels.data(), static_cast<int>(kFrames)), 0);
    ASSERT_EQ(writer.close(), 0);
}

TEST(ExistingOutput, OnlyTheWholeFileOfTheSameSettingsCounts)
{
    TempDir dir;
    const std::string path = dir.file("out.wav");
    write_wav(path);
    EXPECT_TRUE(ExistingOutput::is_complete(path, 2, SampleFormat::Int16, 44100.0, kFrames));

    // Other settings than the file's.
    EXPECT_FALSE(ExistingOutput::is_complete(path, 1, SampleFormat::Int16, 44100.0, kFrames * 2));
    EXPECT_FALSE(ExistingOutput::is_complete(path, 2, SampleFormat::Int8, 44100.0, kFrames * 2));
    EXPECT_FALSE(ExistingOutput::is_complete(path, 2, SampleFormat::Int16, 48000.0, kFrames));
    EXPECT_FALSE(ExistingOutput::is_complete(path, 2, SampleFormat::Int16, 44100.0, kFrames - 1));
    EXPECT_FALSE(ExistingOutput::is_complete(dir.file("missing.wav"), 2, SampleFormat::Int16, 44100.0, kFrames));
    EXPECT_FALSE(ExistingOutput::is_complete(dir.path(), 2, SampleFormat::Int16, 44100.0, kFrames));

    // Cut short by one byte, or one byte too long.
    const std::vector<uint8_t> bytes = read_file(path);
    write_file(path, std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
    EXPECT_FALSE(ExistingOutput::is_complete(path, 2, SampleFormat::Int16, 44100.0, kFrames));
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    write_file(path, longer);
    EXPECT_FALSE(ExistingOutput::is_complete(path, 2, SampleFormat::Int16, 44100.0, kFrames));

    // The right size with a header that states another length: a file
    // whose header was never finished.
    std::vector<uint8_t> stale = bytes;
    stale[40] ^= 1;
    write_file(path, stale);
    EXPECT_FALSE(ExistingOutput::is_complete(path, 2, SampleFormat::Int16, 44100.0, kFrames));
    write_file(path, bytes);
    EXPECT_TRUE(ExistingOutput::is_complete(path, 2, SampleFormat::Int16, 44100.0, kFrames));
}

TEST(ExistingOutput, EveryFormatMatchesTheWriter)
{
    TempDir dir;
    for (const SampleFormat format : {SampleFormat::Int8, SampleFormat::Int24, SampleFormat::Float32}) {
        const std::string path = dir.file("f.wav");
        WavWritter writer;
        ASSERT_EQ(writer.open(path.c_str(), 1, 0, format, 8000.0, 10), 0);
        ChannelBuffer channel;
        channel.resize(10);
        std::fill(channel.data(), channel.data() + 10, 0.0f);
        ASSERT_EQ(writer.write(&channel, 10), 0);
        ASSERT_EQ(writer.close(), 0);
        EXPECT_TRUE(ExistingOutput::is_complete(path, 1, format, 8000.0, 10)) << static_cast<int>(format);
        EXPECT_FALSE(ExistingOutput::is_complete(path, 1, format, 8000.0, 9)) << static_cast<int>(format);
    }
}

}  // namespace
