/*
 * Checks how OutputSet spreads channels over files and when those files appear under their names.
 * The tests follow one order: open() with a writer factory, write the blocks into every sink,
 * close_files() with the result so far, then commit() with what that returned. A result of -1
 * travels through the last two calls and leaves earlier files as they were. Further tests cover
 * the errors kept and printed, the size limit of WAV data and output into a FIFO.
 */
#include "files/output_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>

#include <thread>
#endif

#include "common/channel_buffer.h"
#include "support/captured_messages.h"
#include "support/temp_dir.h"
#include "support/wav_samples.h"
#include "writers/wav_writter.h"

namespace tonecast {

namespace {

// Three channels whose samples tell them apart: channel c holds 100 * (c + 1).
struct Blocks {
    explicit Blocks(int frames) : count(frames)
    {
        for (int c = 0; c < 3; ++c) {
            channels[c].resize(frames);
            for (int i = 0; i < frames; ++i)
                channels[c].data()[i] = static_cast<float>(100 * (c + 1));
        }
    }
    int count;
    // All three buffers are handed over even when the set was made for fewer channels; it takes
    // them from the front, so the two-channel file below holds 100 and 200 but no 300.
    ChannelBuffer channels[3];
};

class OutputSetTest : public testing::Test {
protected:
    // WAV writers on the test's sink; max_data limits each file's data.
    OutputSet::MakeWriter wav_writers(uint64_t max_data = WavWritter::kMaxDataSize)
    {
        // The factory keeps a pointer to the fixture and must not outlive it; each call makes a
        // separate writer with its own copy of the limit.
        return [this, max_data]() {
            auto writer = std::make_unique<WavWritter>(max_data);
            // Writer errors go to the same sink as those of the set, so a test can compare the
            // whole printed text.
            writer->set_message_sink(&messages);
            return writer;
        };
    }

    // Renders the blocks into every sink, as the renderer would.
    static int write_all(const OutputSet& outputs, const Blocks& blocks)
    {
        // Stops at the first sink that fails, so later sinks do not get the block.
        for (SampleSink* sink : outputs.sinks())
            if (sink->write(blocks.channels, blocks.count) != 0)
                return -1;
        return 0;
    }

