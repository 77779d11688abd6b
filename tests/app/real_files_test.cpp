#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/wav_samples.h"
#include "support/temp_dir.h"

// Converts a few seconds of songs of every real .AY file given through the
// TONECAST_AY_DIR build option with the built program, as a user would.

namespace {

// The 16-bit mono samples of a WAV file with a 44-byte header.
double rms(const std::vector<int16_t>& samples)
{
    double sum = 0.0;
    for (int16_t s : samples)
        sum += static_cast<double>(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / samples.size());
}

struct SongCase {
    const char* file;
    int song;       // 1-based; 0: the file's main song
    int song_count; // as the "Song i/N" line shows it
    const char* machine;
    const char* skip = "0"; // seconds of silent introduction to skip
};

void PrintTo(const SongCase& c, std::ostream* os) { *os << c.file << " song " << c.song << " " << c.machine; }

class RealFilesTest : public ::testing::TestWithParam<SongCase> {
protected:
    void SetUp() override
    {
        if (std::string(TONECAST_AY_DIR).empty())
            GTEST_SKIP() << "TONECAST_AY_DIR is empty: no real .AY files configured";
    }
    // Runs the program in a fresh directory, writing out.wav there.
    RunResult convert(const char* file, std::vector<std::string> args)
    {
        args.insert(args.end(), {"-o", "out.wav", std::string(TONECAST_AY_DIR) + "/" + file});
        return run_tonecast(dir.path(), args);
    }
    std::string wav() const { return dir.file("out.wav"); }

    TempDir dir;
};

TEST_P(RealFilesTest, ConvertsAFewSecondsThatSound)
{
    const SongCase c = GetParam();
    std::vector<std::string> args{"-d", "3", "-c", "mono", "-e", c.machine, "-k", c.skip};
    const int shown = c.song == 0 ? 1 : c.song;
    if (c.song > 0)
        args.insert(args.end(), {"-s", std::to_string(c.song)});
    const RunResult run = convert(c.file, args);
    ASSERT_EQ(run.exit_code, 0) << run.output;

    const std::string song_line = "Song " + std::to_string(shown) + "/" + std::to_string(c.song_count) + ": ";
    for (const std::string& line : {std::string("Author: "), std::string("\nInfo: "), "\n" + song_line,
                                    std::string("\nSong duration: "),
                                    std::string("\nRecording duration: 3.00 seconds\n"),
                                    std::string("\nGenerating........\n")})
        EXPECT_NE(run.output.find(line), std::string::npos) << "missing \"" << line << "\" in:\n" << run.output;
    EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;

    const std::vector<int16_t> samples = read_wav16_samples(wav());
    ASSERT_EQ(samples.size(), 3u * 44100u);
    EXPECT_GT(rms(samples), 300.0) << "the song is (nearly) silent";
}

INSTANTIATE_TEST_SUITE_P(
    Songs, RealFilesTest,
    ::testing::Values(SongCase{"ABBA_-_Waterloo.ay", 0, 1, "auto", "3.5"},
                      SongCase{"Alf_Theme[CPC].ay", 0, 1, "auto"}, SongCase{"Alf_Theme[CPC].ay", 0, 1, "cpc"},
                      SongCase{"CFL_5_01-11[CPC].ay", 1, 11, "auto"}, SongCase{"CFL_5_01-11[CPC].ay", 6, 11, "auto"},
                      SongCase{"CFL_5_01-11[CPC].ay", 11, 11, "auto"}, SongCase{"Cybernoid1.ay", 1, 16, "auto"},
                      SongCase{"Cybernoid1.ay", 1, 16, "zx"}, SongCase{"Cybernoid1.ay", 9, 16, "auto"},
                      SongCase{"Cybernoid1.ay", 16, 16, "auto"}, SongCase{"Emax.ay", 0, 1, "auto"},
                      SongCase{"HeadOverHeels.ay", 1, 8, "auto"}, SongCase{"HeadOverHeels.ay", 8, 8, "auto"},
                      SongCase{"Muskehounds.ay", 1, 1, "auto"}),
    [](const auto& param_info) {
        std::string name;
        for (const char* p = param_info.param.file; *p != '\0' && *p != '.'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name + "_" + std::to_string(param_info.param.song) + "_" + param_info.param.machine;
    });

TEST_F(RealFilesTest, MainSongOutOfRangeFailsWithTheSongCount)
{
    const RunResult run = convert("Muskehounds.ay", {"-d", "1"});
    EXPECT_EQ(run.exit_code, 255) << run.output; // the program returns -1
    EXPECT_NE(run.output.find("Error: song index out of range [1 ; 1].\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Author: "), std::string::npos);
    EXPECT_FALSE(file_exists(wav()));
}

// This tune drives the Spectrum's beeper (port 0xFE) and never the sound
// chip, so automatic detection rightly finds no machine.
TEST_F(RealFilesTest, BeeperOnlyTuneCannotBeDetected)
{
    const RunResult run = convert("64_Byte_Symphony.ay", {"-d", "1"});
    EXPECT_EQ(run.exit_code, 255) << run.output;
    EXPECT_NE(run.output.find("Song 1/1: 64 Byte Symphony\nError: cannot start emulation correctly.\n"),
              std::string::npos)
        << run.output;
    EXPECT_FALSE(file_exists(wav()));
}

} // namespace
