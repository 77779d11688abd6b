// The finished tracks of tonecast-batch: the fade, the tags in WAV and FLAC
// files, and the text rule, checked by the batch's own parts and by the
// common tools that read such files (Python's wave module, sox, flac).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ayfile/ay_file_reader.h"
#include "batch/batch_process.h"
#include "convert/fade_plan.h"
#include "convert/fade_sink.h"
#include "common/utf8_text.h"
#include "common/channel_buffer.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonecast {

namespace {

using Args = std::vector<std::string>;
const std::string kDemo = std::string(TONECAST_SOURCE_DIR) + "/examples/demo.ay";
const std::string kRealFiles = TONECAST_AY_DIR;
#ifdef TONECAST_HAVE_FLAC
// A constant rather than #ifdef around the tests, so their code is compiled in both kinds of build
// and the choice to skip is made at run time.
constexpr bool kHaveFlac = true;
#else
constexpr bool kHaveFlac = false;
#endif

// Collects what passes through, one channel.
class Recorder final : public SampleSink {
public:
    // Copies the samples out during the call, so the block may be reused afterwards. Only the
    // first channel is read.
    int write(const ChannelBuffer* channels, int count) override
    {
        samples.insert(samples.end(), channels[0].data(), channels[0].data() + count);
        return 0;
    }
    std::vector<float> samples;
};

// A constant tone through the fade, in blocks of uneven sizes: its
// envelope is the gain, to the sample, and nothing else changes.
TEST(Fade, ConstantToneEnvelopeFollowsTheCurveToTheSample)
{
    struct Case {
        int64_t record;
        int64_t fade;
        int block;
    };
    // The cases put the fade's start at different places. With 5000, 3000 and 777 it starts at
    // sample 2000, inside the third block (1554 to 2330); with 4096 the whole recording is one
    // faded block. A fade of 1 leaves just the silent last sample, a fade of 2 one sample at full
    // gain and one silent, and the fade of 80 is cut to the 50 samples there are.
    for (const Case& c : {Case{5000, 3000, 777}, Case{4096, 4096, 4096}, Case{100, 1, 7}, Case{100, 2, 100},
                          Case{50, 80, 13}}) {
        Recorder recorder;
        FadeSink fade(1, c.record, c.fade, {&recorder});
        ChannelBuffer tone;
        tone.resize(c.block);
        for (int i = 0; i < c.block; ++i)
            tone.data()[i] = 1000.0f;
        // The same block is passed on every call, so a sink that scaled it in place would fade
        // later blocks more than once and miss the curve. The last call is shortened to end
        // exactly at the record length.
        for (int64_t done = 0; done < c.record; done += c.block)
            ASSERT_EQ(fade.write(&tone, static_cast<int>(std::min<int64_t>(c.block, c.record - done))), 0);
        ASSERT_EQ(static_cast<int64_t>(recorder.samples.size()), c.record);
        const int64_t length = std::min(c.fade, c.record);
        const int64_t start = c.record - length;
        for (int64_t i = 0; i < c.record; ++i) {
            const float got = recorder.samples[static_cast<std::size_t>(i)];
            if (i < start) {
                ASSERT_EQ(got, 1000.0f) << "before the fade, at " << i;
                continue;
            }
            const int64_t k = i - start;
            // This must come before the division below: with a fade of one sample, length - 1 is
            // 0, and that sample is handled here. The curve would give -60 dB, a gain of 0.001,
            // but the last sample has to be exactly 0.
            if (k == length - 1) {
                ASSERT_EQ(got, 0.0f) << "the last sample is silence";
                continue;
            }
            // Linear in decibels: 0 dB at the first faded sample, -60 dB at the last.
            const double decibels = -60.0 * static_cast<double>(k) / static_cast<double>(length - 1);
            ASSERT_NEAR(got, 1000.0 * std::pow(10.0, decibels / 20.0), 1e-3) << "record " << c.record << " at " << k;
        }
    }
    EXPECT_EQ(FadeSink::gain(0, 10), 1.0);
    // Step 8 of 10 is the last one on the curve, at about -53.3 dB; step 9 is the forced silence.
    EXPECT_NEAR(20.0 * std::log10(FadeSink::gain(8, 10)), -60.0 * 8 / 9, 1e-9);
    EXPECT_EQ(FadeSink::gain(9, 10), 0.0);
}

// How long a song plays and fades, at 1000 Hz and 50 interrupts a second.
TEST(Fade, PlanPutsTheFadeAfterTheLengthOrAtTheEndOfAFixedDuration)
{
    struct Case {
        const char* what;
        int song_length;  // interrupts
        int stated_fade;  // interrupts
        bool from_file;   // false: --duration
        FadeOptions options;
        int64_t record;   // the recording before the fade
        int64_t want_record;
        int64_t want_fade;
    };
    const FadeOptions by_file;
    const FadeOptions fixed{FadeOptions::Mode::Fixed, 2.5};
    const FadeOptions off{FadeOptions::Mode::Off, 10.0};
    // One interrupt is 20 samples here, so a length of 500 is 10000 samples and a stated fade of
    // 100 is 2000. A song without a length ignores its stated fade and takes the default 10 s:
    // 7000 + 10000 = 17000. With --duration the recording never grows: the fade lies inside the
    // 3000 samples, and a 10 s fade is cut to 3000.
    for (const Case& c : {
             Case{"stated length and fade", 500, 100, true, by_file, 10000, 12000, 2000},
             Case{"stated fade 0", 500, 0, true, by_file, 10000, 10000, 0},
             Case{"no length: --length and 10 s", 0, 100, true, by_file, 7000, 17000, 10000},
             Case{"--fade for every song", 500, 100, true, fixed, 10000, 12500, 2500},
             Case{"--fade over a stated fade 0", 500, 0, true, fixed, 10000, 12500, 2500},
             Case{"--no-fade", 500, 100, true, off, 10000, 10000, 0},
             Case{"--duration keeps its length", 500, 100, false, by_file, 3000, 3000, 2000},
             Case{"--duration shorter than the fade", 0, 0, false, by_file, 3000, 3000, 3000},
         }) {
        RecordingPlan plan;
        plan.song_length = c.song_length;
        plan.record_samples = c.record;
        ConversionSettings settings;
        settings.sample_freq = 1000.0;
        settings.duration_from_file = c.from_file;
        // The call lengthens plan.record_samples in place and returns the length of the fade, so
        // both results are checked.
        const int64_t fade = fade_plan::extend(plan, c.stated_fade, settings, c.options);
        EXPECT_EQ(plan.record_samples, c.want_record) << c.what;
        EXPECT_EQ(fade, c.want_fade) << c.what;
    }
}

bool valid_utf8(const std::string& text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = utf8::sequence_length(text, pos);
        // A length of 0 marks a malformed sequence. Returning here is also what ends the loop,
        // since adding 0 would never move it on.
        if (length == 0)
            return false;
        pos += length;
    }
    return true;
}