    // GoogleTest makes a new fixture object for each test, so neither directory contents nor
    // messages carry over through these members.
    TempDir dir;
    CapturedMessages messages;
};

TEST_F(OutputSetTest, EachNameTakesOneChannelAndAppearsOnlyAtCommit)
{
    // b.wav exists beforehand, which lets the test tell replacing a file at commit from
    // overwriting it at open.
    write_file(dir.file("b.wav"), {'o', 'l', 'd'});
    const Blocks blocks(5);
    OutputSet outputs({dir.file("a.wav"), dir.file("b.wav"), dir.file("c.wav")}, 3, messages);
    EXPECT_EQ(outputs.channels_per_file(), 1);
    ASSERT_EQ(outputs.open(wav_writers(), SampleFormat::Int16, 8000.0, blocks.count), 0);
    ASSERT_EQ(write_all(outputs, blocks), 0);
    ASSERT_EQ(outputs.close_files(0), 0);
    // Closed but not committed: the old file stands, the new ones are temporaries.
    EXPECT_EQ(read_file(dir.file("b.wav")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(file_exists(dir.file("a.wav")));
    ASSERT_EQ(outputs.commit(0), 0);
    // Exactly three names also proves that no temporary is left behind.
    EXPECT_EQ(file_names(dir.path()), (std::set<std::string>{"a.wav", "b.wav", "c.wav"}));
    for (int c = 0; c < 3; ++c) {
        const std::string name = dir.file(std::string(1, static_cast<char>('a' + c)) + ".wav");
        EXPECT_EQ(read_wav16_samples(name), std::vector<int16_t>(5, static_cast<int16_t>(100 * (c + 1)))) << name;
    }
    EXPECT_FALSE(outputs.last_error());
    EXPECT_EQ(messages.text(), "");
}

// With one name the channels are interleaved frame by frame: 4 frames of 2 channels give 8
// samples, alternating 100 and 200.
TEST_F(OutputSetTest, OneNameHoldsEveryChannel)
{
    const Blocks blocks(4);
    OutputSet outputs({dir.file("all.wav")}, 2, messages);
    EXPECT_EQ(outputs.channels_per_file(), 2);
    ASSERT_EQ(outputs.open(wav_writers(), SampleFormat::Int16, 8000.0, blocks.count), 0);
    ASSERT_EQ(write_all(outputs, blocks), 0);
    ASSERT_EQ(outputs.commit(outputs.close_files(0)), 0);
    EXPECT_EQ(read_wav16_samples(dir.file("all.wav")), (std::vector<int16_t>{100, 200, 100, 200, 100, 200, 100, 200}));
}

TEST_F(OutputSetTest, AFailedRunLeavesWhatStoodThere)
{
    write_file(dir.file("a.wav"), {'o', 'l', 'd'});
    const Blocks blocks(3);
    OutputSet outputs({dir.file("a.wav"), dir.file("b.wav")}, 2, messages);
    ASSERT_EQ(outputs.open(wav_writers(), SampleFormat::Int16, 8000.0, blocks.count), 0);
    ASSERT_EQ(write_all(outputs, blocks), 0);
    // Every write succeeded, so the -1 given to close_files() is the sole cause of the failure;
    // commit() returns it and drops the temporaries of both names.
    EXPECT_EQ(outputs.commit(outputs.close_files(-1)), -1);
    EXPECT_EQ(file_names(dir.path()), (std::set<std::string>{"a.wav"}));
    EXPECT_EQ(read_file(dir.file("a.wav")), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST_F(OutputSetTest, AFileThatCannotBeOpenedStopsTheSetWithItsError)
{
    const std::string missing = dir.file("no/such/folder.wav");
    OutputSet outputs({dir.file("first.wav"), missing}, 2, messages);
    // The first name can be opened and the second cannot, so the set fails with one file already
    // begun.
    EXPECT_EQ(outputs.open(wav_writers(), SampleFormat::Int16, 8000.0, 10), -1);
    EXPECT_EQ(outputs.last_error().code, ErrorCode::CannotOpenOutput);
    EXPECT_EQ(outputs.last_error().message, "cannot open file " + missing);
    EXPECT_EQ(messages.text(), "Error: cannot open file " + missing + "\n");
    // The first file's temporary goes with the failure.
    EXPECT_EQ(outputs.commit(outputs.close_files(-1)), -1);
    EXPECT_TRUE(file_names(dir.path()).empty());
}

TEST_F(OutputSetTest, AWriteFailureIsTheWritersError)
{
    const Blocks blocks(8);
    OutputSet outputs({dir.file("a.wav")}, 1, messages);
    // Room for 5 frames of 16-bit mono: the 8-frame block does not fit.
    ASSERT_EQ(outputs.open(wav_writers(10), SampleFormat::Int16, 8000.0, 0), 0);
    EXPECT_FALSE(outputs.last_error());
    // The block needs 8 * 2 = 16 bytes and the limit is 10.
    EXPECT_EQ(write_all(outputs, blocks), -1);
    EXPECT_EQ(outputs.last_error().code, ErrorCode::CannotWriteSamples);
    EXPECT_EQ(outputs.last_error().message, "failed to write sample data into file");
    // The printed line has a full stop that the message in last_error() lacks; the open failure
    // above is printed without one.
    EXPECT_EQ(messages.text(), "Error: failed to write sample data into file.\n");
    EXPECT_EQ(outputs.commit(outputs.close_files(-1)), -1);
    EXPECT_TRUE(file_names(dir.path()).empty());
}

struct SizeCase {
    int names;
    int channels;
    SampleFormat format;
    // One file's frame takes its channels times the bytes per sample, and the integer division
    // drops a partial frame: 3 channels of 24 bits take 9 bytes, so 4294967259 / 9 = 477218584
    // frames fit.
    int64_t most_frames;  // the longest recording that fits
};

void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << c.names << " names, " << c.channels << " channels";
}

// Built on TestWithParam and not on the fixture above, since the size check runs before open() and
// needs no directory.
class OutputSetWavSize : public testing::TestWithParam<SizeCase> {};

TEST_P(OutputSetWavSize, RefusesOneFrameMoreThanTheDataChunkHolds)
{
    const SizeCase c = GetParam();
    CapturedMessages messages;
    // Just the number of names matters here, so one name can stand for all of them. Three names
    // for three channels put one channel in each file, and a Float32 frame then takes 4 bytes, not
    // 12.
    OutputSet outputs(std::vector<std::string>(static_cast<std::size_t>(c.names), "x.wav"), c.channels, messages);
    EXPECT_EQ(outputs.check_wav_size(c.most_frames, c.format), 0);
    EXPECT_EQ(messages.text(), "");
    EXPECT_FALSE(outputs.last_error());
    EXPECT_EQ(outputs.check_wav_size(c.most_frames + 1, c.format), -1);
    EXPECT_EQ(messages.text(), "Error: recording too long for a WAV file (4 GiB limit).\n");
    EXPECT_EQ(outputs.last_error().code, ErrorCode::RecordingTooLong);
    EXPECT_EQ(outputs.last_error().message, "recording too long for a WAV file (4 GiB limit)");
}

// The data chunk holds at most 4294967259 bytes.
INSTANTIATE_TEST_SUITE_P(Layouts, OutputSetWavSize,
                         testing::Values(SizeCase{1, 1, SampleFormat::Int8, 4294967259},
                                         SizeCase{1, 2, SampleFormat::Int16, 4294967259 / 4},
                                         SizeCase{1, 3, SampleFormat::Int24, 4294967259 / 9},
                                         // Three names: one channel in each file.
                                         SizeCase{3, 3, SampleFormat::Float32, 4294967259 / 4}));

#ifndef _WIN32
// A FIFO is written directly, never replaced by a rename.
TEST_F(OutputSetTest, AFifoIsWrittenInPlace)
{
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<uint8_t> received;
    // Opening a FIFO for writing waits for a reader, so the reading thread has to be started
    // before open().
    std::thread reader([&]() { received = read_file(fifo); });
    const Blocks blocks(6);
    OutputSet outputs({fifo}, 1, messages);
    // No ASSERT may stand between here and the join: it would return from the test and destroy a
    // thread that is still joinable, which ends the whole program. The results are therefore
    // collected first and checked afterwards.
    const int opened = outputs.open(wav_writers(), SampleFormat::Int16, 8000.0, blocks.count);
    const int written = opened == 0 ? write_all(outputs, blocks) : -1;
    const int result = outputs.commit(outputs.close_files(written));
    // The thread fills received, so it may be read only after the join.
    reader.join();
    ASSERT_EQ(result, 0) << messages.text();
    struct stat status {};
    ASSERT_EQ(stat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(file_names(dir.path()), (std::set<std::string>{"pipe"}));
    // 44 bytes of header and 6 mono frames of 2 bytes.
    EXPECT_EQ(received.size(), 44u + 12u);
}
#endif

}  // namespace

}  // namespace tonecast
