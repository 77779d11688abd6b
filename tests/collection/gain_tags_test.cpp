/*
 * Checks how measured loudness and peaks become ReplayGain and R128 comments, in text, order and
 * rounding. ReplayGain is the distance to -18 LUFS in dB with two decimals, R128 the distance to
 * -23 LUFS as a whole number of 1/256 dB. Both are built from the same GainValues, where a
 * loudness left unset drops its fields.
 */
#include "collection/gain_tags.h"

#include <gtest/gtest.h>

#include <clocale>

namespace tonecast {

namespace {

using Comments = GainTags::Comments;

TEST(GainTags, ReplayGainForTrackAndAlbum)
{
    GainValues values;
    values.track_loudness = -12.345;
    values.track_peak = 0.9988712;
    values.album_loudness = -20.004;
    values.album_peak = 1.25;
    // The track gain is -18 + 12.345 = -5.655 and the album gain -18 + 20.004 = 2.004. A peak
    // above 1 is written as it is, not clipped.
    EXPECT_EQ(GainTags::replaygain(values), (Comments{{"REPLAYGAIN_TRACK_GAIN", "-5.65 dB"},
                                                      {"REPLAYGAIN_TRACK_PEAK", "0.998871"},
                                                      {"REPLAYGAIN_ALBUM_GAIN", "+2.00 dB"},
                                                      {"REPLAYGAIN_ALBUM_PEAK", "1.250000"}}));
    // R128 is relative to -23 LUFS: -10.655 dB and -2.996 dB in 1/256 dB.
    EXPECT_EQ(GainTags::r128(values), (Comments{{"R128_TRACK_GAIN", "-2728"}, {"R128_ALBUM_GAIN", "-767"}}));
}

TEST(GainTags, UnmeasuredLoudnessWritesNothing)
{
    GainValues values;
    // A peak alone writes no field: it goes out only beside a loudness.
    values.track_peak = 0.5;
    EXPECT_TRUE(GainTags::replaygain(values).empty());
    EXPECT_TRUE(GainTags::r128(values).empty());
    values.album_loudness = -18.0;
    // With the album's loudness set, a peak of zero is a value like others and is written.
    values.album_peak = 0.0;
    EXPECT_EQ(GainTags::replaygain(values),
              (Comments{{"REPLAYGAIN_ALBUM_GAIN", "+0.00 dB"}, {"REPLAYGAIN_ALBUM_PEAK", "0.000000"}}));
    // -23 + 18 = -5 dB, times 256.
    EXPECT_EQ(GainTags::r128(values), (Comments{{"R128_ALBUM_GAIN", "-1280"}}));
}

TEST(GainTags, SmallGainsKeepTheirSign)
{
    GainValues values;
    values.track_loudness = -17.996;  // -0.004 dB rounds to an unsigned zero, -0.006 to -0.01
    EXPECT_EQ(GainTags::replaygain(values)[0].second, "+0.00 dB");
    values.track_loudness = -17.994;
    EXPECT_EQ(GainTags::replaygain(values)[0].second, "-0.01 dB");
    values.track_loudness = -27.5;
    EXPECT_EQ(GainTags::replaygain(values)[0].second, "+9.50 dB");
}

TEST(GainTags, DecimalPointWhateverTheLocale)
{
    // A locale with a decimal comma, where the system has one.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the string it returned.
    const std::string saved = previous ? previous : "C";
    // A call that fails leaves the locale unchanged, so the skip has nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma";
    GainValues values;
    values.track_loudness = -20.5;
    values.track_peak = 0.5;
    const Comments comments = GainTags::replaygain(values);
    // Restored before the comparison, so that later tests in this process run in the locale they
    // expect.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(comments, (Comments{{"REPLAYGAIN_TRACK_GAIN", "+2.50 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.500000"}}));
}

TEST(GainTags, Q78RoundsAndHoldsSixteenBits)
{
    // 0.001953125 dB is exactly half a step and rounds away from zero, -0.0019 is -0.486 steps and
    // rounds to 0. 128 dB would be 32768, one too many for 16 bits, while -128 dB just fits.
    const struct {
        double db;
        int q;
    } cases[] = {{0.0, 0}, {1.0, 256}, {-1.0, -256}, {0.001953125, 1}, {-0.0019, 0}, {127.99, 32765},
                 {128.0, 32767}, {500.0, 32767}, {-128.0, -32768}, {-500.0, -32768}};
    for (const auto& c : cases)
        EXPECT_EQ(GainTags::q78(c.db), c.q) << c.db;
}

// Names match in upper or lower case, and the bare word REPLAYGAIN is not a field.
TEST(GainTags, FieldsOfEitherConvention)
{
    EXPECT_TRUE(GainTags::is_replaygain_field("REPLAYGAIN_TRACK_GAIN"));
    EXPECT_TRUE(GainTags::is_replaygain_field("replaygain_album_peak"));
    EXPECT_FALSE(GainTags::is_replaygain_field("REPLAYGAIN"));
    EXPECT_FALSE(GainTags::is_replaygain_field("TITLE"));
    EXPECT_TRUE(GainTags::is_r128_field("R128_TRACK_GAIN"));
    EXPECT_TRUE(GainTags::is_r128_field("r128_album_gain"));
    EXPECT_FALSE(GainTags::is_r128_field("REPLAYGAIN_TRACK_GAIN"));
}

}  // namespace

}  // namespace tonecast
