/*
 * Checks ExistingOutput::is_complete against real files that WavWritter and, where libFLAC is
 * built in, FlacWriter have just produced. Each test writes a small file into its own temporary
 * folder, expects a yes for exactly the settings it was written with, then changes one setting or
 * some bytes and expects a no. Going through the real writers ties the check to them: a change to
 * a header, pad byte or trailer on one side alone makes a test fail. The writers must be closed
 * before the file is judged.
 */
#include "batch/existing_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#ifdef TONECAST_HAVE_FLAC
#include "writers/flac_writer.h"
#endif
#include "writers/song_tags.h"
#include "common/channel_buffer.h"
#include "support/temp_dir.h"
#include "writers/wav_writter.h"

namespace tonecast {

namespace {

constexpr int64_t kFrames = 1000;
constexpr ExistingOutput::Container Wav = ExistingOutput::Container::Wav;
constexpr ExistingOutput::Container Tagged = ExistingOutput::Container::TaggedWav;
constexpr ExistingOutput::Container Flac = ExistingOutput::Container::Flac;

// A file as the writer leaves it: 1000 frames of two channels, 16 bits, 44100 Hz.
void write_wav(const std::string& path)
{
    // The ASSERT macros return from this helper only, so after a failed write the calling test
    // still runs on and fails at its own first check.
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
    EXPECT_TRUE(ExistingOutput::is_complete(path, Wav, 2, SampleFormat::Int16, 44100.0, kFrames));

    // Other settings than the file's.
    EXPECT_FALSE(ExistingOutput::is_complete(path, Wav, 1, SampleFormat::Int16, 44100.0, kFrames * 2));
    // Here and in the mono check above the frame count is doubled so that the data still takes
    // 4000 bytes: 1 channel x 2 bytes x 2000 frames, or 2 x 1 x 2000. The file size therefore
    // fits, and only the header's fields can give the answer no.
    EXPECT_FALSE(ExistingOutput::is_complete(path, Wav, 2, SampleFormat::Int8, 44100.0, kFrames * 2));
    // The rate has no effect on the size, so this no must come from the rate in the header.
    EXPECT_FALSE(ExistingOutput::is_complete(path, Wav, 2, SampleFormat::Int16, 48000.0, kFrames));
    EXPECT_FALSE(ExistingOutput::is_complete(path, Wav, 2, SampleFormat::Int16, 44100.0, kFrames - 1));
    EXPECT_FALSE(ExistingOutput::is_complete(dir.file("missing.wav"), Wav, 2, SampleFormat::Int16, 44100.0, kFrames));
    // A path that exists but is a folder must give a plain no.
    EXPECT_FALSE(ExistingOutput::is_complete(dir.path(), Wav, 2, SampleFormat::Int16, 44100.0, kFrames));

    // Cut short by one byte, or one byte too long.
    const std::vector<uint8_t> bytes = read_file(path);
    write_file(path, std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
    EXPECT_FALSE(ExistingOutput::is_complete(path, Wav, 2, SampleFormat::Int16, 44100.0, kFrames));
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    write_file(path, longer);
    EXPECT_FALSE(ExistingOutput::is_complete(path, Wav, 2, SampleFormat::Int16, 44100.0, kFrames));

    // The right size with a header that states another length: a file
    // whose header was never finished.
    std::vector<uint8_t> stale = bytes;
    // Bytes 40 to 43 of the 44-byte header hold the size of the data. Flipping the lowest bit
    // turns the stated 4000 into 4001 while the file keeps its length.
    stale[40] ^= 1;
    write_file(path, stale);
    EXPECT_FALSE(ExistingOutput::is_complete(path, Wav, 2, SampleFormat::Int16, 44100.0, kFrames));
    // Putting the first bytes back must give yes again, which shows that the refusals above came
    // from the changed bytes alone.
    write_file(path, bytes);
    EXPECT_TRUE(ExistingOutput::is_complete(path, Wav, 2, SampleFormat::Int16, 44100.0, kFrames));
}

TEST(ExistingOutput, EveryFormatMatchesTheWriter)
{
    TempDir dir;
    // The sample widths are 1, 3 and 4 bytes, so ten mono frames take 10, 30 and 40 bytes. The
    // same path is written anew on each pass.
    for (const SampleFormat format : {SampleFormat::Int8, SampleFormat::Int24, SampleFormat::Float32}) {
        const std::string path = dir.file("f.wav");
        WavWritter writer;
        ASSERT_EQ(writer.open(path.c_str(), 1, 0, format, 8000.0, 10), 0);
        ChannelBuffer channel;
        channel.resize(10);
        std::fill(channel.data(), channel.data() + 10, 0.0f);
        ASSERT_EQ(writer.write(&channel, 10), 0);
        ASSERT_EQ(writer.close(), 0);
        EXPECT_TRUE(ExistingOutput::is_complete(path, Wav, 1, format, 8000.0, 10)) << static_cast<int>(format);
        EXPECT_FALSE(ExistingOutput::is_complete(path, Wav, 1, format, 8000.0, 9)) << static_cast<int>(format);
    }
}

// Tagged files of odd and even data sizes (the pad byte), and FLAC files,
// as their writers leave them: whole, and cut short.
TEST(ExistingOutput, TaggedWavAndFlacMatchTheirWriters)
{
    TempDir dir;
    SongTags tags;
    tags.title = "t";
    tags.encoder = "Tonecast";
    ChannelBuffer channel;
    channel.resize(11);
    std::fill(channel.data(), channel.data() + 11, 50.0f);
    // At one byte a frame, 10 frames need no padding, while 11 frames are followed by a pad byte,
    // so the tags start at an even offset in both cases.
    for (const int frames : {10, 11}) {
        const std::string path = dir.file("t.wav");
        WavWritter writer;
        writer.set_trailer(tags.info_chunk());
        ASSERT_EQ(writer.open(path.c_str(), 1, 0, SampleFormat::Int8, 8000.0, frames), 0);
        ASSERT_EQ(writer.write(&channel, frames), 0);
        ASSERT_EQ(writer.close(), 0);
        EXPECT_TRUE(ExistingOutput::is_complete(path, Tagged, 1, SampleFormat::Int8, 8000.0, frames)) << frames;
        EXPECT_FALSE(ExistingOutput::is_complete(path, Wav, 1, SampleFormat::Int8, 8000.0, frames)) << frames;
        EXPECT_FALSE(ExistingOutput::is_complete(path, Tagged, 1, SampleFormat::Int8, 8000.0, frames - 1)) << frames;
        const std::vector<uint8_t> bytes = read_file(path);
        // The tags stand last in the file, so this cut leaves the samples whole and damages only
        // the trailer.
        write_file(path, std::vector<uint8_t>(bytes.begin(), bytes.end() - 2));
        EXPECT_FALSE(ExistingOutput::is_complete(path, Tagged, 1, SampleFormat::Int8, 8000.0, frames)) << frames;
    }
#ifdef TONECAST_HAVE_FLAC
    for (const SampleFormat format : {SampleFormat::Int16, SampleFormat::Int24}) {
        const std::string path = dir.file("t.flac");
        FlacWriter writer;
        ASSERT_EQ(writer.open(std::fopen(path.c_str(), "wb"), path, 1, 0, format, 8000.0, 11, 5,
                              tags.vorbis_comments()),
                  0);
        ASSERT_EQ(writer.write(&channel, 11), 0);
        ASSERT_EQ(writer.close(), 0);
        EXPECT_TRUE(ExistingOutput::is_complete(path, Flac, 1, format, 8000.0, 11));
        EXPECT_FALSE(ExistingOutput::is_complete(path, Flac, 2, format, 8000.0, 11));
        EXPECT_FALSE(ExistingOutput::is_complete(path, Flac, 1, format, 8001.0, 11));
        EXPECT_FALSE(ExistingOutput::is_complete(path, Flac, 1, format, 8000.0, 12));
        EXPECT_FALSE(ExistingOutput::is_complete(path, Wav, 1, format, 8000.0, 11));
        // A file whose encoder never finished has no MD5 yet.
        std::vector<uint8_t> bytes = read_file(path);
        // A FLAC file starts with a 4-byte marker, a 4-byte block header and the 34-byte
        // STREAMINFO block, whose last 16 bytes are the MD5 of the samples: 8 + 18 = 26 up to 42.
        // Zeros there mean that no sum was stored.
        std::fill(bytes.begin() + 26, bytes.begin() + 42, 0);
        write_file(path, bytes);
        EXPECT_FALSE(ExistingOutput::is_complete(path, Flac, 1, format, 8000.0, 11));
    }
#endif
}

}  // namespace

}  // namespace tonecast
