// The public C++ API as an embedding program uses it: the bytes and samples
// of the tonecast command, every failure as a status, progress and cancel.
#include "tonecast/tonecast.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "machine/chip_players.h"
#include "support/ay_builder.h"
#include "support/counting_progress.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonecast {

namespace {

// Renders tunes through Converter into file, memory and buffer sinks, and holds the results
// against the built command's output or fixed numbers. Two tables drive parameterized suites: one
// pairs command options with equal settings, the other pairs a change of settings with the status
// it must give. The remaining tests cover reuse of a converter, opening, machine detection, split
// channels and cancelling. Tunes come from the examples folder or are built in memory with
// build_ay.
const std::string demo = std::string(TONECAST_SOURCE_DIR) + "/examples/demo.ay";
const std::string beeper = std::string(TONECAST_SOURCE_DIR) + "/examples/demo_beeper.ay";

// Sets the cancel flag once it has taken its first block.
class CancellingSink final : public Sink {
public:
    // Holds a reference, not a copy: the flag must be the very atomic that the test also hands to
    // render, or raising it in write would stop nothing.
    explicit CancellingSink(std::atomic<bool>& cancel) : flag(cancel) {}
    Status open(const StreamInfo&) override { return {}; }
    Status write(const float* const*, int count) override
    {
        // Counted before the flag is raised, so the total includes the block during which the
        // cancel came. A block delivered after that would show up as a larger total.
        written += count;
        flag = true;
        return {};
    }
    Status close() override
    {
        closed = true;
        return {};
    }
    void abandon() override { abandoned = true; }
    std::atomic<bool>& flag;
    int64_t written = 0;
    // A cancelled render has to end in abandon and not in close, so the two endings are recorded
    // apart.
    bool closed = false;
    bool abandoned = false;
};

// words and settings must describe the same conversion, since the test compares the two results
// byte for byte. Change one and the other has to follow.
struct CommandCase {
    const char* name;
    std::string file;
    std::vector<std::string> words;  // tonecast's options
    ConversionSettings settings;
};

// Takes a plain function pointer, so the lambdas passed in cannot capture anything. The 3 s set
// here match the -d 3 in the words of the cases that use it; change is applied last and may
// override them.
ConversionSettings with(void (*change)(ConversionSettings&))
{
    ConversionSettings settings;
    settings.duration_from_file = false;
    settings.duration = 3.0;
    change(settings);
    return settings;
}

std::vector<CommandCase> command_cases()
{
    // Each option has its field: -c mix_mode, -r sample_format, -a speaker_mode, -k skip_time, -f
    // sample_freq, -i interrupt_freq. -p AB is channel_mask 3, the two lowest bits. The last case
    // gives neither -d nor a changed setting, so both sides take the length from the file.
    return {
        {"Defaults", demo, {"-d", "3"}, with([](ConversionSettings&) {})},
        {"MonoInt8Speaker", demo, {"-d", "3", "-c", "mono", "-r", "8", "-a", "3"},
         with([](ConversionSettings& s) {
             s.mix_mode = MixMode::Mono;
             s.sample_format = SampleFormat::Int8;
             s.speaker_mode = SpeakerMode::Level3;
         })},
        {"SeparatedInt24Skip", demo, {"-d", "3", "-c", "separated", "-r", "24", "-k", "1.5", "-f", "48000"},
         with([](ConversionSettings& s) {
             s.mix_mode = MixMode::Separated;
             s.sample_format = SampleFormat::Int24;
             s.skip_time = 1.5;
             s.sample_freq = 48000.0;
         })},
        {"BeeperFloatChannels", beeper, {"-d", "3", "-r", "32f", "-p", "AB", "-i", "60"},
         with([](ConversionSettings& s) {
             s.sample_format = SampleFormat::Float32;
             s.channel_mask = 3;
             s.interrupt_freq = 60.0;
         })},
        {"SongLengthFromFile", demo, {}, ConversionSettings()},
    };
}

// By name: gtest would otherwise print the settings' bytes, padding and all.
void PrintTo(const CommandCase& c, std::ostream* out)
{
    *out << c.name;
}

class CommandBytes : public testing::TestWithParam<CommandCase> {};

// One file of every channel: the bytes that tonecast -o writes.
TEST_P(CommandBytes, WavFileAndMemorySinksWriteTheCommandsBytes)
{
    const CommandCase& c = GetParam();
    TempDir dir;
    // The case's options come first, then the output, then the input, so the first case runs as -d
    // 3 -o command.wav and the path of demo.ay.
    std::vector<std::string> words = c.words;
    for (const char* word : {"-o", "command.wav"})
        words.push_back(word);
    words.push_back(c.file);
    const RunResult command = run_tonecast(dir.path(), words);
    ASSERT_EQ(command.exit_code, 0) << command.output;

    Converter converter;
    ASSERT_TRUE(converter.open_file(c.file));
    WavFileSink file(dir.file("api.wav"));
    WavMemorySink memory;
    // One render feeds both sinks, so a difference between file and memory can only come from the
    // sinks.
    const Status status = converter.render(c.settings, {&file, &memory});
    ASSERT_TRUE(status) << status.message();
    const std::vector<uint8_t> expected = read_file(dir.file("command.wav"));
    EXPECT_EQ(read_file(dir.file("api.wav")), expected);
    EXPECT_EQ(memory.bytes(), expected);
    // The exact set of names also catches a temporary file left behind by either writer.
    EXPECT_EQ(file_names(dir.path()), (std::set<std::string>{"api.wav", "command.wav"}));
}

INSTANTIATE_TEST_SUITE_P(Settings, CommandBytes, testing::ValuesIn(command_cases()),
                         [](const testing::TestParamInfo<CommandCase>& param) { return param.param.name; });

TEST(Converter, BufferSinkHoldsTheCommandsFloatSamplesOnAFullScaleOfOne)
{
    ConversionSettings settings;
    settings.duration_from_file = false;
    settings.duration = 2.0;
    settings.skip_time = 0.5;
    settings.speaker_mode = SpeakerMode::Level2;
    settings.sample_format = SampleFormat::Float32;
    Converter converter;
    ASSERT_TRUE(converter.open_file(demo));
    BufferSink buffers;
    CountingProgress progress;
    ASSERT_TRUE(converter.render(settings, {&buffers}, &progress));
    ASSERT_EQ(buffers.channel_count(), 2);
    // The skip is not taken off the duration: 2.0 s at 44100 Hz gives the full 88200 frames per
    // channel after the skipped half second.
    ASSERT_EQ(buffers.channel(0).size(), 88200u);
    EXPECT_EQ(buffers.sample_rate(), 44100.0);

    TempDir dir;
    const RunResult command = run_tonecast(dir.path(), {"-d", "2", "-k", "0.5", "-a", "2", "-r", "32f", "-o", "out.wav", demo});
    ASSERT_EQ(command.exit_code, 0) << command.output;
    const std::vector<uint8_t> wav = read_file(dir.file("out.wav"));
    // 44 header bytes, then 88200 frames of 2 channels at 4 bytes each: 705644 bytes in all.
    ASSERT_EQ(wav.size(), 44 + 88200u * 2 * 4);
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < 88200; ++i) {
            float sample = 0.0f;
            // Frames are interleaved, so sample 1 of channel 1 lies at 44 + (1 * 2 + 1) * 4 = 56.
            // It is copied out because a byte vector cannot simply be read through a float
            // pointer.
            std::memcpy(&sample, wav.data() + 44 + (i * 2 + static_cast<std::size_t>(c)) * 4, 4);
            ASSERT_EQ(sample, buffers.channel(c)[i]) << "channel " << c << " sample " << i;
            peak = std::max(peak, std::abs(sample));
        }
    }
    // Two silent renders would also be equal, so the peak needs a floor as well as the ceiling of
    // full scale.
    EXPECT_GT(peak, 0.05f);
    EXPECT_LE(peak, 1.0f);
    EXPECT_EQ(progress.started, (std::vector<ProgressListener::Phase>{ProgressListener::Phase::Skipping,
                                                                      ProgressListener::Phase::Recording}));
    // The skip has its own phase and total: 0.5 s is 22050 frames, counted apart from the 88200
    // recorded.
    EXPECT_EQ(progress.totals, (std::vector<int64_t>{22050, 88200}));
    EXPECT_EQ(progress.last_recorded, 88200);
}

