/*
 * Writes short synthetic songs through OpusWriter and checks the files from several sides. With
 * libopusfile present, decoded samples, length and tags are compared with what went in; external
 * tools, where configured, give a second reading of the same kind of file. Other tests cover
 * refused parameters, a device that rejects the data, repeatable output and a build with no
 * encoder. The order for a song is open, then feed in blocks, then close, and a failure may
 * surface at any of the three.
 */
#include "collection/opus_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "collection/gain_tags.h"
#include "collection/test_signals.h"
#include "support/temp_dir.h"

#ifdef TONECAST_HAVE_OPUSFILE
#include <opusfile.h>
#endif

namespace tonecast {

namespace {

constexpr double kRate = 48000.0;
// Not a whole number of Opus frames (960): the end must be trimmed exactly.
constexpr int kFrames = 62413;

// The non-ASCII letters show whether text passes through as UTF-8 unchanged. The order matters as
// well, since the decoded tags are compared as a list.
const OpusWriter::Comments kTags = {{"TITLE", "Grüße – Level 1"}, {"ARTIST", "Jörg"}, {"TRACKNUMBER", "2"},
                                    {"ENCODER", "Tonecast"}};

// Two different tones, so that swapped or mixed channels show.
std::vector<ChannelBuffer> song(int channels, int frames = kFrames)
{
    // The resize keeps the first entries: one channel gets just the 440 Hz tone at half of full
    // scale, two channels get both tones.
    std::vector<Tone> parts = {{16384.0, 440.0}, {8192.0, 1000.0}};
    parts.resize(static_cast<std::size_t>(channels));
    return tones(parts, frames, kRate);
}

// Returns -2 when the file itself cannot be created, which keeps that apart from the writer's own
// -1. Otherwise the result is that of the first step to fail, and close is reached only after
// every block was accepted. The messages are copied out on success and on failure of the writer,
// but not after -2.
int write_opus(const std::string& path, int channels, const OpusWriter::Comments& comments, int bitrate = 160000,
               int frames = kFrames, std::string* messages_out = nullptr)
{
    RecordedMessages messages;
    OpusWriter writer;
    writer.set_message_sink(&messages);
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (!stream)
        return -2;
    int result = writer.open(stream, path, channels, 0, kRate, bitrate, comments);
    if (result == 0)
        result = feed(writer, song(channels, frames), 16384);
    if (result == 0)
        result = writer.close();
    if (messages_out)
        *messages_out = messages.all;
    return result;
}

class OpusOutput : public testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so the tests built on this fixture
    // need no check of their own.
    void SetUp() override
    {
        if (!OpusWriter::available())
            GTEST_SKIP() << "built without libopusenc";
    }
    TempDir dir;
};

#ifdef TONECAST_HAVE_OPUSFILE

// What the decoder makes of a file.
struct Decoded {
    int channels = 0;
    int64_t frames = 0;
    std::vector<std::vector<float>> samples;  // per channel, full scale 1.0
    std::vector<std::pair<std::string, std::string>> tags;
    int track_gain = 0, album_gain = 0;
    bool has_track_gain = false, has_album_gain = false;
};

// Reads the whole file back through libopusfile and splits the interleaved samples into one vector
// per channel. A file that cannot be opened records a test failure and gives an empty result; the
// fatal ASSERT macros cannot be used here because they return no value.
Decoded decode(const std::string& path)
{
    Decoded out;
    int error = 0;
    OggOpusFile* file = op_open_file(path.c_str(), &error);
    EXPECT_NE(file, nullptr) << "op_open_file: " << error;
    if (!file)
        return out;
    // A link index of -1 asks for the current link's channel count and tags, but for the length of
    // the whole stream.
    out.channels = op_channel_count(file, -1);
    out.frames = op_pcm_total(file, -1);
    const OpusTags* tags = op_tags(file, -1);
    for (int i = 0; i < tags->comments; ++i) {
        const std::string comment(tags->user_comments[i], static_cast<std::size_t>(tags->comment_lengths[i]));
        // A comment without '=' would appear as both name and value: find gives npos, and npos + 1
        // wraps round to 0.
        const std::size_t equals = comment.find('=');
        out.tags.emplace_back(comment.substr(0, equals), comment.substr(equals + 1));
    }
    // The library returns 0 only when the tag is there and parses, so the flag tells an absent
    // gain from a gain of zero.
    out.has_track_gain = opus_tags_get_track_gain(tags, &out.track_gain) == 0;
    out.has_album_gain = opus_tags_get_album_gain(tags, &out.album_gain) == 0;
    out.samples.resize(static_cast<std::size_t>(out.channels));
    // 5760 samples are 120 ms at 48 kHz, the longest an Opus packet can last, here with room for
    // two channels.
    std::vector<float> block(5760 * 2);
    int got = 0;
    // The size passed in counts single values, while the result counts samples per channel. Zero
    // means the end of the stream and a negative number an error; both end the loop, so the check
    // after it tells them apart.
    while ((got = op_read_float(file, block.data(), static_cast<int>(block.size()), nullptr)) > 0)
        for (int i = 0; i < got; ++i)
            for (int c = 0; c < out.channels; ++c)
                out.samples[static_cast<std::size_t>(c)].push_back(block[static_cast<std::size_t>(i * out.channels + c)]);
    EXPECT_EQ(got, 0) << "op_read_float failed";
    op_free(file);
    return out;
}

// Signal to error ratio in dB of a decoded channel against what went in,
// past the encoder's first frames.
double snr_db(const std::vector<float>& decoded, const ChannelBuffer& input)
{
    // The input is on the 16-bit scale and is divided by 32768 to match the decoder's full scale
    // of 1.0. Both sums cover the same frames, so the ratio does not depend on the length. A
    // perfect match would divide by zero and give infinity, which still passes a lower bound.
    double signal = 0.0, noise = 0.0;
    for (std::size_t i = 960; i < decoded.size() && i < static_cast<std::size_t>(input.size()); ++i) {
        const double x = input.data()[i] / 32768.0;
        signal += x * x;
        noise += (decoded[i] - x) * (decoded[i] - x);
    }
    return 10.0 * std::log10(signal / noise);
}

// Joins the fixture's skip and temporary folder with a parameter, the channel count.
class OpusRoundTrip : public OpusOutput, public testing::WithParamInterface<int> {};

TEST_P(OpusRoundTrip, DecodesToTheSongAndItsTags)
{
    const int channels = GetParam();
    const std::string path = dir.file("song.opus");
    GainValues gains;
    // R128 gains are relative to -23 LUFS and stored in steps of 1/256 dB. The track needs -23 +
    // 12 = -11 dB, stored as -11 * 256 = -2816; the album needs -23 + 30.5 = 7.5 dB, stored as
    // 1920.
    gains.track_loudness = -12.0;
    gains.album_loudness = -30.5;
    OpusWriter::Comments comments = kTags;
    // ReplayGain comments stay out of an Opus file; its R128 gains go in.
    comments.emplace_back("REPLAYGAIN_TRACK_GAIN", "-6.00 dB");
    for (const auto& tag : GainTags::r128(gains))
        comments.push_back(tag);
    ASSERT_EQ(write_opus(path, channels, comments), 0);

    const Decoded decoded = decode(path);
    EXPECT_EQ(decoded.channels, channels);
    // 62413 is 65 frames of 960 plus 13 samples, so a file rounded up to whole frames would decode
    // to 63360.
    EXPECT_EQ(decoded.frames, kFrames);
    OpusWriter::Comments expected_tags = kTags;
    expected_tags.emplace_back("R128_TRACK_GAIN", "-2816");
    expected_tags.emplace_back("R128_ALBUM_GAIN", "1920");
    // Comparing the full list also proves that the ReplayGain comment was dropped and that nothing
    // was added.
    EXPECT_EQ(decoded.tags, expected_tags);
    EXPECT_TRUE(decoded.has_track_gain);
    EXPECT_EQ(decoded.track_gain, -11 * 256);
    EXPECT_TRUE(decoded.has_album_gain);
    EXPECT_EQ(decoded.album_gain, 7 * 256 + 128);

    const std::vector<ChannelBuffer> input = song(channels);
    for (int c = 0; c < decoded.channels; ++c) {
        ASSERT_EQ(decoded.samples[static_cast<std::size_t>(c)].size(), static_cast<std::size_t>(kFrames));
        // 20 dB leaves room for lossy coding, with the error at a hundredth of the signal's
        // energy. Swapped channels fall far short: the first would score about -1 dB, since the
        // error would hold both tones.
        EXPECT_GT(snr_db(decoded.samples[static_cast<std::size_t>(c)], input[static_cast<std::size_t>(c)]), 20.0)
            << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, OpusRoundTrip, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& row) { return row.param == 1 ? "Mono" : "Stereo"; });

TEST_F(OpusOutput, SamplesBeyondFullScaleAreHeldThere)
{
    const std::string path = dir.file("loud.opus");
    OpusWriter writer;
    ASSERT_EQ(writer.open(std::fopen(path.c_str(), "wb"), path, 1, 0, kRate, 160000, {}), 0);
    // Four times full scale, as a mix can briefly be: the file holds a
    // wave clipped at full scale, as the integer formats do.
    ASSERT_EQ(feed(writer, tones({{4.0 * 32768.0, 100.0}}, 9600, kRate), 16384), 0);
    ASSERT_EQ(writer.close(), 0);
    const Decoded decoded = decode(path);
    float largest = 0.0f;
    for (const float x : decoded.samples.at(0))
        largest = std::max(largest, std::fabs(x));
    // The lower bound shows that the wave still reaches full scale and was not scaled down. The
    // upper one leaves room for the overshoot that lossy coding adds at the clipped corners, yet
    // is far below the 4.0 that went in.
    EXPECT_GT(largest, 0.9f);
    EXPECT_LT(largest, 1.2f);
}

// Comments known only at close go into the tags' padding: libopusfile
// reads them and the whole stream still decodes; too many to fit fail close.
TEST_F(OpusOutput, ClosingCommentsTakeThePaddingOrFailTheFile)
{
    // The short comment is meant to fit the padding and the long one to overflow it. Both rounds
    // use the same path, which opening with "wb" empties first.
    for (const std::size_t length : {std::size_t{20}, std::size_t{2000}}) {
        const std::string path = dir.file("closing.opus");
        OpusWriter writer;
        RecordedMessages messages;
        writer.set_message_sink(&messages);
        writer.set_closing_comments([length]() {
            return OpusWriter::Comments{{"R128_TRACK_GAIN", "-512"}, {"LONG", std::string(length, 'x')}};
        });
        ASSERT_EQ(writer.open(std::fopen(path.c_str(), "wb"), path, 2, 0, kRate, 160000, {{"TITLE", "Song"}}), 0);
        ASSERT_EQ(feed(writer, song(2), 16384), 0);
        const int closed = writer.close();
        // libopusenc pads to at least kCommentPadding, filling its last lacing value.
        if (length > 2 * static_cast<std::size_t>(OpusWriter::kCommentPadding)) {
            EXPECT_EQ(closed, -1);
            EXPECT_NE(messages.all.find("do not fit"), std::string::npos) << messages.all;
            continue;
        }
        ASSERT_EQ(closed, 0) << messages.all;
        const Decoded decoded = decode(path);
        const std::vector<std::pair<std::string, std::string>> expected{
            {"TITLE", "Song"}, {"R128_TRACK_GAIN", "-512"}, {"LONG", std::string(length, 'x')}};
        // Comments given at open come first, and those supplied for closing follow in their own
        // order.
        EXPECT_EQ(decoded.tags, expected);
        EXPECT_TRUE(decoded.has_track_gain);
        EXPECT_EQ(decoded.track_gain, -512);
        EXPECT_EQ(decoded.frames, kFrames);
    }
}

#endif  // TONECAST_HAVE_OPUSFILE

TEST_F(OpusOutput, BitrateAndRepeatability)
{
    const std::string low = dir.file("low.opus"), high = dir.file("high.opus"), again = dir.file("again.opus");
    ASSERT_EQ(write_opus(low, 2, kTags, 48000), 0);
    ASSERT_EQ(write_opus(high, 2, kTags, 256000), 0);
    ASSERT_EQ(write_opus(again, 2, kTags, 48000), 0);
    const std::vector<uint8_t> low_bytes = read_file(low);
    // The bitrates differ by a factor of more than five, but headers and page overhead do not
    // shrink with them, so only a factor of two is required.
    EXPECT_LT(low_bytes.size() * 2, read_file(high).size());
    // Nothing random: the same song and tags give the same file.
    EXPECT_EQ(low_bytes, read_file(again));
    // This has to be fatal, because the next line forms an iterator four bytes in, which a shorter
    // file would not have.
    ASSERT_GT(low_bytes.size(), 4u);
    EXPECT_EQ(std::string(low_bytes.begin(), low_bytes.begin() + 4), "OggS");
}

TEST_F(OpusOutput, RefusesWhatOpusCannotHold)
{
    // Each row breaks one condition and keeps the others acceptable, so the expected words show
    // which check answered. 48000.5 catches a rate that is rounded to an integer before it is
    // compared.
    const struct {
        int channels;
        double rate;
        int bitrate;
        const char* why;
    } cases[] = {{2, 44100.0, 160000, "48000 Hz"},    {2, 48000.5, 160000, "48000 Hz"},
                 {3, kRate, 160000, "one or two"},   {0, kRate, 160000, "one or two"},
                 {2, kRate, 5999, "bitrate"},        {1, kRate, 512001, "bitrate"}};
    for (const auto& c : cases) {
        const std::string path = dir.file("refused.opus");
        RecordedMessages messages;
        OpusWriter writer;
        writer.set_message_sink(&messages);
        EXPECT_EQ(writer.open(std::fopen(path.c_str(), "wb"), path, c.channels, 0, c.rate, c.bitrate, kTags), -1);
        EXPECT_FALSE(writer.is_open());
        EXPECT_NE(messages.all.find("Error: cannot write Opus file " + path + ": "), std::string::npos) << messages.all;
        EXPECT_NE(messages.all.find(c.why), std::string::npos) << messages.all;
        // After a refused open the writer must reject further calls. The null buffer means that
        // write has to answer before it looks at any samples.
        EXPECT_EQ(writer.write(nullptr, 0), -1);
        EXPECT_EQ(writer.close(), -1);
    }
}

#ifndef _WIN32
// /dev/full takes the open and refuses every byte that reaches it: a short
// song fails when the last pages go out at close, a longer one already
// while it is written (libopusenc sends its first audio pages after about
// three seconds). Either way the song fails with a message.
TEST_F(OpusOutput, WriteFailureFailsTheSong)
{
    // A tenth of a second stays buffered until close, while five seconds are enough to send pages
    // out during feed.
    for (const int frames : {4800, 5 * 48000}) {
        OpusWriter writer;
        RecordedMessages sink;
        writer.set_message_sink(&sink);
        ASSERT_EQ(writer.open(std::fopen("/dev/full", "wb"), "/dev/full", 2, 0, kRate, 160000, kTags), 0);
        const int written = feed(writer, song(2, frames), 16384);
        // Close is called even after a failed write and must still return -1, so a caller that
        // looks only at close learns of the failure.
        const int closed = writer.close();
        EXPECT_EQ(closed, -1) << frames;
        if (frames > 48000) {
            EXPECT_EQ(written, -1) << "libopusenc's pages of some seconds go out while the song is written";
        } else {
            EXPECT_EQ(written, 0);
        }
        EXPECT_NE(sink.all.find("Error: cannot write Opus file /dev/full"), std::string::npos) << sink.all;
    }
}
#endif

#ifndef _WIN32
// The tools that people look at files with read what the writer wrote.
// opusinfo checks the stream's structure (it does not parse R128 values:
// libopusfile's reading above does).
class OpusTools : public OpusOutput {
protected:
    void SetUp() override
    {
        OpusOutput::SetUp();
        // The skip in the base SetUp returns only from that function, so without this check the
        // code below would go on to write a file with no encoder.
        if (IsSkipped())
            return;
        GainValues gains;
        gains.track_loudness = -9.0;
        OpusWriter::Comments comments = kTags;
        for (const auto& tag : GainTags::r128(gains))
            comments.push_back(tag);
        ASSERT_EQ(write_opus(path, 2, comments), 0);
    }
    std::string run(const char* program, const std::string& options)
    {
        int status = -1;
        // The quotes keep a path with spaces as one shell argument; a path that itself holds a
        // single quote would break the command.
        const std::string output = command_output(std::string(program) + " " + options + " '" + path + "'", &status);
        EXPECT_EQ(status, 0) << output;
        return output;
    }
    // Initialising from dir works because base class members are constructed before those of the
    // derived class.
    const std::string path = dir.file("checked.opus");
};

#ifdef TONECAST_OPUSINFO
TEST_F(OpusTools, Opusinfo)
{
    const std::string output = run(TONECAST_OPUSINFO, "");
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    EXPECT_NE(output.find("Channels: 2"), std::string::npos) << output;
    // 62413 frames at 48 kHz last 1.3003 s, so the printed length also shows the trimmed end.
    EXPECT_NE(output.find("Playback length: 0m:01.300s"), std::string::npos) << output;
    EXPECT_NE(output.find("TITLE=Grüße – Level 1"), std::string::npos) << output;
    // A loudness of -9 needs -23 + 9 = -14 dB, and -14 * 256 = -3584.
    EXPECT_NE(output.find("R128_TRACK_GAIN=-3584"), std::string::npos) << output;
}
#endif

#ifdef TONECAST_EXIFTOOL
TEST_F(OpusTools, Exiftool)
{
    const std::string output = run(TONECAST_EXIFTOOL, "-s -Title -Artist -R128TrackGain -AudioChannels");
    // The whole output is compared, so a missing tag, an extra line or a changed letter fails the
    // test.
    EXPECT_EQ(output, "Title                           : Grüße – Level 1\n"
                      "Artist                          : Jörg\n"
                      "R128TrackGain                   : -3584\n"
                      "AudioChannels                   : 2\n");
}
#endif

#ifdef TONECAST_MEDIAINFO
TEST_F(OpusTools, Mediainfo)
{
    // (Its duration counts the encoder's pre-skip, so it is left out.)
    EXPECT_EQ(run(TONECAST_MEDIAINFO, "--Inform='Audio;%Format% %Channel(s)% %SamplingRate%'"), "Opus 2 48000\n");
}
#endif
#endif  // _WIN32

// A plain test rather than one on the OpusOutput fixture, whose SetUp would skip it in the very
// build it is for.
TEST(OpusWithoutLibrary, OpenFails)
{
    if (OpusWriter::available())
        GTEST_SKIP() << "built with libopusenc";
    TempDir dir;
    RecordedMessages messages;
    OpusWriter writer;
    writer.set_message_sink(&messages);
    const std::string path = dir.file("x.opus");
    EXPECT_EQ(writer.open(std::fopen(path.c_str(), "wb"), path, 2, 0, kRate, 160000, kTags), -1);
    EXPECT_NE(messages.all.find("no Opus encoder"), std::string::npos);
}

}  // namespace

}  // namespace tonecast