// The one text rule of names and tags, on byte strings as .AY files hold them.
TEST(TagText, BytesBecomeValidUtf8WithoutControls)
{
    struct Case {
        const char* bytes;
        const char* file_text;  // names, listings, manifests
        const char* tag;
    };
    // Text that is valid UTF-8 is kept; otherwise the bytes are read as Windows-1252, so 0x93
    // becomes a curly quote, and the five bytes without a meaning there become U+FFFD. Overlong,
    // surrogate and cut sequences count as invalid, which is why C0 AF gives two letters. Tags
    // also lose control characters, and runs of white space shrink to one space with none left at
    // the end.
    for (const Case& c : {
             Case{"Ra\xebl Adventure By Shock", "Ra\u00ebl Adventure By Shock", "Ra\u00ebl Adventure By Shock"},
             Case{"Ra\u00ebl (UTF-8 kept)", "Ra\u00ebl (UTF-8 kept)", "Ra\u00ebl (UTF-8 kept)"},
             Case{"\x93Quoted\x94 \x96 \x80 5 \x85", "\u201cQuoted\u201d \u2013 \u20ac 5 \u2026",
                  "\u201cQuoted\u201d \u2013 \u20ac 5 \u2026"},
             Case{"\x8a\x9a\x8e\x9e\x9f", "\u0160\u0161\u017d\u017e\u0178", "\u0160\u0161\u017d\u017e\u0178"},
             Case{"gap\x81\x8d\x8f\x90\x9d", "gap\ufffd\ufffd\ufffd\ufffd\ufffd", "gap\ufffd\ufffd\ufffd\ufffd\ufffd"},
             Case{"\xc0\xaf overlong", "\u00c0\u00af overlong", "\u00c0\u00af overlong"},
             Case{"\xed\xa0\x80 surrogate", "\u00ed\u00a0\u20ac surrogate", "\u00ed\u00a0\u20ac surrogate"},
             Case{"cut \xe2\x82", "cut \u00e2\u201a", "cut \u00e2\u201a"},
             Case{"line one\r\nline\ttwo  ", "line one\r\nline\ttwo  ", "line one line two"},
             Case{"\x1b[31mred\x07\x7f", "\x1b[31mred\x07\x7f", "[31mred"},
             Case{"\xc2\x85next line \xc2\x9b", "\u0085next line \u009b", "next line"},
             Case{"", "", ""},
         }) {
        EXPECT_EQ(utf8::from_file_text(c.bytes), c.file_text) << c.bytes;
        EXPECT_EQ(utf8::tag_text(c.bytes), c.tag) << c.bytes;
        EXPECT_TRUE(valid_utf8(utf8::tag_text(c.bytes))) << c.bytes;
    }
    // Every single byte and every pair gives valid UTF-8.
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            // The braces build a string of exactly two bytes, so a zero byte is tested like the
            // others instead of ending the text.
            const std::string bytes{static_cast<char>(a), static_cast<char>(b)};
            ASSERT_TRUE(valid_utf8(utf8::tag_text(bytes))) << a << " " << b;
            ASSERT_TRUE(valid_utf8(utf8::from_file_text(bytes))) << a << " " << b;
        }
}