TEST(Converter, FileFromMemoryEqualsFileFromDisk)
{
    Converter from_disk;
    Converter from_memory;
    ASSERT_TRUE(from_disk.open_file(demo));
    const std::vector<uint8_t> bytes = read_file(demo);
    ASSERT_TRUE(from_memory.open_memory(bytes.data(), bytes.size()));
    EXPECT_EQ(from_memory.file().author, from_disk.file().author);
    ASSERT_EQ(from_memory.file().songs.size(), 1u);
    EXPECT_EQ(from_memory.file().songs[0].title, from_disk.file().songs[0].title);
    EXPECT_GT(from_memory.file().songs[0].length_frames, 0);

    ConversionSettings settings;
    settings.duration_from_file = false;
    settings.duration = 1.0;
    // Also the reference for the third render at the end of the test, so it must not be rendered
    // into again.
    WavMemorySink a;
    WavMemorySink b;
    ASSERT_TRUE(from_disk.render(settings, {&a}));
    ASSERT_TRUE(from_memory.render(settings, {&b}));
    EXPECT_EQ(a.bytes(), b.bytes());
    // A converter that rendered another file, with other settings, starts
    // the next song afresh.
    ConversionSettings other = settings;
    // other is a copy, which leaves settings as they were for the last render. Speaker and mix
    // both differ, so state carried over from this render would change the bytes compared at the
    // end.
    other.speaker_mode = SpeakerMode::Level3;
    other.mix_mode = MixMode::Mono;
    BufferSink ignored;
    ASSERT_TRUE(from_disk.open_file(beeper));
    ASSERT_TRUE(from_disk.render(other, {&ignored}));
    ASSERT_TRUE(from_disk.open_file(demo));
    WavMemorySink again;
    ASSERT_TRUE(from_disk.render(settings, {&again}));
    EXPECT_EQ(again.bytes(), a.bytes());
}

