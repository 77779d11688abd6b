/*
 * Runs the converter as a program in a temporary folder and checks its exit status, its console
 * text and the WAV files it leaves. The fixture builds a two-song input whose player holds one
 * steady tone, so sample counts and signal levels can be worked out by hand. Tests pass options
 * through one helper that adds the input name, then read the outputs back either as header fields
 * or as scaled float samples. The speaker test repeats the program's filtering by direct
 * convolution, and the failure tests look for the message, the status and the absence of output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dsp/speaker_filter.h"
#include "dsp/speaker_kernels.h"
#include "support/ay_builder.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonecast {

namespace {

// Interrupt routine: through the Spectrum ports, tone A on with period 0x100
// at full volume.
const std::vector<uint8_t> zx_player = {
    0x01, 0xFD, 0xFF,  // ld bc,#FFFD
    0x3E, 0x07,        // ld a,7
    0xED, 0x79,        // out (c),a
    0x06, 0xBF,        // ld b,#BF
    0x3E, 0x3E,        // ld a,#3E
    0xED, 0x79,        // out (c),a
    0x06, 0xFF,        // ld b,#FF
    0x3E, 0x01,        // ld a,1
    0xED, 0x79,        // out (c),a
    0x06, 0xBF,        // ld b,#BF
    0xED, 0x79,        // out (c),a      ; register 1 = 1
    0x06, 0xFF,        // ld b,#FF
    0x3E, 0x08,        // ld a,8
    0xED, 0x79,        // out (c),a
    0x06, 0xBF,        // ld b,#BF
    0x3E, 0x0F,        // ld a,15
    0xED, 0x79,        // out (c),a
    0xC9,              // ret
};

// The init block at 0x8000 is a lone ret, so no register is set until the first interrupt calls
// the player at 0x8100. Length counts fiftieths of a second: 50 is reported as 1.00 seconds, and 0
// as an unknown duration.
AySong zx_song(const std::string& name, uint16_t length)
{
    AySong song;
    song.name = name;
    song.length = length;
    song.stack = 0xF000;
    song.init = 0x8000;
    song.interrupt = 0x8100;
    song.blocks = {AyBlock{0x8000, {0xC9}, -1}, AyBlock{0x8100, zx_player, -1}};
    return song;
}

// The readers below take the samples to start right after these 44 bytes in every format, 32-bit
// float included.
constexpr int header_size = 44;

// GoogleTest makes a new fixture object for each test, so each test starts with its own folder.
// Cases looped over inside one test share that folder and can see each other's files.
class TonecastRun : public testing::Test {
protected:
    // Song 1 has a known length and song 2 has none, which gives the tests both ways of choosing
    // the recording duration. A run without -s takes song 1.
    void SetUp() override
    {
        AyFile file;
        file.author = "Some Author";
        file.misc = "Some Game";
        file.songs = {zx_song("Title", 50), zx_song("Jingle", 0)};
        write_file(dir.file("song.ay"), build_ay(file));
    }

    // The list is taken by value, so a caller's arguments stay as they were. The input name must
    // come last: -o accepts several names, and the final word is read as the input even straight
    // after them.
    RunResult run(std::vector<std::string> args)
    {
        args.push_back("song.ay");
        return run_tonecast(dir.path(), args);
    }

    std::vector<uint8_t> output(const std::string& name) { return read_file(dir.file(name)); }

    // The samples of a 32-bit float file, interleaved, in 16-bit units.
    std::vector<float> float_samples(const std::string& name)
    {
        const std::vector<uint8_t> bytes = output(name);
        if (bytes.size() < header_size)
            return {};
        // Only whole samples count: the division drops a partial one at the end, and a file with
        // nothing but a header gives an empty list.
        std::vector<float> samples((bytes.size() - header_size) / 4);
        // Copying the bytes avoids reading floats through a badly aligned pointer. It relies on
        // the host storing floats as the file does, 32 bits and little-endian.
        std::memcpy(samples.data(), bytes.data() + header_size, samples.size() * 4);
        // Full scale 1.0 becomes 32768, so the limits in the tests read as 16-bit steps.
        for (float& v : samples)
            v *= 32768.0f;
        return samples;
    }

    // Checks the header sizes against the file and returns the data size.
    unsigned checked_data_size(const std::string& name, unsigned channels, unsigned bytes_per_sample)
    {
        const std::vector<uint8_t> bytes = output(name);
        EXPECT_GE(bytes.size(), static_cast<size_t>(header_size)) << name;
        // EXPECT_GE records a failure but goes on, and ASSERT_GE cannot be used in a function that
        // returns a value. Without this return the indexing below would run past the end of a
        // short file.
        if (bytes.size() < header_size)
            return 0;
        EXPECT_EQ(read_le32(bytes, 4), bytes.size() - 8) << name;
        EXPECT_EQ(read_le32(bytes, 40), bytes.size() - header_size) << name;
        // Two-byte little-endian fields: channels at byte 22, bits per sample at byte 34. For 3
        // bytes per sample the second must read 24.
        EXPECT_EQ(bytes[22] | bytes[23] << 8, static_cast<int>(channels)) << name;
        EXPECT_EQ(bytes[34] | bytes[35] << 8, static_cast<int>(8 * bytes_per_sample)) << name;
        return read_le32(bytes, 40);
    }

    TempDir dir;
};

// The whole text is compared, so any added line fails here. The 8000 samples stay below one block
// of 16384, hence no dot after "Generating". No -c or -r is given, so the size also fixes the
// defaults: 8000 frames of 2 channels at 2 bytes, 32000 bytes.
TEST_F(TonecastRun, PrintsTheSongAndWritesTheDefaultFile)
{
    const RunResult result = run({"-f", "8000"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output,
              "Author: Some Author\n"
              "Info: Some Game\n"
              "Song 1/2: Title\n"
              "Song duration: 1.00 seconds\n"
              "Recording duration: 1.00 seconds\n"
              "Generating\n");
    EXPECT_EQ(checked_data_size("song.ay.wav", 2, 2), 8000u * 2 * 2);
}

// 6.144125 s at 8000 Hz is 49153 samples, and at one byte each the data size shows the exact
// count. The skipped half second is not taken off a duration given with -d.
TEST_F(TonecastRun, UnknownLengthRecordsTheFixedDurationWithDotsPerBlock)
{
    // 16384 * 3 + 1 samples: three dots, and a last block of one sample.
    const RunResult result = run({"-s", "2", "-f", "8000", "-d", "6.144125", "-k", "0.5", "-c", "mono", "-r", "8"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output,
              "Author: Some Author\n"
              "Info: Some Game\n"
              "Song 2/2: Jingle\n"
              "Song duration: unknown\n"
              "Recording duration: 6.14 seconds\n"
              "Skipping: 0.50 seconds\n"
              "Skipping.\n"
              "Generating...\n");
    EXPECT_EQ(checked_data_size("song.ay.wav", 1, 1), 16384u * 3 + 1);
}

// A skip equal to the song length is already too long. With 0.75 s skipped and no -d, the
// remaining 0.25 s is recorded: 2000 frames of 4 bytes. The file must be found absent before the
// second run creates it.
TEST_F(TonecastRun, SkipTimeAgainstTheFileLength)
{
    RunResult result = run({"-k", "1"});
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_NE(result.output.find("Song duration: 1.00 seconds\nError: skip time is too long, out of the song.\n"),
              std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("song.ay.wav")));

    result = run({"-k", "0.75", "-f", "8000"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.output.find("Recording duration: 0.25 seconds\nSkipping: 0.75 seconds\n"), std::string::npos);
    EXPECT_EQ(checked_data_size("song.ay.wav", 2, 2), 2000u * 4);
}

// Without -o, separated output goes to three numbered mono files. Each must still have a valid
// header, with a data size of 0 and 36 in the size field at byte 4.
TEST_F(TonecastRun, ZeroDurationWritesOnlyTheHeader)
{
    const RunResult result = run({"-d", "0", "-c", "separated"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.output.find("Recording duration: 0.00 seconds\nGenerating\n"), std::string::npos);
    for (const char* name : {"song.ay.1.wav", "song.ay.2.wav", "song.ay.3.wav"})
        EXPECT_EQ(checked_data_size(name, 1, 2), 0u);
}

TEST_F(TonecastRun, FileNamesAndChannelsPerFile)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> files;
        unsigned channels_per_file;
    };
    // The number of names decides the layout. One name for separated output puts all three
    // channels in one file; two names give one channel per file, and the third name is derived
    // from the input.
    const Case cases[] = {
        {{"-c", "stereo", "-o", "left.wav", "right.wav"}, {"left.wav", "right.wav"}, 1},
        {{"-c", "separated", "-o", "a.wav", "b.wav"}, {"a.wav", "b.wav", "song.ay.3.wav"}, 1},
        {{"-c", "separated", "-o", "all.wav"}, {"all.wav"}, 3},
        {{"-c", "mono"}, {"song.ay.wav"}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // 0.1 s at 10000 Hz is 1000 frames, so at 3 bytes per sample a mono file holds 3000 bytes
        // and all.wav holds 9000.
        args.insert(args.end(), {"-d", "0.1", "-f", "10000", "-r", "24"});
        const RunResult result = run(args);
        EXPECT_EQ(result.exit_code, 0) << result.output;
        for (const std::string& name : c.files) {
            EXPECT_EQ(checked_data_size(name, c.channels_per_file, 3), 1000u * 3 * c.channels_per_file) << name;
            std::remove(dir.file(name).c_str());
        }
    }
}

// The speaker path against the same steps done by hand: the plain run's
// DC-filtered output, clipped, then convolved directly with half the
// kernel. 40000 samples span several gathered writes and end on a short
// block for every kernel.
TEST_F(TonecastRun, SpeakerOutputIsTheClippedSignalThroughTheKernel)
{
    const std::vector<std::string> common = {"-c", "mono", "-f", "8000", "-d", "5", "-r", "32f"};
    std::vector<std::string> args = common;
    args.insert(args.end(), {"-o", "plain.wav"});
    ASSERT_EQ(run(args).exit_code, 0);
    std::vector<float> clipped = float_samples("plain.wav");
    ASSERT_EQ(clipped.size(), 40000u);
    // Clips in place with the project's own function, so this test checks the order of steps and
    // the convolution, not the clipping curve itself.
    SpeakerFilter::saturate(clipped.data(), static_cast<int>(clipped.size()));

    struct Case {
        const char* mode;
        const float* kernel;
        int taps;
    };
    const Case cases[] = {
        {"1", speaker_kernel_128, speaker_kernel_128_length},
        {"2", speaker_kernel_512, speaker_kernel_512_length},
        {"3", speaker_kernel_2048, speaker_kernel_2048_length},
    };
    for (const Case& c : cases) {
        args = common;
        args.insert(args.end(), {"-a", c.mode, "-o", "speaker.wav"});
        ASSERT_EQ(run(args).exit_code, 0) << c.mode;
        const std::vector<float> filtered = float_samples("speaker.wav");
        ASSERT_EQ(filtered.size(), clipped.size()) << c.mode;
        double worst = 0.0;
        double loudest = 0.0;
        for (std::size_t i = 0; i < filtered.size(); ++i) {
            double expected = 0.0;
            // Samples before the start count as silence, so the sum stops at j = i. Output i is
            // compared with input i, which means any delay added by the filter would fail.
            for (int j = 0; j < c.taps && static_cast<std::size_t>(j) <= i; ++j)
                expected += 0.5 * static_cast<double>(c.kernel[j]) * clipped[i - static_cast<std::size_t>(j)];
            worst = std::max(worst, std::fabs(filtered[i] - expected));
            loudest = std::max(loudest, std::fabs(expected));
        }
        // The error limit is a small part of a 16-bit step. The loudness check is needed beside
        // it, because two silent signals would also agree perfectly.
        EXPECT_LT(worst, 0.05) << "-a " << c.mode;
        EXPECT_GT(loudest, 1000.0) << "-a " << c.mode;
    }
}

// The chip's levels are all positive: its square wave at full volume has a
// mean of half its swing. Every output path, with the speaker or without,
// must take it out; the DC filter settles within a few hundred samples.
TEST_F(TonecastRun, EveryOutputIsFreeOfDc)
{
    struct Case {
        std::vector<std::string> args;
        unsigned channels;
    };
    const Case cases[] = {
        {{"-c", "mono"}, 1},
        {{"-c", "stereo"}, 2},
        {{"-c", "separated", "-o", "out.wav"}, 3},
        {{"-c", "stereo", "-a", "1"}, 2},
        {{"-c", "mono", "-a", "2"}, 1},
        {{"-c", "separated", "-o", "out.wav", "-a", "3"}, 3},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-f", "22050", "-d", "1", "-r", "32f"});
        // Cases without a name of their own write to out.wav too, so one reader serves them all.
        // The separated cases name it themselves to get three channels in a single file.
        if (std::find(args.begin(), args.end(), "-o") == args.end())
            args.insert(args.end(), {"-o", "out.wav"});
        const RunResult result = run(args);
        ASSERT_EQ(result.exit_code, 0) << result.output;
        const std::vector<float> samples = float_samples("out.wav");
        ASSERT_EQ(samples.size(), 22050u * c.channels) << result.output;
        std::string label;
        for (const std::string& a : c.args)
            label += a + " ";
        // Only chip channel A plays: the first output channel carries it in
        // every mix, the others are silent.
        for (unsigned ch = 0; ch < c.channels; ++ch) {
            double sum = 0.0;
            double squares = 0.0;
            size_t n = 0;
            // Starts 2205 frames in, a tenth of a second, to leave out the settling of the filter;
            // 19845 samples per channel remain. For channel 1 of 3 the first index is 6616.
            for (size_t i = 2205 * c.channels + ch; i < samples.size(); i += c.channels, ++n) {
                sum += samples[i];
                squares += static_cast<double>(samples[i]) * samples[i];
            }
            const double mean = sum / n;
            const double rms = std::sqrt(squares / n);
            // Without this a silent output would pass the mean check.
            if (ch == 0) {
                EXPECT_GT(rms, 1000.0) << label << " channel " << ch;
            }
            // The limit is one percent of the signal's level, about 10 for an rms of 1000. The
            // small constant lets a silent channel pass, where 0 < 0 would fail.
            EXPECT_LT(std::fabs(mean), 0.01 * rms + 1e-3) << label << " channel " << ch;
        }
        // The next case uses the same name; a leftover file could be measured in place of its
        // output.
        std::remove(dir.file("out.wav").c_str());
    }
}

TEST_F(TonecastRun, FailuresEndWithTheirMessageAndStatus)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The first size case asks for 36000 * 125000 = 4500000000 bytes, above the 4294967295 that 32
    // bits can hold. The second multiplies that by 3 channels and 4 bytes.
    const Case cases[] = {
        {{"-s", "3"}, "Error: song index out of range [1 ; 2].\n"},
        {{"-c", "mono", "-o", "a.wav", "b.wav"}, "Error: too many specified output files (max 1).\n"},
        {{"-c", "stereo", "-o", "a.wav", "b.wav", "c.wav"}, "Error: too many specified output files (max 2).\n"},
        // The data size would not fit the header's 32 bits.
        {{"-d", "36000", "-f", "125000", "-c", "mono", "-r", "8"},
         "Error: recording too long for a WAV file (4 GiB limit).\n"},
        {{"-d", "36000", "-f", "125000", "-c", "separated", "-r", "32f", "-o", "x.wav"},
         "Error: recording too long for a WAV file (4 GiB limit).\n"},
        {{"-o", "no/such/dir/out.wav"}, "Error: cannot open file no/such/dir/out.wav\n"},
    };
    for (const Case& c : cases) {
        const RunResult result = run(c.args);
        EXPECT_EQ(result.exit_code, 255) << c.message;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        // The refusal must come before any sample is generated, not at the end of a long run.
        EXPECT_EQ(result.output.find("Generating"), std::string::npos) << c.message;
    }
    for (const char* name : {"song.ay.wav", "a.wav", "b.wav", "x.wav"})
        EXPECT_FALSE(file_exists(dir.file(name))) << name;
}

// The bad name stands in the middle, so the test covers both an output listed before the failure
// and one listed after it.
TEST_F(TonecastRun, FailingToOpenTheSecondFileLeavesNoOutput)
{
    const RunResult result = run({"-c", "separated", "-o", "first.wav", "no/such/dir/second.wav", "third.wav"});
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_NE(result.output.find("Error: cannot open file no/such/dir/second.wav\n"), std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("first.wav")));
    EXPECT_FALSE(file_exists(dir.file("third.wav")));
}

// The file's main song counts from 0, so 1 means a second song, which this file lacks. The range
// check must cover this default as well as -s, and the error is the only text printed.
TEST_F(TonecastRun, MainSongBeyondTheSongCount)
{
    AyFile file;
    file.main_song = 1;
    file.songs = {zx_song("Only", 50)};
    write_file(dir.file("song.ay"), build_ay(file));
    const RunResult result = run({});
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_EQ(result.output, "Error: song index out of range [1 ; 1].\n");
}

// Calls the program directly because the fixture's helper would add song.ay. Searching backwards
// from position 0 can match only at the start, so the error must be the first text printed.
TEST_F(TonecastRun, MissingFileFailsWithoutADebugReport)
{
    const RunResult result = run_tonecast(dir.path(), {"-b", "on", "missing.ay"});
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_EQ(result.output.find("List of"), std::string::npos);
    EXPECT_EQ(result.output.rfind("Error: ", 0), 0u) << result.output;
}

// The folder is empty, so the second run also shows that options are checked before the input is
// opened: the message is about the resolution, not the absent song.ay. With no arguments the help
// comes first, without an error line.
TEST(TonecastCommandLine, BadOptionsPrintTheHelpAndFail)
{
    TempDir dir;
    RunResult result = run_tonecast(dir.path(), {});
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_EQ(result.output.rfind("Tonecast - A .AY to .WAV file converter\n", 0), 0u);
    result = run_tonecast(dir.path(), {"-r", "12", "song.ay"});
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_EQ(result.output.rfind("Error: unknown output resolution.\nTonecast - A .AY", 0), 0u);
}

} // namespace

}  // namespace tonecast
