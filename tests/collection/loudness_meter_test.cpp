/*
 * Measures generated sine tones with LoudnessMeter and compares loudness, peak and gain with
 * values worked out by hand. A meter must be configured with its channels, first buffer and rate
 * before blocks are fed to it; its results are then read directly or combined with other songs
 * through AlbumLoudness. Tests that measure are skipped where libebur128 is not built in, and the
 * last test runs only there.
 */
#include "collection/loudness_meter.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <vector>

#include "collection/album_loudness.h"
#include "collection/test_signals.h"

namespace tonecast {

namespace {

constexpr double kRate = 48000.0;
constexpr int kSecond = 48000;
constexpr double kFull = 32768.0;
// A tenth of the amplitude is a hundredth of the power: 20 log10(0.1) = -20 dB.
const double kMinus20dB = kFull * 0.1;

// A meter that measured the song, fed in blocks of the given length.
std::optional<double> loudness_of(const std::vector<ChannelBuffer>& song, int channels, int first, int block = 16384,
                                  double* peak = nullptr)
{
    // A new meter for each call, so no earlier song counts. The checks are EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    LoudnessMeter meter;
    EXPECT_EQ(meter.configure(channels, first, kRate), 0);
    EXPECT_EQ(feed(meter, song, block), 0);
    if (peak)
        *peak = meter.peak();
    return meter.integrated_loudness();
}

// The song has one buffer per tone; the meter takes `channels` of them, starting at index `first`.
// The expected loudness is in LUFS.
struct LevelCase {
    const char* name;
    std::vector<Tone> tones;
    int channels;
    int first;
    double lufs;
};

// By name: gtest would otherwise print the value's bytes, padding and all.
void PrintTo(const LevelCase& c, std::ostream* out)
{
    *out << c.name;
}

class LoudnessLevels : public testing::TestWithParam<LevelCase> {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test's body from running, so the bodies need not ask
        // again.
        if (!LoudnessMeter::available())
            GTEST_SKIP() << "built without libebur128";
    }
};

// BS.1770 sums the channels' power: a full-scale 1 kHz sine measures
// -3.01 LUFS in one channel of a stereo pair and 0 LUFS in both.
TEST_P(LoudnessLevels, KnownSignals)
{
    const LevelCase& c = GetParam();
    const std::optional<double> lufs = loudness_of(tones(c.tones, kSecond, kRate), c.channels, c.first);
    ASSERT_TRUE(lufs.has_value());
    EXPECT_NEAR(*lufs, c.lufs, 0.02);
}

// The expected values are 10 log10 of half the summed channel powers, with a full-scale sine as 1:
// 1.5 for three channels gives 1.76, 0.5 for one channel gives -3.01. A mono song counts as two
// equal channels.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoudnessLevels,
    testing::Values(LevelCase{"StereoFullScale", {{kFull}, {kFull}}, 2, 0, 0.0},
                    LevelCase{"StereoLeftOnly", {{kFull}, {0.0}}, 2, 0, -3.01},
                    LevelCase{"StereoMinus20dB", {{kMinus20dB}, {kMinus20dB}}, 2, 0, -20.0},
                    // Dual mono: the same as its stereo copy.
                    LevelCase{"MonoFullScale", {{kFull}}, 1, 0, 0.0},
                    LevelCase{"MonoMinus20dB", {{kMinus20dB}}, 1, 0, -20.0},
                    // Three channels of weight one: 10 log10(1.5).
                    LevelCase{"ThreeChannelsFullScale", {{kFull}, {kFull}, {kFull}}, 3, 0, 1.76},
                    LevelCase{"ThreeChannelsOneLoud", {{kFull}, {0.0}, {0.0}}, 3, 0, -3.01},
                    // Only the meter's own run of buffers counts.
                    LevelCase{"FromTheSecondBuffer", {{kFull}, {kMinus20dB}, {kMinus20dB}}, 2, 1, -20.0}),
    [](const testing::TestParamInfo<LevelCase>& row) { return std::string(row.param.name); });

class Loudness : public testing::Test {
protected:
    void SetUp() override
    {
        if (!LoudnessMeter::available())
            GTEST_SKIP() << "built without libebur128";
    }
};