// The chunks of a RIFF file, by id (LIST as "LIST/INFO"), and its INFO texts.
struct RiffFile {
    // Keyed by the four-byte id as read, so a second chunk with the same id replaces the first.
    std::map<std::string, std::vector<uint8_t>> chunks;
    std::map<std::string, std::string> info;
    // Stays false for data that is too short or does not start with RIFF, so a test that expects
    // true also catches a file that is no RIFF file at all.
    bool sizes_consistent = false;
};

unsigned le32(const std::vector<uint8_t>& bytes, std::size_t at)
{
    return read_le32(bytes, at);
}

RiffFile parse_riff(const std::vector<uint8_t>& bytes)
{
    RiffFile file;
    if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF")
        return file;
    // The RIFF size counts everything after its own first 8 bytes, so a file of 1044 bytes must
    // state 1036.
    file.sizes_consistent = le32(bytes, 4) + 8 == bytes.size();
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4);
        const std::size_t size = le32(bytes, at + 4);
        // Checked before the body is copied, because a size running past the end would make the
        // range below invalid.
        if (at + 8 + size > bytes.size()) {
            file.sizes_consistent = false;
            break;
        }
        const std::vector<uint8_t> body(bytes.begin() + static_cast<long>(at + 8),
                                        bytes.begin() + static_cast<long>(at + 8 + size));
        file.chunks[id] = body;
        if (id == "LIST" && size >= 4 && std::string(body.begin(), body.begin() + 4) == "INFO") {
            for (std::size_t in = 4; in + 8 <= body.size();) {
                const std::string key(body.begin() + static_cast<long>(in), body.begin() + static_cast<long>(in) + 4);
                const std::size_t length = le32(body, in + 4);
                // The stated length of an INFO text includes its closing zero byte, so 0 is an
                // error. That test stands before the look at the last byte, which would otherwise
                // fall outside the text. The break leaves only this inner loop; the walk over the
                // chunks goes on.
                if (in + 8 + length > body.size() || length == 0 || body[in + 8 + length - 1] != 0) {
                    file.sizes_consistent = false;
                    break;
                }
                file.info[key] = std::string(body.begin() + static_cast<long>(in + 8),
                                             body.begin() + static_cast<long>(in + 8 + length - 1));
                in += 8 + length + (length & 1);
            }
        }
        // Chunks start at even offsets, and the pad byte is not part of the stated size: a body of
        // 11 bytes moves on by 8 + 11 + 1 = 20.
        at += 8 + size + (size & 1);
    }
    return file;
}

// GoogleTest builds a new fixture for each test, so no test sees the files of another. Within one
// test the folder is shared: batch and tonecast_data both run there, and output_in finds what
// batch left.
class FinishedTracks : public testing::Test {
protected:
    BatchRun batch(const Args& args) const { return run_batch(dir.path(), args); }

