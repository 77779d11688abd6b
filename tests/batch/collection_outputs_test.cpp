// tonecast-batch's collection outputs as a user meets them: FLAC layout and
// gains read by metaflac, Opus read by opusinfo, playlists, resumes that
// decode what they keep, WAV tags shown by exiftool and mediainfo, and the
// failures that must stop a song or the batch (FIFOs, full disks, an
// output root or manifest that cannot be written, empty selections).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>

#include "batch/batch_process.h"
#include "batch/batch_progress.h"
#include "machine/asm/test_players.h"
#include "support/ay_builder.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonecast {

namespace {

namespace fs = std::filesystem;
namespace tp = test_players;
using Args = std::vector<std::string>;

const std::string kDemo = std::string(TONECAST_SOURCE_DIR) + "/examples/demo.ay";
const std::string kRealFiles = TONECAST_AY_DIR;

// What the outputs are made with: a cross build may go without the codecs.
#if defined(TONECAST_HAVE_FLAC) && defined(TONECAST_HAVE_OPUS) && defined(TONECAST_HAVE_EBUR128)
constexpr bool kHaveCodecs = true;
#else
constexpr bool kHaveCodecs = false;
#endif
#define TONECAST_NEEDS_CODECS() \
    if (!kHaveCodecs)           \
    GTEST_SKIP() << "this build has no FLAC, Opus or loudness library"

bool have(const char* tool)
{
    return run_shell(".", std::string("command -v ") + tool + " >/dev/null && echo yes").output == "yes\n";
}

// A file of tone songs with the given names and author, 2 s each.
std::vector<uint8_t> tone_file(const std::string& author, const std::vector<std::string>& titles, uint8_t main_song = 0)
{
    AyFile file;
    file.author = author;
    file.misc = "collection test";
    file.main_song = main_song;
    for (const std::string& title : titles) {
        AySong song;
        song.name = title;
        song.length = 100;
        song.stack = 0xF000;
        song.init = tp::tone::zx_tone_init;
        song.interrupt = tp::tone::zx_tone_play;
        song.blocks = {AyBlock{tp::tone::origin, std::vector<uint8_t>(std::begin(tp::tone::image), std::end(tp::tone::image)), -1}};
        file.songs.push_back(song);
    }
    return build_ay(file);
}

std::string tag_of(const std::string& tags, const std::string& field)
{
    const std::size_t at = tags.find(field + "=");
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + field.size() + 1;
    return tags.substr(start, tags.find('\n', start) - start);
}

class CollectionOutputs : public testing::Test {
protected:
    BatchRun batch(const Args& args) const { return run_batch(dir.path(), args); }
    std::string sh(const std::string& script) const { return run_shell(dir.path(), script).output; }

