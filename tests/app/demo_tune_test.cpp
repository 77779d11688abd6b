#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/wav_samples.h"

namespace tonecast {

// The committed demo tune (examples/demo.ay and its CPC build), converted with
// the built program as the README tells a new user to: the console lines,
// the song length, that it sounds, and that the machine detected from the
// player's ports gives the bass its written pitch.

namespace {

constexpr int kRate = 44100;
constexpr int kSongFrames = 846720; // 960 interrupts at 50 Hz = 19.2 s

// Frequency of a steady square wave from its first and last rising zero
// crossings between two times, interpolated between samples.
double rising_crossing_frequency(const std::vector<int16_t>& samples, double from, double to)
{
    double first = -1.0;
    double last = -1.0;
    int count = 0;
    for (int i = static_cast<int>(from * kRate); i < static_cast<int>(to * kRate); ++i) {
        if (samples[i] < 0 && samples[i + 1] >= 0) {
            const double at = i + static_cast<double>(-samples[i]) / (samples[i + 1] - samples[i]);
            if (first < 0.0)
                first = at;
            last = at;
            ++count;
        }
    }
    return count < 2 ? 0.0 : (count - 1) * kRate / (last - first);
}

struct DemoBuild {
    const char* file;
    const char* machine;  // as the Info line names it
    double bass_a2;       // chip clock / (16 x the A2 period of the build's table)
};

void PrintTo(const DemoBuild& b, std::ostream* os) { *os << b.file; }

class DemoTuneTest : public ::testing::TestWithParam<DemoBuild> {
protected:
    RunResult convert(std::vector<std::string> args)
    {
        args.push_back(std::string(TONECAST_SOURCE_DIR) + "/examples/" + GetParam().file);
        return run_tonecast(dir.path(), args);
    }
    TempDir dir;
};

TEST_P(DemoTuneTest, ConvertsItsWholeSongLength)
{
    const RunResult run = convert({"-o", "demo.wav"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output, std::string("Author: Tonecast\n"
                                      "Info: Tonecast demo tune, ") +
                              GetParam().machine +
                              " build: melody, boogie bass, arpeggio and drums; loops every 19.2 s\n"
                              "Song 1/1: Tonecast Boogie\n"
                              "Song duration: 19.20 seconds\n"
                              "Recording duration: 19.20 seconds\n"
                              "Generating" +
                              std::string(kSongFrames / 16384, '.') + "\n");

    const std::vector<int16_t> samples = read_wav16_samples(dir.file("demo.wav"));
    ASSERT_EQ(samples.size(), 2u * kSongFrames);
    double sum[2] = {0.0, 0.0};
    int peak = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        sum[i % 2] += static_cast<double>(samples[i]) * samples[i];
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    }
    EXPECT_GT(std::sqrt(sum[0] / kSongFrames), 1000.0) << "left (melody) is nearly silent";
    EXPECT_GT(std::sqrt(sum[1] / kSongFrames), 1000.0) << "right (arpeggio, drums) is nearly silent";
    EXPECT_LT(peak, 32767) << "the mix clips";
}

// The first bass note is A2, on rows 0 and 1 (0.02 s to 0.22 s): its pitch
// follows from the chip clock of the machine that was detected.
TEST_P(DemoTuneTest, BassPlaysAtTheDetectedMachinesPitch)
{
    const RunResult run = convert({"-c", "separated", "-d", "0.5", "-o", "a.wav", "b.wav", "c.wav"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::vector<int16_t> bass = read_wav16_samples(dir.file("b.wav"));
    ASSERT_EQ(bass.size(), static_cast<size_t>(kRate / 2));
    EXPECT_NEAR(rising_crossing_frequency(bass, 0.04, 0.21), GetParam().bass_a2, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Builds, DemoTuneTest,
                         ::testing::Values(DemoBuild{"demo.ay", "ZX Spectrum", 1773400.0 / (16 * 1008)},
                                           DemoBuild{"demo_cpc.ay", "Amstrad CPC", 1000000.0 / (16 * 568)}),
                         [](const auto& param_info) { return param_info.index == 0 ? std::string("Zx") : std::string("Cpc"); });

// The beeper demo: detected as a Spectrum beeper tune, its whole length,
// and its first note A4 at the pitch of its loop, 3494400 / (2 (48 + 16 x 245)) Hz,
// the second C#5 at 3494400 / (2 (48 + 16 x 194)) Hz.
TEST(BeeperDemoTest, PlaysItsNotesAtTheLoopsPitch)
{
    TempDir dir;
    const RunResult run =
        run_tonecast(dir.path(), {"-c", "mono", "-o", "beeper.wav", std::string(TONECAST_SOURCE_DIR) + "/examples/demo_beeper.ay"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("Song 1/1: Tonecast Reel\nSong duration: 12.80 seconds\n"), std::string::npos) << run.output;
    const std::vector<int16_t> samples = read_wav16_samples(dir.file("beeper.wav"));
    ASSERT_EQ(samples.size(), static_cast<size_t>(12.8 * kRate));
    EXPECT_NEAR(rising_crossing_frequency(samples, 0.03, 0.16), 3494400.0 / (2 * (48 + 16 * 245)), 0.1);
    EXPECT_NEAR(rising_crossing_frequency(samples, 0.23, 0.36), 3494400.0 / (2 * (48 + 16 * 194)), 0.1);
}

} // namespace

}  // namespace tonecast