    // The single output below folder, by extension.
    std::string output_in(const std::string& folder, const std::string& extension) const
    {
        // The shell expands the pattern, and the names come back relative to dir. With two matches
        // the line break between them would stay in the name, so tests that run the batch
        // repeatedly remove the folder between runs.
        const RunResult run = run_shell(dir.path(), "ls " + folder + "/*" + extension);
        std::string name = run.output;
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
        return dir.file(name);
    }

    // Renders the demo with tonecast itself and returns just the sample bytes, as the reference
    // for the batch's output. Each call overwrites ref.wav. EXPECT is used because the ASSERT
    // macros cannot return from a function with a result.
    std::vector<uint8_t> tonecast_data(const Args& args) const
    {
        Args all = args;
        all.insert(all.end(), {"-o", "ref.wav", kDemo});
        EXPECT_EQ(run_tonecast(dir.path(), all).exit_code, 0);
        return parse_riff(read_file(dir.file("ref.wav"))).chunks["data"];
    }

    TempDir dir;
};

// The demo states its length and a fade of 0: by default it ends as
// tonecast ends it, and only the tags are added after its samples.
TEST_F(FinishedTracks, StatedFadeOfZeroAndNoFadeKeepTonecastsSamples)
{
    struct Case {
        Args batch_args;
        Args tonecast_args;
    };
    // The two programs name their options differently: --bits 8 --mix mono for the batch asks for
    // the same samples as -r 8 -c mono for tonecast.
    for (const Case& c : {Case{{"--end-fade", "0"}, {}}, Case{{"--no-fade"}, {}},
                          Case{{"--no-fade", "--bits", "8", "--mix", "mono"}, {"-r", "8", "-c", "mono"}}}) {
        Args args{"-q", "-o", "out"};
        args.insert(args.end(), c.batch_args.begin(), c.batch_args.end());
        args.push_back(kDemo);
        ASSERT_EQ(batch(args).exit_code, 0);
        const RiffFile wav = parse_riff(read_file(output_in("out", ".wav")));
        EXPECT_TRUE(wav.sizes_consistent);
        EXPECT_EQ(wav.chunks.at("data"), tonecast_data(c.tonecast_args));
        run_shell(dir.path(), "rm -r out");
    }
}

// --fade 2 after the demo's 19.2 s: the first 19.2 s are tonecast's own,
// the last 2 s tonecast's samples times the gain (within the rounding of
// each), the last sample silence.
TEST_F(FinishedTracks, FadeEndsTheRecordingAfterTheLength)
{
    // Without tags nothing follows the samples, so the file is the 44-byte header plus the data
    // and can be indexed directly.
    ASSERT_EQ(batch({"-q", "-o", "out", "--fade", "2", "--rate", "8000", "--mix", "mono", "--no-tags", kDemo}).exit_code,
              0);
    const std::vector<uint8_t> faded = read_file(output_in("out", ".wav"));
    // The reference plays for 19.2 + 2 = 21.2 s without a fade. At 8000 Hz that is 169600 samples,
    // and the fade begins at sample 169600 - 16000 = 153600.
    const std::vector<uint8_t> plain = tonecast_data({"-d", "21.2", "-f", "8000", "-c", "mono"});
    ASSERT_EQ(faded.size(), 44 + plain.size());
    const int64_t samples = static_cast<int64_t>(plain.size() / 2);
    ASSERT_EQ(samples, 21.2 * 8000);
    const int64_t fade = 2 * 8000;
    // Joins two little-endian bytes; the cast brings back the sign, so FF FF, 65535 as an int,
    // becomes -1.
    const auto sample = [](const uint8_t* at) { return static_cast<int16_t>(at[0] | at[1] << 8); };
    for (int64_t i = 0; i < samples; ++i) {
        const int16_t got = sample(faded.data() + 44 + 2 * i);
        const int16_t unfaded = sample(plain.data() + 2 * i);
        if (i < samples - fade)
            ASSERT_EQ(got, unfaded) << i;
        else if (i == samples - 1)
            ASSERT_EQ(got, 0);
        else
            ASSERT_LE(std::abs(got - unfaded * FadeSink::gain(i - (samples - fade), fade)), 1.0) << i;
    }
}