    TempDir dir;
};

// Level 5, a seek point every 10 s, padding that a tag edit fills in place,
// track and album gains; the playlist lists the songs in order.
TEST_F(CollectionOutputs, FlacHasSeekTablePaddingGainsAndAPlaylist)
{
    TONECAST_NEEDS_CODECS();
    if (kRealFiles.empty())
        GTEST_SKIP() << "no real files (TONECAST_AY_DIR)";
    fs::copy(kRealFiles + "/APB.ay", dir.file("APB.ay"));
    const BatchRun run = batch({"-q", "--format", "flac", "--duration", "25", "--songs", "1-3", "--playlist", "-o", "out", "APB.ay"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const std::string first = "out/APB - 01 - APB - Title (AY).flac";
    const std::string blocks = sh("metaflac --list --block-type=SEEKTABLE,PADDING '" + first + "'");
    EXPECT_NE(blocks.find("seek points: 3"), std::string::npos) << blocks;
    EXPECT_NE(blocks.find("point 1: sample_number=4"), std::string::npos) << blocks;  // near 441000
    EXPECT_NE(blocks.find("type: 1 (PADDING)"), std::string::npos) << blocks;
    EXPECT_EQ(sh("flac -s -t out/*.flac && echo ok"), "ok\n");

    std::string album;
    for (const char* name : {"01 - APB - Title (AY)", "02 - APB - Start (AY)", "03 - APB - In-Game (AY)"}) {
        const std::string tags = sh(std::string("metaflac --export-tags-to=- 'out/APB - ") + name + ".flac'");
        EXPECT_NE(tag_of(tags, "REPLAYGAIN_TRACK_GAIN").find(" dB"), std::string::npos) << tags;
        EXPECT_LE(std::atof(tag_of(tags, "REPLAYGAIN_TRACK_PEAK").c_str()), 1.0) << tags;
        EXPECT_FALSE(tag_of(tags, "REPLAYGAIN_ALBUM_GAIN").empty()) << tags;
        if (album.empty())
            album = tag_of(tags, "REPLAYGAIN_ALBUM_GAIN");
        EXPECT_EQ(tag_of(tags, "REPLAYGAIN_ALBUM_GAIN"), album);  // one album gain over the file's songs
    }
    const auto size = fs::file_size(dir.file(first));
    sh("metaflac --set-tag=GENRE=Chiptune '" + first + "'");
    EXPECT_EQ(fs::file_size(dir.file(first)), size);  // the padding took it
    EXPECT_EQ(sh("cat out/APB.m3u8"),
              "#EXTM3U\n#EXTINF:25,David Whittaker - APB - Title (AY)\nAPB - 01 - APB - Title (AY).flac\n"
              "#EXTINF:25,David Whittaker - APB - Start (AY)\nAPB - 02 - APB - Start (AY).flac\n"
              "#EXTINF:25,David Whittaker - APB - In-Game (AY)\nAPB - 03 - APB - In-Game (AY).flac\n");
}

// --normalize brings a song to the target (its track gain then says so),
// never past full scale.
TEST_F(CollectionOutputs, NormalizeReachesTheTargetWithinFullScale)
{
    TONECAST_NEEDS_CODECS();
    if (kRealFiles.empty())
        GTEST_SKIP() << "no real files (TONECAST_AY_DIR)";
    fs::copy(kRealFiles + "/APB.ay", dir.file("APB.ay"));
    ASSERT_EQ(batch({"-q", "--format", "flac", "--duration", "8", "--songs", "2", "--normalize", "-20", "-o", "n", "APB.ay"}).exit_code, 0);
    const std::string tags = sh("metaflac --export-tags-to=- n/*.flac");
    // -18 - (-20) = +2 dB, unless the peak held the song lower.
    const double gain = std::atof(tag_of(tags, "REPLAYGAIN_TRACK_GAIN").c_str());
    const double peak = std::atof(tag_of(tags, "REPLAYGAIN_TRACK_PEAK").c_str());
    EXPECT_LE(peak, 1.0 + 1e-6) << tags;
    EXPECT_TRUE(std::abs(gain - 2.0) < 0.1 || peak > 0.99) << tags;
}

TEST_F(CollectionOutputs, OpusCarriesTagsAndR128GainsAt48kHz)
{
    TONECAST_NEEDS_CODECS();
    if (!have("opusinfo"))
        GTEST_SKIP() << "no opusinfo";
    if (kRealFiles.empty())
        GTEST_SKIP() << "no real files (TONECAST_AY_DIR)";
    fs::copy(kRealFiles + "/APB.ay", dir.file("APB.ay"));
    ASSERT_EQ(batch({"-q", "--format", "opus", "--duration", "6", "--songs", "1,2", "-o", "o", "APB.ay"}).exit_code, 0);
    ASSERT_EQ(batch({"-q", "--format", "opus", "--opus-bitrate", "48", "--duration", "6", "--songs", "1", "-o", "low", "APB.ay"}).exit_code, 0);
    const std::string info = sh("opusinfo 'o/APB - 01 - APB - Title (AY).opus' 2>&1");
    EXPECT_EQ(info.find("WARNING"), std::string::npos) << info;  // CRCs and pages whole after the tags' edit
    EXPECT_NE(info.find("TITLE=APB - Title (AY)"), std::string::npos) << info;
    EXPECT_NE(info.find("R128_TRACK_GAIN="), std::string::npos) << info;
    EXPECT_NE(info.find("R128_ALBUM_GAIN="), std::string::npos) << info;
    EXPECT_EQ(info.find("REPLAYGAIN_"), std::string::npos) << info;
    EXPECT_NE(info.find("Playback length: 0m:06.000s"), std::string::npos) << info;
    EXPECT_LT(fs::file_size(dir.file("low/APB - 01 - APB - Title (AY).opus")),
              fs::file_size(dir.file("o/APB - 01 - APB - Title (AY).opus")) / 2);
    for (const Args& refused : {Args{"--rate", "44100"}, Args{"--bits", "16"}, Args{"--opus-bitrate", "600"}}) {
        Args args{"--format", "opus", "-o", "x"};
        args.insert(args.end(), refused.begin(), refused.end());
        args.push_back("APB.ay");
        EXPECT_EQ(batch(args).exit_code, 2) << refused[0];
    }
}

// A kept FLAC is one that decodes whole with its MD5; one cut short or
// damaged inside is converted again.
TEST_F(CollectionOutputs, ResumeDecodesTheFlacFilesItKeeps)
{
    TONECAST_NEEDS_CODECS();
    write_file(dir.file("t.ay"), tone_file("Someone", {"One", "Two", "Three"}));
    const Args args{"--format", "flac", "-o", "out", "--manifest", "m.json", "--skip-existing", "t.ay"};
    ASSERT_EQ(batch(args).exit_code, 0);
    const std::string cut = dir.file("out/t - 02 - Two.flac");
    fs::resize_file(cut, fs::file_size(cut) - 100);
    const std::string damaged = dir.file("out/t - 03 - Three.flac");
    std::vector<uint8_t> bytes = read_file(damaged);
    bytes[bytes.size() / 2] ^= 0x55;
    write_file(damaged, bytes);
    ASSERT_EQ(batch(args).exit_code, 0);
    const nlohmann::json manifest = nlohmann::json::parse(sh("cat m.json"));
    ASSERT_EQ(manifest.size(), 3u);
    EXPECT_EQ(manifest[0]["status"], "skipped");
    EXPECT_EQ(manifest[1]["status"], "converted");
    EXPECT_EQ(manifest[2]["status"], "converted");
    EXPECT_EQ(sh("flac -s -t out/*.flac && echo ok"), "ok\n");
}

// Texts that fit Windows-1252 are written in it; others as UTF-8 with a
// CSET chunk; the artist is also ISTR, mediainfo's Performer.
TEST_F(CollectionOutputs, WavTagsShowRightInExiftoolAndMediainfo)
{
    if (!have("exiftool") || !have("mediainfo"))
        GTEST_SKIP() << "no exiftool or mediainfo";
    write_file(dir.file("west.ay"), tone_file("Ra\xebl", {"You\xb4ve got it"}));
    write_file(dir.file("east.ay"), tone_file("\xe6\x97\xa5\xe6\x9c\xac", {"\xe2\x99\xaa Song"}));
    ASSERT_EQ(batch({"-q", "--duration", "1", "-o", "w", "west.ay", "east.ay"}).exit_code, 0);
    const std::string west = sh("exiftool -s -s -s -Title -Artist w/west*.wav");
    EXPECT_EQ(west, "You\xc2\xb4ve got it\nRa\xc3\xabl\n");
    const std::string media = sh("mediainfo w/west*.wav");
    EXPECT_NE(media.find("You\xc2\xb4ve got it"), std::string::npos) << media;
    EXPECT_NE(media.find("Performer                                : Ra\xc3\xabl"), std::string::npos) << media;
    EXPECT_EQ(sh("exiftool -s -s -s -Title -Artist -CodePage w/east*.wav"),
              "\xe2\x99\xaa Song\n\xe6\x97\xa5\xe6\x9c\xac\n65001\n");
    // Resume still knows a tagged WAV with its CSET chunk as complete.
    const BatchRun again = batch({"--duration", "1", "-o", "w", "--skip-existing", "east.ay"});
    EXPECT_NE(again.out.find("1 skipped"), std::string::npos) << again.out;
}

// A FIFO or folder under an output name fails that song at once, never
// opened; the others convert and the batch ends.
TEST_F(CollectionOutputs, SpecialFilesUnderOutputNamesAreRefused)
{
    write_file(dir.file("t.ay"), tone_file("A", {"One", "Two", "Three"}));
    fs::create_directory(dir.file("out"));
    ASSERT_EQ(mkfifo(dir.file("out/t - 01 - One.wav").c_str(), 0644), 0);
    fs::create_directory(dir.file("out/t - 02 - Two.wav"));
    const BatchRun run = batch({"-q", "-o", "out", "t.ay"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.out.find("t.ay song 1: the output out/t - 01 - One.wav is a FIFO"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("t.ay song 2: the output out/t - 02 - Two.wav is a folder"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::is_regular_file(dir.file("out/t - 03 - Three.wav")));
    EXPECT_TRUE(fs::is_fifo(dir.file("out/t - 01 - One.wav")));
}

// A tiny file system: the FLAC that does not fit, its last bytes
// included, fails and leaves nothing; an output root on a read-only one
// stops the batch once with the system's reason.
TEST_F(CollectionOutputs, FullAndReadOnlyDisksFailWithTheirReasons)
{
    TONECAST_NEEDS_CODECS();
    fs::create_directory(dir.file("tiny"));
    if (mount("tmpfs", dir.file("tiny").c_str(), "tmpfs", 0, "size=300k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    if (kRealFiles.empty())
        GTEST_SKIP() << "no real files (TONECAST_AY_DIR)";
    fs::copy(kRealFiles + "/APB.ay", dir.file("APB.ay"));
    // Lengths around the one that just fits, so that some run fails at its
    // last buffered bytes or at the seek back to the STREAMINFO.
    for (int centiseconds = 300; centiseconds <= 400; centiseconds += 5) {
        const std::string duration = std::to_string(centiseconds / 100.0);
        const BatchRun run = batch({"-q", "--format", "flac", "--songs", "1", "--duration", duration, "-o", "tiny/out", "APB.ay"});
        const bool fits = run.exit_code == 0;
        SCOPED_TRACE(duration);
        if (fits) {
            EXPECT_EQ(sh("flac -s -t tiny/out/*.flac && echo ok"), "ok\n");
        } else {
            EXPECT_EQ(run.exit_code, 1) << run.out;
            EXPECT_NE(run.out.find("No space left on device"), std::string::npos) << run.out;
            EXPECT_EQ(sh("ls -A tiny/out"), "");
        }
        sh("rm -rf tiny/out");
    }
    const BatchRun big = batch({"-q", "--format", "flac", "--songs", "1", "--duration", "20", "-o", "tiny/out", "APB.ay"});
    EXPECT_EQ(big.exit_code, 1);
    ASSERT_EQ(mount("tmpfs", dir.file("tiny").c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=300k"), 0);
    const BatchRun ro = batch({"-q", "-o", "tiny/out", "--manifest", "m.csv", "APB.ay"});
    umount(dir.file("tiny").c_str());
    EXPECT_EQ(ro.exit_code, 1);
    EXPECT_EQ(ro.out, "");
    EXPECT_EQ(ro.err, "tonecast-batch: the output root: cannot write in the folder tiny/out: Read-only file system\n");
    EXPECT_FALSE(fs::exists(dir.file("m.csv")));
}

TEST_F(CollectionOutputs, ManifestThatCannotBeWrittenStopsBeforeAnySong)
{
    write_file(dir.file("t.ay"), tone_file("A", {"One"}));
    write_file(dir.file("file"), {'x'});
    const BatchRun run = batch({"-q", "-o", "out", "--manifest", "file/m.csv", "t.ay"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("tonecast-batch: cannot create the folder of the manifest file/m.csv:"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir.file("out/t - 01 - One.wav")));
}

TEST_F(CollectionOutputs, SelectionsWithoutSongsFailAndMainBeyondTakesSongOne)
{
    write_file(dir.file("two.ay"), tone_file("A", {"One", "Two"}));
    fs::create_directory(dir.file("none"));
    struct Case {
        Args args;
        const char* message;
    };
    for (const Case& c : {Case{{"--songs", "9", "two.ay"}, "the selection picks no song of the 1 file read"},
                          Case{{"none"}, "no .AY file in the given paths"},
                          Case{{"--list", "--songs", "9", "two.ay"}, "the selection picks no song"}}) {
        const BatchRun run = batch(c.args);
        EXPECT_EQ(run.exit_code, 1) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    write_file(dir.file("beyond.ay"), tone_file("A", {"One", "Two"}, 7));
    ASSERT_EQ(batch({"-q", "--songs", "main", "-o", "b", "--manifest", "b.json", "beyond.ay"}).exit_code, 0);
    const nlohmann::json manifest = nlohmann::json::parse(sh("cat b.json"));
    ASSERT_EQ(manifest.size(), 1u);
    EXPECT_EQ(manifest[0]["song"], 1);
    EXPECT_EQ(manifest[0]["note"], "the main song 8 is beyond the file's 2 songs: song 1 taken");
}

// Names as the tags' rule makes them, channels named in a separated mix,
// empty fields without their joining text, an input name that is no UTF-8
// recoverable from input_bytes.
TEST_F(CollectionOutputs, NamesTitlesAndInputBytesInManifestsAndTags)
{
    TONECAST_NEEDS_CODECS();
    write_file(dir.file("caf\xe9.ay"), tone_file("", {"  Two   spaces  "}));
    const BatchRun run = batch({"-q", "--format", "flac", "--mix", "separated", "--name", "{author} - {title}",
                                "--duration", "1", "-o", "o", "--manifest", "m.json", "caf\xe9.ay"});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    const nlohmann::json manifest = nlohmann::json::parse(sh("cat m.json"));
    EXPECT_EQ(manifest[0]["title"], "Two spaces");
    EXPECT_EQ(manifest[0]["input"], "caf\xc3\xa9.ay");
    EXPECT_EQ(manifest[0]["input_bytes"], "636166e92e6179");
    // No author: no " - " before the title.
    EXPECT_EQ(manifest[0]["output"].get<std::string>().rfind("o/Two", 0), 0u) << manifest[0]["output"];
    EXPECT_EQ(tag_of(sh("metaflac --export-tags-to=- o/*.2.flac"), "TITLE"), "Two spaces (channel B)");
}

// The live line on terminals of 80 and 60 columns keeps the counts and
// the failures; the least useful parts go first.
TEST(BatchProgressLine, FitsTheTerminalDroppingTheLeastUsefulFirst)
{
    ProgressState state;
    state.finished = 1234;
    state.total = 1427;
    state.failed = 12;
    state.done_seconds = 200000.0;
    state.total_seconds = 250000.0;
    state.elapsed = 3723.0;
    struct Case {
        std::size_t width;
        std::vector<const char*> kept;
        std::vector<const char*> dropped;
    };
    for (const Case& c : {Case{200, {"1234/1427 songs", "of song time", "real time", "elapsed", "ETA", "12 failed"}, {}},
                          Case{80, {"1234/1427 songs", "real time", "ETA", "12 failed"}, {"elapsed"}},
                          Case{60, {"1234/1427 songs", "ETA", "12 failed"}, {"elapsed", "of song time"}},
                          Case{30, {"1234/1427 songs", "12 failed"}, {"elapsed", "of song time", "real time", "ETA"}}}) {
        const std::string line = BatchProgress::live_line(state, c.width);
        EXPECT_LT(line.size(), std::max<std::size_t>(c.width, 28)) << line;
        for (const char* part : c.kept)
            EXPECT_NE(line.find(part), std::string::npos) << c.width << ": " << line;
        for (const char* part : c.dropped)
            EXPECT_EQ(line.find(part), std::string::npos) << c.width << ": " << line;
    }
}

// On a terminal each failure is its own line as it happens, above the live line.
TEST_F(CollectionOutputs, FailuresArePrintedAsTheyHappenOnATerminal)
{
    write_file(dir.file("t.ay"), tone_file("A", {"One", "Two"}));
    fs::create_directories(dir.file("out/t - 01 - One.wav"));
    BatchProcess process(dir.path(), {"-j", "1", "-o", "out", "t.ay"}, true);
    const BatchRun run = process.finish();
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("\rt.ay song 1: failed: the output out/t - 01 - One.wav is a folder"), std::string::npos)
        << run.err;
}

}  // namespace

}  // namespace tonecast
