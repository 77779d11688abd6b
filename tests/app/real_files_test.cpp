#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/wav_samples.h"
#include "support/temp_dir.h"

namespace tonecast {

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
// chip: detection finds a beeper tune and starts it over as a Spectrum, so
// its output is that of the forced Spectrum, from time 0.
TEST_F(RealFilesTest, BeeperTuneIsDetectedAndStartedOverAsASpectrum)
{
    const RunResult detected = convert("64_Byte_Symphony.ay", {"-d", "2"});
    ASSERT_EQ(detected.exit_code, 0) << detected.output;
    const std::vector<uint8_t> detected_wav = read_file(wav());
    const RunResult forced = convert("64_Byte_Symphony.ay", {"-d", "2", "-e", "zx"});
    ASSERT_EQ(forced.exit_code, 0) << forced.output;
    EXPECT_EQ(detected_wav, read_file(wav()));
    EXPECT_GT(rms(read_wav16_samples(wav())), 300.0);
}

// Every file of the sample, as its group in SOURCES.tsv says it should
// convert: a main song beyond the song count fails with the range error,
// every other file sounds; Amstrad files are detected as a CPC (their 8255
// ports are decoded, so the debug report does not list them), beeper tunes
// as a Spectrum started over from time 0.
TEST_F(RealFilesTest, EveryFileOfTheSampleHasItsGroupsOutcome)
{
    std::ifstream sources(std::string(TONECAST_AY_DIR) + "/SOURCES.tsv");
    ASSERT_TRUE(sources) << "no SOURCES.tsv in " << TONECAST_AY_DIR;
    std::string line;
    std::getline(sources, line);  // the header
    int files = 0;
    while (std::getline(sources, line)) {
        const std::string file = line.substr(0, line.find('\t'));
        const std::string note = line.substr(line.rfind('\t') + 1);
        SCOPED_TRACE(file + " (" + note + ")");
        ++files;
        const RunResult run = convert(file.c_str(), {"-d", "6", "-c", "mono", "-b", "on"});
        if (note.find("main") != std::string::npos &&
            (note.find("beyond") != std::string::npos || note.find("index 128") != std::string::npos)) {
            EXPECT_EQ(run.exit_code, 255);
            EXPECT_NE(run.output.find("Error: song index out of range"), std::string::npos) << run.output;
            continue;
        }
        ASSERT_EQ(run.exit_code, 0) << run.output;
        EXPECT_GT(rms(read_wav16_samples(wav())), 300.0) << "the song is (nearly) silent";
        const std::size_t written = run.output.find("List of unexpected written ports:\n");
        const std::string written_ports =
            written == std::string::npos ? "" : run.output.substr(written, run.output.find("End of", written) - written);
        if (note.find("CPC") != std::string::npos) {
            EXPECT_EQ(written_ports.find("   #F4,"), std::string::npos) << written_ports;
            EXPECT_EQ(written_ports.find("   #F6,"), std::string::npos) << written_ports;
        }
        if (note.find("beeper") != std::string::npos) {
            const std::vector<uint8_t> detected = read_file(wav());
            ASSERT_EQ(convert(file.c_str(), {"-d", "6", "-c", "mono", "-e", "zx"}).exit_code, 0);
            EXPECT_EQ(detected, read_file(wav())) << "not started over as a Spectrum";
        }
    }
    EXPECT_GT(files, 0);
}

} // namespace

}  // namespace tonecast