TEST_F(Loudness, SilenceAndTooShortHaveNoLoudness)
{
    // A value no peak can have, so the 0.0 below shows that the meter reported it.
    double peak = -1.0;
    EXPECT_FALSE(loudness_of(tones({{0.0}, {0.0}}, kSecond, kRate), 2, 0, 16384, &peak).has_value());
    EXPECT_EQ(peak, 0.0);
    // Below the absolute gate of -70 LUFS.
    EXPECT_FALSE(loudness_of(tones({{kFull * 1e-4}, {kFull * 1e-4}}, kSecond, kRate), 2, 0).has_value());
    // Shorter than one 400 ms block.
    EXPECT_FALSE(loudness_of(tones({{kFull}, {kFull}}, kSecond / 4, kRate), 2, 0).has_value());

    // Without configure there is no result to read, and even a write of no frames is an error.
    LoudnessMeter unconfigured;
    EXPECT_FALSE(unconfigured.integrated_loudness().has_value());
    EXPECT_FALSE(unconfigured.replaygain_track_gain().has_value());
    EXPECT_EQ(unconfigured.write(nullptr, 0), -1);
}

TEST_F(Loudness, BlockLengthDoesNotMatter)
{
    const std::vector<ChannelBuffer> song = tones({{kFull * 0.3, 440.0}, {kFull * 0.7, 1234.0, 1.0}}, kSecond, kRate);
    const std::optional<double> whole = loudness_of(song, 2, 0, kSecond);
    ASSERT_TRUE(whole.has_value());
    // 441 and 20000 do not divide the 48000 frames, so the last block is a short one; 1 gives the
    // most calls.
    for (const int block : {1, 441, 16384, 20000}) {
        double peak = 0.0;
        // Compared exactly, not nearly: the split into blocks must not change even the last bit.
        EXPECT_EQ(loudness_of(song, 2, 0, block, &peak), whole) << block;
        // The peak is that of the louder channel, on a scale where full scale is 1.
        EXPECT_NEAR(peak, 0.7, 0.01);
    }
}

TEST_F(Loudness, TruePeakSeesBetweenTheSamples)
{
    // A quarter of the rate, 45 degrees off: every sample is at 0.707 of
    // the wave's crest, which lies between them.
    const std::vector<ChannelBuffer> song = tones({{kFull * 0.5, kRate / 4, 0.7853981633974483}}, kSecond, kRate);
    LoudnessMeter sample_peak;
    LoudnessMeter true_peak;
    ASSERT_EQ(sample_peak.configure(1, 0, kRate, LoudnessMeter::Peak::Sample), 0);
    ASSERT_EQ(true_peak.configure(1, 0, kRate, LoudnessMeter::Peak::True), 0);
    ASSERT_EQ(feed(sample_peak, song, 4096), 0);
    ASSERT_EQ(feed(true_peak, song, 4096), 0);
    // 0.5 * 0.7071 = 0.3536, and the samples hit it almost exactly. The true peak is interpolated
    // between samples, hence its wider tolerance.
    EXPECT_NEAR(sample_peak.peak(), 0.5 * std::sqrt(0.5), 1e-4);
    EXPECT_NEAR(true_peak.peak(), 0.5, 0.01);
}

TEST_F(Loudness, ReplayGainAgainstMinus18)
{
    LoudnessMeter meter;
    ASSERT_EQ(meter.configure(2, 0, kRate), 0);
    ASSERT_EQ(feed(meter, tones({{kMinus20dB}, {kMinus20dB}}, kSecond, kRate), 16384), 0);
    ASSERT_TRUE(meter.replaygain_track_gain().has_value());
    // -18 - (-20) = +2 dB.
    EXPECT_NEAR(*meter.replaygain_track_gain(), 2.0, 0.02);
    EXPECT_NEAR(meter.peak(), 0.1, 0.002);
}