std::vector<uint8_t> silent_player()
{
    AySong song;
    song.stack = 0xF000;
    song.init = 0x8000;
    // The jump is relative to the next instruction: 0x8000 + 2 - 2 is 0x8000 again, so init loops
    // on itself and never returns.
    song.blocks = {AyBlock{0x8000, {0x18, 0xFE}, -1}};  // JR $: never writes a port
    AyFile file;
    file.songs = {song};
    return build_ay(file);
}

// code does double duty: it is the status expected, and CannotStart also makes the test open the
// silent tune in place of the demo.
struct FailureCase {
    const char* name;
    StatusCode code;
    std::string message;
    void (*change)(ConversionSettings&);
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class Failures : public testing::TestWithParam<FailureCase> {};

// Each failure of a render: its code, tonecast's message, no file left.
TEST_P(Failures, RenderFailsWithItsCodeAndMessageAndLeavesNoFile)
{
    const FailureCase& c = GetParam();
    TempDir dir;
    // Written for every case, even those that convert the demo, so that the folder's expected
    // contents are the same for all of them.
    write_file(dir.file("silent.ay"), silent_player());
    Converter converter;
    ASSERT_TRUE(converter.open_file(c.code == StatusCode::CannotStart ? dir.file("silent.ay") : demo));
    ConversionSettings settings;
    c.change(settings);
    WavFileSink sink(dir.file("out.wav"));
    const Status status = converter.render(settings, {&sink});
    EXPECT_EQ(status.code(), c.code);
    EXPECT_EQ(status.message(), c.message);
    EXPECT_EQ(file_names(dir.path()), std::set<std::string>{"silent.ay"});
}

// song_index counts from 0 while the message counts from 1: index 1 asks for a second song of a
// file whose range is [1 ; 1]. Mask 8 is the first value beyond three channel bits, and the cast
// builds a machine value to be refused.
INSTANTIATE_TEST_SUITE_P(
    Render, Failures,
    testing::Values(
        FailureCase{"SongOutOfRange", StatusCode::SongOutOfRange, "song index out of range [1 ; 1].",
                    [](ConversionSettings& s) { s.song_index = 1; }},
        FailureCase{"SkipPastEnd", StatusCode::SkipPastEnd, "skip time is too long, out of the song.",
                    [](ConversionSettings& s) { s.skip_time = 600.0; }},
        FailureCase{"CannotStart", StatusCode::CannotStart, "cannot start emulation correctly.",
                    [](ConversionSettings&) {}},
        FailureCase{"TooLongForWav", StatusCode::TooLong, "recording too long for a WAV file (4 GiB limit).",
                    [](ConversionSettings& s) {
                        // 36000 s at 125000 Hz is 4.5 billion frames, more than 4 GiB (4294967296
                        // bytes) even at one byte a frame, and Float32 takes four per sample.
                        s.duration_from_file = false;
                        s.duration = 36000.0;
                        s.sample_freq = 125000.0;
                        s.sample_format = SampleFormat::Float32;
                    }},
        FailureCase{"RateOutOfRange", StatusCode::InvalidArgument, "sample rate out of range.",
                    [](ConversionSettings& s) { s.sample_freq = 3999.0; }},
        FailureCase{"MaskOutOfRange", StatusCode::InvalidArgument, "channel mask out of range.",
                    [](ConversionSettings& s) { s.channel_mask = 8; }},
        FailureCase{"MachineOutOfRange", StatusCode::InvalidArgument, "machine out of range.",
                    [](ConversionSettings& s) { s.machine_type = static_cast<MachineType>(9); }}),
    [](const testing::TestParamInfo<FailureCase>& param) { return param.param.name; });

TEST(Converter, OpeningFailuresAreStatuses)
{
    Converter converter;
    ConversionSettings settings;
    BufferSink sink;
    // Must run before the first open, while the converter still has no file.
    EXPECT_EQ(converter.render(settings, {&sink}).code(), StatusCode::NoFile);

    testing::internal::CaptureStdout();
    const Status missing = converter.open_file("/no/such/file.ay");
    // The whole tag is there, followed by two zero bytes, so the file has to be refused for what
    // comes after the tag.
    const std::vector<uint8_t> junk = {'Z', 'X', 'A', 'Y', 'E', 'M', 'U', 'L', 0, 0};
    const Status invalid = converter.open_memory(junk.data(), junk.size());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // nothing printed
    EXPECT_EQ(missing.code(), StatusCode::CannotOpenFile);
    EXPECT_EQ(missing.message(), "cannot read file \"/no/such/file.ay\".");
    EXPECT_EQ(invalid.code(), StatusCode::InvalidFile);
    EXPECT_EQ(invalid.message(), "this is not a valid .AY file.");
    // Neither failed open may leave something that could be rendered.
    EXPECT_EQ(converter.render(settings, {&sink}).code(), StatusCode::NoFile);

    TempDir dir;
    ASSERT_TRUE(converter.open_file(demo));
    // A sink's constructor returns no status, so a path that cannot be opened is reported by the
    // render that uses it.
    WavFileSink unwritable(dir.file("no/such/folder/out.wav"));
    const Status status = converter.render(settings, {&unwritable});
    EXPECT_EQ(status.code(), StatusCode::CannotOpenFile);
    EXPECT_NE(status.message().find("cannot open file"), std::string::npos) << status.message();
}

TEST(Converter, MachineIsFoundAsARenderWouldFindIt)
{
    struct Case {
        std::string file;
        MachineType forced;
        const char* word;
    };
    const std::string cpc = std::string(TONECAST_SOURCE_DIR) + "/examples/demo_cpc.ay";
    // The last case forces a machine on the demo, which is detected as zx in the first: the
    // setting has to win over detection.
    for (const Case& c : {Case{demo, MachineType::Auto, "zx"}, Case{cpc, MachineType::Auto, "cpc"},
                          Case{beeper, MachineType::Auto, "zx-beeper"}, Case{demo, MachineType::Zcpc, "zcpc"}}) {
        Converter converter;
        ASSERT_TRUE(converter.open_file(c.file));
        ConversionSettings settings;
        settings.machine_type = c.forced;
        std::string word;
        EXPECT_TRUE(converter.machine(settings, word));
        EXPECT_EQ(word, c.word) << c.file;
    }
    TempDir dir;
    // A player that writes no port gives detection nothing to go by, and the status is the one a
    // render of this file gives in the Failures suite.
    write_file(dir.file("silent.ay"), silent_player());
    Converter converter;
    ASSERT_TRUE(converter.open_file(dir.file("silent.ay")));
    std::string word;
    EXPECT_EQ(converter.machine(ConversionSettings(), word).code(), StatusCode::CannotStart);
}

// A TurboSound player: the first chip's A and the second chip's C sound.
std::vector<uint8_t> turbosound_player()
{
    AySong song;
    song.stack = chip_players::stack;
    song.init = chip_players::init;
    song.interrupt = chip_players::ret;  // init once, then a RET per interrupt
    // Register 7 is the AY's mixer, where a clear bit turns a sound on: 0x3E clears bit 0 for A's
    // tone, 0x3B clears bit 2 for C's. Registers 8 and 10 are the volumes of A and C.
    song.blocks = {AyBlock{chip_players::ret, {0xC9}, -1},
                   AyBlock{chip_players::origin,
                           chip_players::ay_player({7, 0x3E, 0, 100, 8, 15, chip_players::ts_second, 7, 0x3B, 4, 60,
                                                    10, 15, chip_players::ay_end}),
                           -1}};
    AyFile file;
    file.songs = {song};
    return build_ay(file);
}

float rms(const std::vector<float>& samples)
{
    // Summed in double so that small squares are not lost in a growing total. An empty vector
    // gives 0 / 0, a NaN, which fails both the greater and the less comparisons of the test below.
    double sum = 0.0;
    for (float sample : samples)
        sum += static_cast<double>(sample) * sample;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

// Separated, tonecast's three outputs hold channels k and k + 3; split,
// every chip channel has its own.
TEST(Converter, SplitChannelsGiveEachChipChannelItsOutput)
{
    const std::vector<uint8_t> bytes = turbosound_player();
    Converter converter;
    ASSERT_TRUE(converter.open_memory(bytes.data(), bytes.size()));
    ConversionSettings settings;
    settings.duration_from_file = false;
    settings.duration = 0.5;
    settings.mix_mode = MixMode::Separated;
    BufferSink pairs;
    ASSERT_TRUE(converter.render(settings, {&pairs}));
    // Output 0 holds chip channels 0 and 3, output 2 holds 2 and 5; each has one sounding voice.
    // Output 1 holds 1 and 4, both silent.
    ASSERT_EQ(pairs.channel_count(), 3);
    EXPECT_GT(rms(pairs.channel(0)), 0.05f);
    EXPECT_LT(rms(pairs.channel(1)), 1e-6f);
    EXPECT_GT(rms(pairs.channel(2)), 0.05f);

    settings.split_channels = true;
    BufferSink each;
    Converter fresh;
    ASSERT_TRUE(fresh.open_memory(bytes.data(), bytes.size()));
    ASSERT_TRUE(fresh.render(settings, {&each}));
    ASSERT_EQ(each.channel_count(), 6);
    // The second chip's channels follow the first's, so its C is 3 + 2 = 5 and the first chip's A
    // is 0.
    for (int c = 0; c < 6; ++c) {
        if (c == 0 || c == 5)
            EXPECT_GT(rms(each.channel(c)), 0.1f) << c;
        else
            EXPECT_LT(rms(each.channel(c)), 1e-6f) << c;
    }
    // Split or not, a single chip has three outputs.
    Converter single;
    // settings still has split_channels on here, so this is the split case for a tune with one
    // chip.
    ASSERT_TRUE(single.open_file(demo));
    BufferSink three;
    ASSERT_TRUE(single.render(settings, {&three}));
    EXPECT_EQ(three.channel_count(), 3);
}

TEST(Converter, CancelStopsBetweenBlocksAndAbandonsTheSinks)
{
    ConversionSettings settings;
    settings.duration_from_file = false;
    // 600 s is 26460000 frames, far more than one block, so a cancel that went unnoticed would
    // show in the count.
    settings.duration = 600.0;
    std::atomic<bool> cancel{false};
    CancellingSink sink(cancel);
    TempDir dir;
    WavFileSink file(dir.file("out.wav"));
    Converter converter;
    ASSERT_TRUE(converter.open_file(demo));
    const Status status = converter.render(settings, {&sink, &file}, nullptr, &cancel);
    EXPECT_EQ(status.code(), StatusCode::Cancelled);
    // One block of 16384 frames: the flag goes up during the first write, and no second one
    // follows.
    EXPECT_EQ(sink.written, 16384);
    EXPECT_TRUE(sink.abandoned);
    EXPECT_FALSE(sink.closed);
    // The WAV sink had been given samples too, yet abandoning it must leave no partial file.
    EXPECT_TRUE(file_names(dir.path()).empty());
}

}  // namespace

}  // namespace tonecast