// The INFO chunk read back by this test's reader, by Python's wave module
// (which skips it) and by sox, whose reader walks its sub-chunks.
TEST_F(FinishedTracks, WavTagsAreReadBackByCommonReaders)
{
    for (const char* bits : {"16", "8"}) {
        run_shell(dir.path(), "rm -rf out");
        // 8-bit mono of an odd sample count: the data chunk takes its pad byte.
        ASSERT_EQ(batch({"-q", "-o", "out", "--bits", bits, "--mix", "mono", "--rate", "8001", kDemo}).exit_code, 0);
        const std::string path = output_in("out", ".wav");
        const RiffFile wav = parse_riff(read_file(path));
        EXPECT_TRUE(wav.sizes_consistent) << bits;
        EXPECT_EQ(wav.info.at("INAM"), "Tonecast Boogie");
        EXPECT_EQ(wav.info.at("IART"), "Tonecast");
        EXPECT_EQ(wav.info.at("IPRD"), "demo");
        EXPECT_EQ(wav.info.at("ITRK"), "1");
        // A search from the back limited to position 0 is a test for a prefix; the text after it
        // is left open.
        EXPECT_EQ(wav.info.at("ISFT").rfind("Tonecast ", 0), 0u);
        EXPECT_EQ(wav.info.count("ICMT"), wav.info.count("ICMT") ? 1u : 0u);
        // The output is mono, so the bytes divided by the sample width give the frames. At 8001
        // Hz, 19.2 s are 153619 samples, an odd number of bytes in 8 bits.
        const std::size_t frames = wav.chunks.at("data").size() / (bits[0] == '8' ? 1 : 2);

        // Prints the frame count the header states and the count really read. Both must match this
        // test's own count, so a reader that took the tags for samples would show up. The path is
        // quoted because the file name contains spaces.
        const RunResult python = run_shell(
            dir.path(), "python3 -c 'import sys, wave; w = wave.open(sys.argv[1]); "
                        "print(w.getnframes(), len(w.readframes(w.getnframes())) // w.getsampwidth())' '" + path + "'");
        EXPECT_EQ(python.exit_code, 0);
        EXPECT_EQ(python.output, std::to_string(frames) + " " + std::to_string(frames) + "\n");

        const RunResult sox = run_shell(dir.path(), "soxi -V4 '" + path + "' 2>&1");
        EXPECT_EQ(sox.exit_code, 0) << sox.output;
        EXPECT_NE(sox.output.find("WAV Chunk LIST"), std::string::npos) << sox.output;
        EXPECT_NE(sox.output.find("Type INFO"), std::string::npos) << sox.output;
        // "Tonecast Boogie" has 15 characters; the closing zero byte makes 16.
        EXPECT_NE(sox.output.find("`INAM' of length 16 bytes"), std::string::npos) << sox.output;
        EXPECT_NE(sox.output.find("Chunk ISFT"), std::string::npos) << sox.output;
        EXPECT_NE(sox.output.find(std::to_string(frames) + " samples"), std::string::npos) << sox.output;
    }
}

// FLAC of 16 and 24 bits decoded by the flac command to the very samples of
// the WAV file of the same song, its comments read by metaflac and sox.
TEST_F(FinishedTracks, FlacDecodesToTheWavSamplesAndCarriesTheComments)
{
    if (!kHaveFlac)
        GTEST_SKIP() << "built without libFLAC";
    for (const char* bits : {"16", "24"}) {
        run_shell(dir.path(), "rm -rf wav flac");
        ASSERT_EQ(batch({"-q", "-o", "wav", "--bits", bits, "--fade", "3", kDemo}).exit_code, 0);
        ASSERT_EQ(batch({"-q", "-o", "flac", "--format", "flac", "--bits", bits, "--fade", "3", kDemo}).exit_code, 0);
        const std::string flac = output_in("flac", ".flac");
        // The options ask for bare signed little-endian samples, the layout of the WAV data chunk
        // at 16 and 24 bits, so the two can be compared byte for byte. The samples go to a file,
        // which leaves "ok" as the only output, printed only if flac succeeds.
        const RunResult decoded = run_shell(
            dir.path(), "flac -s -d -c --force-raw-format --endian=little --sign=signed '" + flac + "' > raw && echo ok");
        ASSERT_EQ(decoded.output, "ok\n");
        EXPECT_EQ(read_file(dir.file("raw")), parse_riff(read_file(output_in("wav", ".wav"))).chunks.at("data")) << bits;

        const RunResult tags = run_shell(dir.path(), "metaflac --export-tags-to=- '" + flac + "'");
        // Everything before ENCODER= must match exactly, order included; of the encoder's text
        // only the start is checked. The comment is compared with the ICMT text of the WAV file,
        // so both formats must carry the same one.
        EXPECT_EQ(tags.output.substr(0, tags.output.find("ENCODER=")),
                  "TITLE=Tonecast Boogie\nARTIST=Tonecast\nALBUM=demo\nTRACKNUMBER=1\nTRACKTOTAL=1\n"
                  "COMMENT=" + parse_riff(read_file(output_in("wav", ".wav"))).info["ICMT"] + "\n")
            << tags.output;
        EXPECT_NE(tags.output.find("ENCODER=Tonecast "), std::string::npos);
        const RunResult info =
            run_shell(dir.path(), "metaflac --show-md5sum --show-total-samples --show-bps '" + flac + "'");
        // The MD5 sum takes the first 32 characters as hex digits; the sample count and the bits
        // follow on their own lines. The count is 19.2 + 3 = 22.2 s at 44100 Hz, or 979020.
        EXPECT_EQ(info.output.substr(32), "\n" + std::to_string(static_cast<int>(22.2 * 44100)) + "\n" + bits + "\n");
        // A sum of zeros means that none was stored, and then the flac -t run below would have
        // nothing to compare the decoded samples with.
        EXPECT_NE(info.output.substr(0, 32), std::string(32, '0'));
        EXPECT_EQ(run_shell(dir.path(), "flac -s -t '" + flac + "' && echo ok").output, "ok\n");
        EXPECT_NE(run_shell(dir.path(), "soxi '" + flac + "'").output.find("TITLE=Tonecast Boogie"), std::string::npos);
    }
}

