// Whatever the input, a conversion ends with a clear status: no crash, no
// hang, no flood of console lines, and either no output file or a valid one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/tonecast.h"
#include "support/ay_builder.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonecast {

namespace {

struct InProcessRun {
    int status;
    std::string output;
};

// Runs the converter inside the test process, so a crash or an endless loop in it takes the whole
// test program down. Each call creates a new Tonecast object.
InProcessRun convert(std::vector<std::string> args)
{
    // Has to come before the pointers are collected: inserting moves the strings, and pointers
    // taken earlier would no longer be valid.
    args.insert(args.begin(), "tonecast");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    // Closes the list as the argv of main is closed. The count passed to run comes from args and
    // leaves this entry out.
    argv.push_back(nullptr);
    auto tonecast = std::make_unique<Tonecast>();
    testing::internal::CaptureStdout();
    const int status = tonecast->run(static_cast<int>(args.size()), argv.data());
    return {status, testing::internal::GetCapturedStdout()};
}

// True when the file is a WAV whose header sizes match its length.
bool is_valid_wav(const std::vector<uint8_t>& bytes)
{
    // In a WAV file the size at offset 4 leaves out the first 8 bytes, and the one at offset 40
    // leaves out the 44-byte header. A file of 1644 bytes must hold 1636 and 1600. The length test
    // comes first so that short files are not read past their end and the subtractions cannot
    // wrap.
    return bytes.size() >= 44 && read_le32(bytes, 4) == bytes.size() - 8 && read_le32(bytes, 40) == bytes.size() - 44;
}

int count_lines(const std::string& text)
{
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

// Places the code at #8000 and starts it there. The interrupt routine is given as an offset into
// the code: 3 becomes #8003. An offset of 0 stores address 0, so the routine cannot be the first
// byte of the code.
AySong song_with(const std::vector<uint8_t>& code, uint16_t interrupt_offset)
{
    AySong song;
    song.name = "test";
    song.length = 50;
    song.stack = 0xF000;
    song.init = 0x8000;
    song.interrupt = interrupt_offset ? static_cast<uint16_t>(0x8000 + interrupt_offset) : 0;
    song.blocks = {AyBlock{0x8000, code, -1}};
    return song;
}

// Writes register 8 through the Spectrum ports, then returns.
const std::vector<uint8_t> zx_write = {
    0x01, 0xFD, 0xFF, 0x3E, 0x08, 0xED, 0x79,  // ld bc,#FFFD / ld a,8 / out (c),a
    0x06, 0xBF, 0x3E, 0x0F, 0xED, 0x79, 0xC9,  // ld b,#BF / ld a,15 / out (c),a / ret
};

TEST(Robustness, FileTruncatedAtEveryByteConvertsOrFailsCleanly)
{
    AyFile file;
    file.author = "A";
    file.misc = "M";
    AySong first = song_with(zx_write, 0);
    // A second block and a second song give the cuts more kinds of structure to fall into.
    first.blocks.push_back(AyBlock{0x9000, std::vector<uint8_t>(40, 0xC9), -1});
    file.songs = {first, song_with(zx_write, 0)};
    const std::vector<uint8_t> whole = build_ay(file);

    TempDir dir;
    const std::string input = dir.file("cut.ay");
    const std::string output = dir.file("cut.wav");
    // Starts with an empty file and ends with the complete one. That last round leaves the whole
    // file on disk, which the check after the loop converts again.
    for (size_t length = 0; length <= whole.size(); ++length) {
        write_file(input, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(length)));
        const InProcessRun run = convert({"-d", "0.05", "-f", "8000", "-o", output, input});
        if (run.status == 0) {
            const std::vector<uint8_t> wav = read_file(output);
            EXPECT_TRUE(is_valid_wav(wav)) << "length " << length;
            // 0.05 seconds at 8000 Hz are 400 frames, each 4 bytes in the default 16-bit stereo,
            // so the file has 1644 bytes. A cut file that converts at all must still give the full
            // length.
            EXPECT_EQ(wav.size(), 44u + 400u * 4) << "length " << length;
        } else {
            EXPECT_EQ(run.status, -1) << "length " << length;
            EXPECT_NE(run.output.find("Error: "), std::string::npos) << "length " << length;
            EXPECT_FALSE(file_exists(output)) << "length " << length;
        }
        // Otherwise the output of one length would still be there for the next, whose failure
        // check expects no file.
        std::remove(output.c_str());
    }
    // The whole file itself must convert.
    EXPECT_EQ(convert({"-d", "0.05", "-o", output, input}).status, 0);
}

struct HostilePlayer {
    const char* name;
    std::vector<uint8_t> code;
    uint16_t interrupt_offset;
};

void PrintTo(const HostilePlayer& player, std::ostream* out)
{
    *out << player.name;
}

class HostilePlayers : public testing::TestWithParam<HostilePlayer> {};

// The machine is forced with "-e zx" because several of these players never write to the sound
// chip and would already fail during detection. The length depends on the requested time and not
// on the player coming to an end: 2 seconds at 8000 Hz are 16000 frames, or 64044 bytes with the
// header.
TEST_P(HostilePlayers, RenderTheirFullLengthQuietly)
{
    AyFile file;
    file.songs = {song_with(GetParam().code, GetParam().interrupt_offset)};
    TempDir dir;
    write_file(dir.file("p.ay"), build_ay(file));
    const InProcessRun run = convert({"-e", "zx", "-d", "2", "-f", "8000", "-o", dir.file("p.wav"), dir.file("p.ay")});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::vector<uint8_t> wav = read_file(dir.file("p.wav"));
    EXPECT_TRUE(is_valid_wav(wav));
    EXPECT_EQ(wav.size(), 44u + 16000u * 4);
    // The song lines plus at most one report per distinct bad address.
    EXPECT_LT(count_lines(run.output), 6 + 300) << run.output.substr(0, 2000);
}

// Plays a sound, then runs through 128 undefined two-byte opcodes and jumps back to the start.
// Without its ret the chip code falls straight into them. They lie at 128 different addresses,
// which fits under the limit on console lines only if repeated passes do not report them again.
std::vector<uint8_t> undefined_ed_run()
{
    std::vector<uint8_t> code(zx_write.begin(), zx_write.end() - 1);  // without its ret
    for (int i = 0; i < 128; ++i)
        code.insert(code.end(), {0xED, 0x00});
    code.insert(code.end(), {0xC3, 0x00, 0x80});  // jp #8000
    return code;
}

// In StackRunsOverItsCode the jump goes back to the push at #8003, and each push moves the stack
// down by 2 from #8010. The sixth one writes #8004 and #8005, which hold the jump itself, so from
// then on the processor runs whatever was pushed. HaltsWithInterruptsOff waits for an interrupt
// that cannot be accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostilePlayers,
    testing::Values(
        HostilePlayer{"NeverHalts", {0x18, 0xFE}, 0},                               // jr $
        HostilePlayer{"LoopsWithInterruptsOff", {0xF3, 0x18, 0xFE, 0x00, 0xC9}, 3},  // di / jr $ (interrupt: ret)
        HostilePlayer{"HaltsWithInterruptsOff", {0xF3, 0x76}, 0},                   // di / halt
        HostilePlayer{"RunsIntoUndefinedOpcodes", undefined_ed_run(), 0},
        // ld sp,#8010 / push hl / jr -3: the stack grows down over the code.
        HostilePlayer{"StackRunsOverItsCode", {0x31, 0x10, 0x80, 0xE5, 0x18, 0xFD}, 0},
        // jp #C000: into the zero-filled memory, wrapping through the whole space.
        HostilePlayer{"RunsIntoData", {0xC3, 0x00, 0xC0}, 0}),
    [](const testing::TestParamInfo<HostilePlayer>& param_info) { return std::string(param_info.param.name); });

