// The conversion API as an embedding program uses it: the same samples as
// the tonecast command, messages only through the sink, progress and cancel.
#include "convert/song_conversion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ayfile/ay_file_reader.h"
#include "common/message_sink.h"
#include "convert/float_buffer_sink.h"
#include "machine/emulator.h"
#include "support/ay_builder.h"
#include "support/counting_progress.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonecast {

namespace {

class RecordedMessages final : public MessageSink {
public:
    // Pieces are joined without separators, so tests compare the whole text with its own line
    // ends.
    void write(const char* text, std::size_t length) override { lines.append(text, length); }
    std::string lines;
};

// A sink that sets the cancel flag once it has taken its first piece.
class CancellingSink final : public SampleSink {
public:
    // Keeps a reference, so the flag must outlive the sink; render() gets a pointer to the same
    // flag.
    explicit CancellingSink(std::atomic<bool>& cancel) : flag(cancel) {}
    int write(const ChannelBuffer*, int count) override
    {
        written += count;
        flag = true;
        // Zero is returned even though the flag is now set, so the stop comes from the flag and
        // not from a failing sink.
        return 0;
    }
    std::atomic<bool>& flag;
    int64_t written = 0;
};

const std::string demo = std::string(TONECAST_SOURCE_DIR) + "/examples/demo.ay";

struct Converted {
    int status;
    std::unique_ptr<FloatBufferSink> sink;
    std::string messages;
};

// Takes the demo song through the API in order: prepare, load, choose, start, plan, check, render.
// A failing step skips the rest, and status stays -1 unless render() is reached. The reader and
// the conversion write to one record, so messages holds the text of both.
Converted convert(const ConversionSettings& settings, ProgressListener& progress,
                  const std::atomic<bool>* cancel = nullptr)
{
    RecordedMessages messages;
    AyFileReader reader;
    reader.set_message_sink(&messages);
    auto emulator = std::make_unique<Emulator>();
    SongConversion conversion(*emulator, messages);
    conversion.prepare(settings);
    // Made before any step that can fail, so the sink is there even when status is -1.
    Converted out{-1, std::make_unique<FloatBufferSink>(Emulator::get_channel_count(settings.mix_mode)), ""};
    int song = -1;
    if (reader.load_file(demo.c_str()) == 0)
        song = conversion.choose_song(reader, settings);
    if (song >= 0 && conversion.start(reader, song, settings) == 0) {
        const RecordingPlan plan = SongConversion::plan(reader, song, settings);
        if (conversion.check_plan(plan, settings) == 0)
            out.status = conversion.render(plan, settings, {out.sink.get()}, progress, cancel);
    }
    out.messages = messages.lines;
    return out;
}

TEST(SongConversion, FloatBuffersHoldTheSamplesOfTheCommand)
{
    ConversionSettings settings;
    settings.duration_from_file = false;
    // At 44100 Hz the 2 s recording is 88200 samples a channel, and the 0.5 s skip is 22050 more
    // that do not reach the sink.
    settings.duration = 2.0;
    settings.skip_time = 0.5;
    settings.speaker_mode = SpeakerMode::Level2;
    settings.sample_format = SampleFormat::Float32;
    CountingProgress progress;
    const Converted api = convert(settings, progress);
    ASSERT_EQ(api.status, 0) << api.messages;
    EXPECT_EQ(api.messages, "");
    ASSERT_EQ(api.sink->channel(0).size(), 88200u);

    TempDir dir;
    // The options repeat the settings above, so the two must be changed together.
    const RunResult command = run_tonecast(dir.path(), {"-d", "2", "-k", "0.5", "-a", "2", "-r", "32f", "-o", "out.wav", demo});
    ASSERT_EQ(command.exit_code, 0) << command.output;
    const std::vector<uint8_t> wav = read_file(dir.file("out.wav"));
    // 44 header bytes, then 88200 frames of 2 channels at 4 bytes each: 705644 bytes.
    ASSERT_EQ(wav.size(), 44 + 88200u * 2 * 4);
    for (int c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < 88200; i += 97) {
            float sample = 0.0f;
            // Channels are interleaved: i = 97 on channel 1 sits at 44 + 195 * 4 = 824. memcpy
            // reads the float without asking for any alignment of the byte buffer.
            std::memcpy(&sample, wav.data() + 44 + (i * 2 + static_cast<std::size_t>(c)) * 4, 4);
            // The buffers use a scale 32768 times that of the file. The factor is 1 / 32768, a
            // power of two, so scaling ordinary float values adds no rounding and exact equality
            // can be asked for.
            ASSERT_EQ(sample, api.sink->channel(c)[i] * 0.000030517578125f) << "channel " << c << " sample " << i;
        }
    }
    EXPECT_EQ(progress.started, (std::vector<ProgressListener::Phase>{ProgressListener::Phase::Skipping,
                                                                      ProgressListener::Phase::Recording}));
    EXPECT_EQ(progress.totals, (std::vector<int64_t>{22050, 88200}));
    EXPECT_EQ(progress.last_recorded, 88200);
}