// A real song with a stated fade, named outside ASCII: its FLAC file lasts
// length plus fade and its title is the rule's UTF-8.
TEST_F(FinishedTracks, RealFileFadeAndTitle)
{
    if (kRealFiles.empty() || !kHaveFlac)
        GTEST_SKIP() << "no TONECAST_AY_DIR or no libFLAC";
    ASSERT_EQ(batch({"-q", "-o", "out", "--format", "flac", "--rate", "8000", "--flac-level", "0",
                     kRealFiles + "/Rael_Adventure.ay", kRealFiles + "/Alf_Theme[CPC].ay"})
                  .exit_code,
              0);
    const RunResult tags = run_shell(dir.path(), "metaflac --export-tags-to=- out/Rael*.flac");
    EXPECT_NE(tags.output.find("TITLE=Ra\u00ebl Adventure By Shock\n"), std::string::npos) << tags.output;
    AyFileReader reader;
    ASSERT_EQ(reader.load_file((kRealFiles + "/Alf_Theme[CPC].ay").c_str()), 0);
    // The song must state a fade of its own; otherwise the sum below would not be the length the
    // batch gives it.
    ASSERT_GT(reader.get_fade_length(0), 0);
    // At 50 interrupts a second and 8000 Hz, one interrupt is 160 samples, so 100 interrupts give
    // 16000. Adding 0.5 before the floor rounds to the nearest sample.
    const auto at_rate = [](int interrupts) { return static_cast<int64_t>(std::floor(interrupts / 50.0 * 8000 + 0.5)); };
    const RunResult samples = run_shell(dir.path(), "metaflac --show-total-samples out/Alf*.flac");
    EXPECT_EQ(samples.output,
              std::to_string(at_rate(reader.get_song_length(0)) + at_rate(reader.get_fade_length(0))) + "\n");
}

TEST_F(FinishedTracks, FlacOptionsAreChecked)
{
    // These are sample formats that FLAC output refuses, a level out of range, two options that
    // contradict each other and an unknown format. The test does not skip without libFLAC, so each
    // must end with exit code 2 in both kinds of build. Every list has at least two entries, which
    // the message below relies on.
    for (const Args& args : {Args{"--format", "flac", "--bits", "8", kDemo}, Args{"--format", "flac", "--bits", "32f", kDemo},
                             Args{"--flac-level", "9", kDemo}, Args{"--fade", "1", "--no-fade", kDemo},
                             Args{"--format", "ogg", kDemo}}) {
        const BatchRun run = batch(args);
        EXPECT_EQ(run.exit_code, 2) << args[0] << " " << args[1];
        EXPECT_FALSE(file_exists(dir.file("demo - 01 - Tonecast Boogie.flac")));
    }
}

}  // namespace

}  // namespace tonecast