// Uses the same code as NeverHalts but without a forced machine, so detection has to give up by
// itself and no output file may be left behind.
TEST(Robustness, PlayerThatNeverWritesTheChipFailsDetection)
{
    AyFile file;
    file.songs = {song_with({0x18, 0xFE}, 0)};
    TempDir dir;
    write_file(dir.file("p.ay"), build_ay(file));
    const InProcessRun run = convert({"-o", dir.file("p.wav"), dir.file("p.ay")});
    EXPECT_EQ(run.status, -1);
    EXPECT_NE(run.output.find("Error: cannot start emulation correctly.\n"), std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("p.wav")));
}

TEST(Robustness, UnusableInputsAndOutputs)
{
    AyFile file;
    file.songs = {song_with(zx_write, 0)};
    TempDir dir;
    write_file(dir.file("ok.ay"), build_ay(file));

    // A full disk: the header or the samples cannot be written.
    InProcessRun run = convert({"-d", "1", "-o", "/dev/full", dir.file("ok.ay")});
    EXPECT_EQ(run.status, -1);
    EXPECT_NE(run.output.find("Error: "), std::string::npos);

    // A directory given as the input. Here the error must be the very first output, whereas for
    // the full disk it may appear anywhere in the text.
    run = convert({"-o", dir.file("x.wav"), dir.path()});
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(run.output.rfind("Error: ", 0), 0u) << run.output;
    EXPECT_FALSE(file_exists(dir.file("x.wav")));

#ifndef _WIN32
    // Windows has no permission bits to take away.
    if (geteuid() != 0) {
        write_file(dir.file("locked.ay"), build_ay(file));
        // Takes away even the owner's right to read. Root ignores these bits and would convert the
        // file, hence the check of the user id.
        chmod(dir.file("locked.ay").c_str(), 0);
        run = convert({"-o", dir.file("x.wav"), dir.file("locked.ay")});
        EXPECT_EQ(run.status, -1);
        EXPECT_EQ(run.output.rfind("Error: ", 0), 0u) << run.output;
    }
#endif
}

// Even the smallest combination is too big: 36000 seconds at 125000 Hz are 4,500,000,000 frames,
// and at one byte each in 8-bit mono they already pass the 4,294,967,296 bytes that 32-bit sizes
// can count. Computed in 32 bits, that size would wrap to 205,032,704 and look acceptable.
TEST(Robustness, LongestRecordingAtTheHighestRateIsRefusedForEveryFormatAndMix)
{
    AyFile file;
    file.songs = {song_with(zx_write, 0)};
    TempDir dir;
    write_file(dir.file("ok.ay"), build_ay(file));
    for (const char* format : {"8", "16", "24", "32f"}) {
        for (const char* mix : {"mono", "stereo", "separated"}) {
            const InProcessRun run = convert({"-d", "36000", "-f", "125000", "-r", format, "-c", mix, dir.file("ok.ay")});
            EXPECT_EQ(run.status, -1) << format << " " << mix;
            EXPECT_NE(run.output.find("Error: recording too long for a WAV file (4 GiB limit).\n"), std::string::npos)
                << format << " " << mix;
            // The refusal has to come before any sound is generated.
            EXPECT_EQ(run.output.find("Generating"), std::string::npos);
        }
    }
    // No -o was given, so this looks for files named after the input, both the single one and the
    // numbered ones.
    for (const char* name : {"ok.ay.wav", "ok.ay.1.wav", "ok.ay.2.wav", "ok.ay.3.wav"})
        EXPECT_FALSE(file_exists(dir.file(name))) << name;
}

} // namespace

}  // namespace tonecast