TEST(SongConversion, CancelStopsBetweenBlocks)
{
    ConversionSettings settings;
    settings.duration_from_file = false;
    // Far longer than one block, so the render cannot simply finish before it looks at the flag.
    settings.duration = 600.0;
    std::atomic<bool> cancel{false};
    CancellingSink sink(cancel);
    RecordedMessages messages;
    AyFileReader reader;
    ASSERT_EQ(reader.load_file(demo.c_str()), 0);
    auto emulator = std::make_unique<Emulator>();
    SongConversion conversion(*emulator, messages);
    conversion.prepare(settings);
    ASSERT_EQ(conversion.start(reader, 0, settings), 0);
    CountingProgress progress;
    // A cancel gives -1, as errors do; the empty message text checked below tells the two apart.
    EXPECT_EQ(conversion.render(SongConversion::plan(reader, 0, settings), settings, {&sink}, progress, &cancel), -1);
    EXPECT_EQ(sink.written, 16384);
    EXPECT_EQ(messages.lines, "");
}

// The library's errors reach the sink, never standard output.
TEST(SongConversion, ErrorsGoToTheSink)
{
    ConversionSettings settings;
    // The demo holds one song, so choose_song() refuses index 5 and convert() skips start(),
    // leaving status at -1.
    settings.song_index = 5;
    CountingProgress progress;
    testing::internal::CaptureStdout();
    const Converted out = convert(settings, progress);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(out.status, -1);
    EXPECT_EQ(out.messages, "Error: song index out of range [1 ; 1].\n");

    AyFileReader reader;
    RecordedMessages messages;
    reader.set_message_sink(&messages);
    // GoogleTest allows one capture of standard output at a time, so the first is read back before
    // this one begins.
    testing::internal::CaptureStdout();
    EXPECT_EQ(reader.load_file("/no/such/file.ay"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(messages.lines, "Error: cannot read file \"/no/such/file.ay\".\n");

    // The Z80's report of an unrecognised instruction, from a player that
    // runs ED 00 before it writes the chip.
    AySong song;
    song.stack = 0xF000;
    // The entry point is the address of the block, so ED 00 is the first instruction run and the
    // message gives PC=8000.
    song.init = 0x8000;
    song.blocks = {AyBlock{0x8000, {0xED, 0x00, 0x01, 0xFD, 0xFF, 0x3E, 0x07, 0xED, 0x79, 0xC9}, -1}};
    AyFile file;
    file.songs = {song};
    TempDir dir;
    write_file(dir.file("bad.ay"), build_ay(file));
    ASSERT_EQ(reader.load_file(dir.file("bad.ay").c_str()), 0);
    // A fresh record, as messages already holds the error about the missing file.
    RecordedMessages z80_messages;
    auto emulator = std::make_unique<Emulator>();
    SongConversion conversion(*emulator, z80_messages);
    ConversionSettings plain;
    conversion.prepare(plain);
    testing::internal::CaptureStdout();
    // The report does not make start() fail: an unrecognised instruction gives a message, not an
    // error status.
    EXPECT_EQ(conversion.start(reader, 0, plain), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(z80_messages.lines.find("Unrecognized instruction: ED 00 at PC=8000\n"), std::string::npos)
        << z80_messages.lines;
}

}  // namespace

}  // namespace tonecast
