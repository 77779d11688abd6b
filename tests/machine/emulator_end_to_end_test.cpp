/*
 * Runs the whole program on .AY files built in a temporary folder and checks its exit code,
 * printed text and WAV samples. song_of wraps an assembled player as a song, convert writes the
 * file and runs the program, and output reads the samples back for strongest_frequency to measure.
 * Each run uses the same file names, so output must be called before the next convert.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "machine/asm/test_players.h"
#include "support/ay_builder.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonecast {

// The machine seen through the whole program: pitch and interrupt timing
// measured in the WAV output, and the debug report as printed.

namespace tp = test_players;

namespace {

constexpr int sample_rate = 44100;

// Taking the array by reference keeps its length in N, which std::end needs; a pointer would lose
// it.
template <std::size_t N>
AySong song_of(const uint8_t (&image)[N], uint16_t origin, uint16_t init, uint16_t interrupt)
{
    AySong song;
    song.name = "Test";
    song.stack = 0xF000;
    song.init = init;
    song.interrupt = interrupt;
    song.blocks = {AyBlock{origin, std::vector<uint8_t>(std::begin(image), std::end(image)), -1}};
    return song;
}

std::vector<double> mono_samples(const std::vector<uint8_t>& wav)
{
    std::vector<double> samples;
    // The samples are taken to start at byte 44, after a plain PCM header, as 16-bit little-endian
    // values: bytes 0x00, 0x80 give -32768. A lone last byte is dropped.
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2)
        samples.push_back(static_cast<int16_t>(wav[i] | wav[i + 1] << 8));
    return samples;
}

// Correlates x with a complex wave of frequency f, which need not fit a whole number of periods
// into x. The phasor turns by a fixed angle per sample, which saves a sine and cosine each time.
// The sum is not scaled by length, so only results for the same x can be compared.
double power_at(const std::vector<double>& x, double f)
{
    const std::complex<double> turn = std::polar(1.0, -2.0 * std::acos(-1.0) * f / sample_rate);
    std::complex<double> phasor = 1.0;
    std::complex<double> sum = 0.0;
    for (double v : x) {
        sum += v * phasor;
        phasor *= turn;
    }
    return std::norm(sum);
}

// The frequency of the strongest spectral line between lo and hi Hz: a
// coarse scan, then a fine one around its best point.
double strongest_frequency(const std::vector<double>& x, double lo, double hi)
{
    double best = lo;
    double step = 0.5;
    for (int pass = 0; pass < 2; ++pass) {
        // Starting below zero lets the first frequency win even when its power is 0. Silence
        // therefore gives a result too, lo - 1, and not an error.
        double best_power = -1.0;
        // In the second pass step is already 0.02, so the range is 1 Hz to either side of the
        // coarse best, which may reach past lo or hi. Both bounds are fixed before the loop
        // because best moves inside it.
        const double from = pass == 0 ? lo : best - step * 50;
        const double to = pass == 0 ? hi : best + step * 50;
        for (double f = from; f <= to; f += step) {
            const double power = power_at(x, f);
            if (power > best_power) {
                best_power = power;
                best = f;
            }
        }
        step = 0.02;
    }
    return best;
}

class EmulatorEndToEndTest : public ::testing::Test {
protected:
    RunResult convert(const AySong& song, std::vector<std::string> args)
    {
        AyFile file;
        file.author = "Tonecast";
        file.songs = {song};
        write_file(dir.file("test.ay"), build_ay(file));
        // args is a copy, so each test passes only its own options and the common ones follow,
        // with the input file last.
        args.insert(args.end(), {"-c", "mono", "-o", "out.wav", "test.ay"});
        return run_tonecast(dir.path(), args);
    }
    std::vector<double> output() { return mono_samples(read_file(dir.file("out.wav"))); }

    TempDir dir;
};

TEST_F(EmulatorEndToEndTest, ToneHasThePitchOfTheMachineClock)
{
    namespace t = tp::tone;
    const struct {
        bool cpc_player;
        const char* machine;
        // 16 * 284 is 4544, so the three clocks give about 390.3, 440.1 and 220.1 Hz, all inside
        // the 150 to 500 Hz searched below.
        double hz; // chip clock / (16 * 284)
    } cases[] = {
        {false, "auto", 1773400.0 / 4544}, {false, "zx", 1773400.0 / 4544}, {false, "zcpc", 2000000.0 / 4544},
        {true, "auto", 1000000.0 / 4544},  {true, "cpc", 1000000.0 / 4544},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + (c.cpc_player ? " cpc player" : " zx player"));
        const AySong song = c.cpc_player ? song_of(t::image, t::origin, t::cpc_tone_init, t::cpc_tone_play)
                                         : song_of(t::image, t::origin, t::zx_tone_init, t::zx_tone_play);
        const RunResult run = convert(song, {"-d", "0.5", "-e", c.machine});
        ASSERT_EQ(run.exit_code, 0) << run.output;
        const std::vector<double> x = output();
        // Half a second is 22050 samples. A line in so short a recording is about 2 Hz wide to
        // each side, so the 0.5 Hz coarse scan cannot step over it.
        ASSERT_EQ(x.size(), static_cast<std::size_t>(sample_rate / 2));
        EXPECT_NEAR(strongest_frequency(x, 150.0, 500.0), c.hz, c.hz * 0.002);
    }
}

TEST_F(EmulatorEndToEndTest, InterruptRateSetsTheTempo)
{
    namespace t = tp::tone;
    for (double rate : {50.0, 37.5, 100.0, 300.0}) {
        SCOPED_TRACE(rate);
        char rate_text[16];
        // The g format writes 37.5 and 50 without trailing zeros.
        std::snprintf(rate_text, sizeof(rate_text), "%g", rate);
        const RunResult run =
            convert(song_of(t::image, t::origin, t::zx_blink_init, t::zx_blink_play), {"-d", "1", "-i", rate_text});
        // Two interrupts make one period, so a rate of 37.5 gives 18.75 Hz and 300 gives 150 Hz,
        // both within the range searched.
        ASSERT_EQ(run.exit_code, 0) << run.output;
        // One interrupt switches the level on, the next one off.
        EXPECT_NEAR(strongest_frequency(output(), 12.0, 200.0), rate / 2, rate * 0.004);
    }
}

TEST_F(EmulatorEndToEndTest, DebugReportListsThePlayersAccesses)
{
    namespace d = tp::debug;
    char expected[1024];
    // The PCs come from the assembled player's labels, so the expected text follows the player
    // when its code moves.
    std::snprintf(expected, sizeof(expected),
                  "List of addresses read but not initialised:\n"
                  "   #0040, PC = #%04X\n   #4000, PC = #%04X\n   #5000, PC = #%04X\n"
                  "End of address list.\n"
                  "List of unexpected written ports:\n"
                  "   #7F, PC = #%04X\n   #FF, PC = #%04X\n"
                  "End of written port list.\n"
                  "List of read ports:\n"
                  "   #00, PC = #%04X\n   #C0, PC = #%04X\n"
                  "End of unexpected read port list.\n",
                  d::dbg_pc_0040, d::dbg_pc_4000, d::dbg_pc_5000, d::dbg_pc_7f, d::dbg_pc_ff, d::dbg_pc_in00,
                  d::dbg_pc_inc0);
    // A forced machine: before detection, writes to unknown ports go unrecorded.
    const RunResult run =
        convert(song_of(d::image, d::origin, d::dbg_init, d::dbg_play), {"-d", "0.1", "-b", "noin", "-e", "zx"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::size_t at = run.output.find("List of");
    ASSERT_NE(at, std::string::npos) << run.output;
    // Compares everything from the first list to the end of the output, so any text printed after
    // the report fails the test.
    EXPECT_EQ(run.output.substr(at), expected);
}

TEST_F(EmulatorEndToEndTest, PlayerWithoutSoundFailsToStart)
{
    namespace i = tp::interrupts;
    const RunResult run = convert(song_of(i::image, i::origin, i::silent_init, i::silent_play), {"-d", "1"});
    EXPECT_EQ(run.exit_code, 255);
    // The song line and the error must be adjacent, but other text may surround them.
    EXPECT_NE(run.output.find("Song 1/1: Test\nError: cannot start emulation correctly.\n"), std::string::npos)
        << run.output;
}

} // namespace

}  // namespace tonecast