TEST_F(Loudness, RefusesWhatItCannotMeasure)
{
    // Too few and too many channels, then a rate that is too low and one of zero. Three channels
    // are accepted, as the level cases show.
    const struct {
        int channels;
        double rate;
    } cases[] = {{0, kRate}, {4, kRate}, {2, 4000.0}, {2, 0.0}};
    for (const auto& c : cases) {
        RecordedMessages messages;
        LoudnessMeter meter;
        // Set before configure, which is the call that reports the error. The messages are
        // declared before the meter, so they outlive it.
        meter.set_message_sink(&messages);
        EXPECT_EQ(meter.configure(c.channels, 0, c.rate), -1);
        EXPECT_NE(messages.all.find("Error: cannot measure the loudness"), std::string::npos);
        // A refused meter stays unusable, just like one that was never configured.
        EXPECT_EQ(meter.write(nullptr, 0), -1);
    }
}

// The songs differ in channel count and sample rate, yet can share an album. Each lasts one
// second, so they weigh the same in the mean.
TEST_F(Loudness, AlbumGatesAllSongsTogether)
{
    LoudnessMeter loud;
    LoudnessMeter quiet;
    LoudnessMeter very_quiet;
    LoudnessMeter never_started;
    ASSERT_EQ(loud.configure(2, 0, kRate), 0);
    ASSERT_EQ(quiet.configure(1, 0, kRate), 0);
    ASSERT_EQ(very_quiet.configure(2, 0, 44100.0), 0);
    ASSERT_EQ(feed(loud, tones({{kMinus20dB}, {kMinus20dB}}, kSecond, kRate), 16384), 0);
    ASSERT_EQ(feed(quiet, tones({{kFull * 0.0316228}}, kSecond, kRate), 16384), 0);  // -30 dB
    ASSERT_EQ(feed(very_quiet, tones({{kFull * 0.01}, {kFull * 0.01}}, 44100, 44100.0), 16384), 0);  // -40 dB

    // Both songs' blocks pass the relative gate: the mean of their powers,
    // not of their loudness values (which would be -25).
    AlbumLoudness pair;
    pair.add(loud);
    pair.add(quiet);
    ASSERT_TRUE(pair.integrated_loudness().has_value());
    // The powers 0.01 and 0.001 have the mean 0.0055, which is -22.6 LUFS, and the gain is then
    // +4.6 dB. The relative gate lies 10 LU lower, at -32.6, so the -30 LUFS song still counts.
    EXPECT_NEAR(*pair.integrated_loudness(), 10.0 * std::log10((0.01 + 0.001) / 2.0), 0.02);
    EXPECT_NEAR(*pair.replaygain_album_gain(), -18.0 - 10.0 * std::log10((0.01 + 0.001) / 2.0), 0.02);
    EXPECT_NEAR(pair.peak(), 0.1, 0.002);

    // A song 20 LU below the other falls under the album's relative gate.
    AlbumLoudness gated;
    gated.add(loud);
    gated.add(very_quiet);
    // A meter without a measurement counts in size() but changes neither the loudness nor the
    // gate.
    gated.add(never_started);
    EXPECT_EQ(gated.size(), 3u);
    ASSERT_TRUE(gated.integrated_loudness().has_value());
    // Ungated, the powers 0.01 and 0.0001 have a mean of about -23 LUFS, which puts the gate near
    // -33. The song at -40 is dropped and the loud one remains alone; counting both would give
    // -23.
    EXPECT_NEAR(*gated.integrated_loudness(), -20.0, 0.02);

    // With no songs there is no loudness and no gain, but the peak is a plain zero.
    AlbumLoudness empty;
    EXPECT_FALSE(empty.integrated_loudness().has_value());
    EXPECT_FALSE(empty.replaygain_album_gain().has_value());
    EXPECT_EQ(empty.peak(), 0.0);
}

// A plain TEST, because the Loudness fixture would skip it in the very builds it is for. There
// configure must fail with a message instead of seeming to work.
TEST(LoudnessWithoutLibrary, ConfigureFails)
{
    if (LoudnessMeter::available())
        GTEST_SKIP() << "built with libebur128";
    RecordedMessages messages;
    LoudnessMeter meter;
    meter.set_message_sink(&messages);
    EXPECT_EQ(meter.configure(2, 0, kRate), -1);
    EXPECT_NE(messages.all.find("no loudness meter"), std::string::npos);
}

}  // namespace

}  // namespace tonecast
