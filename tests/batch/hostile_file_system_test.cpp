// Both programs against a file system that fails them and against other
// users who can write into their output folders: names past the limits,
// link loops, closed folders, planted links, deep trees, the temporaries
// of killed runs, crafted files that point many songs at the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "batch/batch_process.h"
#include "machine/asm/test_players.h"
#include "support/ay_builder.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonecast {

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

const std::string kBatch = TONECAST_BATCH_BINARY;

// A song of the tone player, `periods` interrupts long; its blocks after
// the player's own.
AySong tone_song(const std::string& title, uint16_t periods)
{
    namespace tp = test_players;
    AySong song;
    song.name = title;
    song.length = periods;
    song.stack = 0xF000;
    song.init = tp::tone::zx_tone_init;
    song.interrupt = tp::tone::zx_tone_play;
    song.blocks = {AyBlock{tp::tone::origin, std::vector<uint8_t>(std::begin(tp::tone::image), std::end(tp::tone::image)), -1}};
    return song;
}

std::vector<uint8_t> titled(const std::vector<std::string>& titles)
{
    AyFile file;
    file.author = "A";
    for (const std::string& title : titles)
        file.songs.push_back(tone_song(title, 5));
    return build_ay(file);
}

// 256 songs whose records all name one record, whose block list names the
// same 30000 bytes seven times after the player: 54 MB as copies, 40 KB
// as a file.
std::vector<uint8_t> crafted_file()
{
    AyFile file;
    file.songs.resize(256, tone_song("s", 1));
    for (int i = 0; i < 6; ++i)
        file.songs[0].blocks.push_back({0x4000, {}, 30000});
    file.songs[0].blocks.push_back({0x4000, std::vector<uint8_t>(30000, 0)});
    for (std::size_t i = 1; i < file.songs.size(); ++i)
        file.songs[i].blocks.clear();
    AyLayout at;
    std::vector<uint8_t> bytes = build_ay(file, &at);
    for (std::size_t i = 1; i < 256; ++i)
        put_pointer(bytes, at.song_table + 4 * i + 2, static_cast<long>(at.song_records[0]));
    const std::size_t last = at.block_data[0].size() - 1;
    for (std::size_t j = 1; j < last; ++j)
        put_pointer(bytes, at.block_lists[0] + 6 * j + 4, static_cast<long>(at.block_data[0][last]));
    return bytes;
}

// Every entry below root whose name starts with a dot: temporaries.
std::vector<std::string> hidden_below(const std::string& root)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string()[0] == '.')
            names.push_back(it->path().string());
    return names;
}

std::string text_of(const std::string& path)
{
    const std::vector<uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

class HostileFileSystem : public testing::Test {
protected:
    void SetUp() override { write_file(dir.file("x.ay"), titled({"Tune"})); }

    RunResult shell(const std::string& script) const { return run_shell(dir.path(), script); }

    TempDir dir;
};

// --- tonecast -------------------------------------------------------------

struct LongName {
    std::size_t bytes;  // of the name before ".wav"
    bool converts;
};

// By its fields: gtest would otherwise print the value's bytes, padding and all.
void PrintTo(const LongName& name, std::ostream* out)
{
    *out << name.bytes << (name.converts ? " bytes, converts" : " bytes, fails");
}

class LongOutputName : public HostileFileSystem, public testing::WithParamInterface<LongName> {};

// 244 bytes: the name fits, its temporary would not and is cut. 300: the
// name itself cannot be, and fails as any name that cannot be opened.
TEST_P(LongOutputName, ConvertsOrFailsAsCannotOpen)
{
    const std::string name = std::string(GetParam().bytes, 'n') + ".wav";
    const RunResult result = run_tonecast(dir.path(), {"-d", "1", "-o", name, "x.ay"});
    if (GetParam().converts) {
        EXPECT_EQ(result.exit_code, 0) << result.output;
        EXPECT_TRUE(file_exists(dir.file(name)));
    } else {
        EXPECT_EQ(result.exit_code, 255);
        EXPECT_NE(result.output.find("Error: cannot open file " + name + "\n"), std::string::npos) << result.output;
    }
    EXPECT_EQ(hidden_below(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Bytes, LongOutputName, testing::Values(LongName{244, true}, LongName{251, true}, LongName{300, false}),
                         [](const testing::TestParamInfo<LongName>& param_info) { return std::to_string(param_info.param.bytes); });

TEST_F(HostileFileSystem, ALinkLoopIsAFolderThatCannotBeOpened)
{
    const RunResult result = shell("ln -s loop2 loop1 && ln -s loop1 loop2 && $TONECAST -d 1 -o loop1/out.wav x.ay");
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_NE(result.output.find("Error: cannot open file loop1/out.wav\n"), std::string::npos) << result.output;
}

// Root enters every folder: the run goes as another user then.
std::string as_another_user()
{
    if (geteuid() != 0)
        return "";
    return access("/usr/bin/setpriv", X_OK) == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "-";
}

TEST_F(HostileFileSystem, AFolderWithoutSearchPermissionCannotBeWrittenInto)
{
    const std::string prefix = as_another_user();
    if (prefix == "-")
        GTEST_SKIP() << "running as root without setpriv: permissions stop no one";
    fs::permissions(dir.path(), fs::perms::all);
    const RunResult result =
        shell("mkdir closed && chmod 666 closed && chmod 644 x.ay && " + prefix + "$TONECAST -d 1 -o closed/out.wav x.ay");
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_NE(result.output.find("Error: cannot open file closed/out.wav\n"), std::string::npos) << result.output;
}

// The name made from the input's is the program's own: a link planted
// there is replaced; the file it led to is never opened. A name given
// with -o is the user's and keeps leading to its target (safe_outputs_test).
TEST_F(HostileFileSystem, ADerivedNameReplacesALinkPlantedThere)
{
    const RunResult result = shell("echo kept > victim && ln -s victim x.ay.wav && $TONECAST -d 1 x.ay");
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(text_of(dir.file("victim")), "kept\n");
    EXPECT_FALSE(fs::is_symlink(dir.file("x.ay.wav")));
    EXPECT_TRUE(fs::is_regular_file(dir.file("x.ay.wav")));
}

// A killed run's temporary is removed by the next run that writes the same
// name; a live process's, and those of other names, stay.
TEST_F(HostileFileSystem, TemporariesOfDeadWritersAreReclaimed)
{
    const RunResult result = shell(
        "dead=$(sh -c 'echo $$') && touch .x.ay.wav.tmp-$dead-abcdef .x.ay.wav.tmp-$$-ghijkl .other.wav.tmp-$dead-mnopqr"
        " .x.ay.wav.tmp-abcdef && $TONECAST -d 1 x.ay >/dev/null && ls -a | grep tmp | sed 's/-[0-9]*-/-N-/' | LC_ALL=C sort");
    EXPECT_EQ(result.output, ".other.wav.tmp-N-mnopqr\n.x.ay.wav.tmp-N-ghijkl\n.x.ay.wav.tmp-abcdef\n");
}

TEST_F(HostileFileSystem, AKilledRunsTemporaryIsGoneAfterTheNextRun)
{
    // The demo tune, which has no length of its own: -d gives it.
    write_file(dir.file("x.ay"), read_file(std::string(TONECAST_SOURCE_DIR) + "/examples/demo.ay"));
    // In braces: the shell's "&&" before the script binds tighter than "&".
    const RunResult result = shell(
        "{ $TONECAST -d 36000 -r 8 -c mono x.ay >/dev/null & pid=$!; for i in $(seq 2000); do ls -a | grep -q tmp && break;"
        " sleep 0.01; done; kill -9 $pid; wait $pid; ls -a | grep -c tmp; $TONECAST -d 1 x.ay >/dev/null; ls -a | grep -c tmp; }");
    EXPECT_EQ(result.output, "1\n0\n");
}

// --- tonecast-batch ---------------------------------------------------------

class HostileBatch : public HostileFileSystem {
protected:
    void SetUp() override
    {
        fs::create_directories(dir.file("in/sub"));
        write_file(dir.file("in/sub/t.ay"), titled({"One", "Two"}));
    }

    BatchRun batch(const Args& args) const
    {
        Args all{"--no-fade", "--no-tags"};
        all.insert(all.end(), args.begin(), args.end());
        return run_batch(dir.path(), all);
    }
};

TEST_F(HostileBatch, ALinkAtAMirroredFolderIsNeverWrittenThrough)
{
    fs::create_directories(dir.file("out"));
    fs::create_directories(dir.file("elsewhere"));
    fs::create_directory_symlink("../elsewhere", dir.file("out/sub"));
    const BatchRun run = batch({"-o", "out", "--manifest", "out/m.csv", "in"});
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_EQ(file_names(dir.file("elsewhere")), std::set<std::string>{});
    EXPECT_NE(run.out.find("cannot create folder out/sub: "), std::string::npos) << run.out;
    EXPECT_TRUE(file_exists(dir.file("out/m.csv")));
}

// The root given on the command line is the user's, and may be a link.
TEST_F(HostileBatch, TheRootItselfMayBeALink)
{
    fs::create_directories(dir.file("real"));
    fs::create_directory_symlink("real", dir.file("out"));
    const BatchRun run = batch({"-o", "out", "in"});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_TRUE(file_exists(dir.file("real/sub/t - 01 - One.wav")));
}

TEST_F(HostileBatch, LinksAtOutputAndManifestNamesAreReplaced)
{
    fs::create_directories(dir.file("out/sub"));
    write_file(dir.file("victim"), {'k'});
    write_file(dir.file("victim2"), {'k'});
    fs::create_symlink("../../victim", dir.file("out/sub/t - 01 - One.wav"));
    fs::create_symlink("../victim2", dir.file("out/m.json"));
    const BatchRun run = batch({"-o", "out", "--manifest", "out/m.json", "in"});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(read_file(dir.file("victim")), std::vector<uint8_t>{'k'});
    EXPECT_EQ(read_file(dir.file("victim2")), std::vector<uint8_t>{'k'});
    EXPECT_FALSE(fs::is_symlink(dir.file("out/sub/t - 01 - One.wav")));
    EXPECT_FALSE(fs::is_symlink(dir.file("out/m.json")));
    EXPECT_GT(fs::file_size(dir.file("out/sub/t - 01 - One.wav")), 44u);
}

// A manifest name whose temporary passes 255 bytes gets a cut one; one
// that cannot be a name stops the batch before its first song.
TEST_F(HostileBatch, LongManifestNamesNeverAbort)
{
    const std::string fits = std::string(249 - 4, 'm') + ".csv";
    BatchRun run = batch({"-o", "out", "--manifest", fits, "in"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(file_exists(dir.file(fits)));
    const std::string too_long = std::string(300, 'm') + ".csv";
    run = batch({"-o", "out", "--manifest", too_long, "in"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("cannot write the manifest " + too_long), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("converted"), std::string::npos) << run.out;
    EXPECT_EQ(hidden_below(dir.path()), std::vector<std::string>{});
}

// Folders are made one level at a time: a song whose path fits the
// system's limit converts at any depth, with any number of jobs.
TEST_F(HostileBatch, ASongAThousandFoldersDeepConverts)
{
    std::string relative = "in";
    for (int i = 0; i < 1000; ++i)
        relative += "/d";
    fs::create_directories(dir.file(relative));
    write_file(dir.file(relative + "/deep.ay"), titled({"Deep"}));
    for (const char* jobs : {"1", "4"}) {
        fs::remove_all(dir.file("out"));
        const BatchRun run = batch({"-o", "out", "-j", jobs, "in"});
        EXPECT_EQ(run.exit_code, 0) << run.out.substr(0, 500);
        EXPECT_TRUE(file_exists(dir.file("out" + relative.substr(2) + "/deep - 01 - Deep.wav")));
    }
}

TEST_F(HostileBatch, AKilledRunsTemporariesAreReclaimedEvenWhenSkipping)
{
    ASSERT_EQ(batch({"-o", "out", "in"}).exit_code, 0);
    // This test's own process is alive while the batch runs.
    const RunResult left = shell("dead=$(sh -c 'echo $$') && touch \"out/sub/.t - 02 - Two.wav.tmp-$dead-abcdef\" "
                                 "\"out/sub/.t - 02 - Two.wav.tmp-" + std::to_string(getpid()) + "-ghijkl\" && echo planted");
    ASSERT_EQ(left.output, "planted\n");
    const BatchRun run = batch({"-o", "out", "--skip-existing", "in"});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    const std::vector<std::string> hidden = hidden_below(dir.file("out"));
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_NE(hidden[0].find("-ghijkl"), std::string::npos);
}

TEST_F(HostileBatch, NoSyncWritesTheSameBytes)
{
    ASSERT_EQ(batch({"-o", "synced", "in"}).exit_code, 0);
    ASSERT_EQ(batch({"-o", "unsynced", "--no-sync", "in"}).exit_code, 0);
    for (const char* name : {"t - 01 - One.wav", "t - 02 - Two.wav"})
        EXPECT_EQ(read_file(dir.file(std::string("synced/sub/") + name)),
                  read_file(dir.file(std::string("unsynced/sub/") + name)));
}

struct FormatCase {
    const char* what;
    std::string title;
    std::string name;  // the file name it gives
};

void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.what;
}

class FormatCharacters : public HostileBatch, public testing::WithParamInterface<FormatCase> {};

// Invisible, or reordering what follows: none reaches a file name.
TEST_P(FormatCharacters, AreDroppedFromFileNames)
{
    write_file(dir.file("in/sub/t.ay"), titled({GetParam().title}));
    const BatchRun run = batch({"-o", "out", "--name", "{title}", "in"});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(file_names(dir.file("out/sub")), std::set<std::string>{GetParam().name});
}

INSTANTIATE_TEST_SUITE_P(
    Titles, FormatCharacters,
    testing::Values(FormatCase{"RightToLeftOverride", "\u202E" "exe.wav", "exe.wav.wav"},
                    FormatCase{"ZeroWidthAndBom", "a\u200Bb\uFEFFc\u2060d", "abcd.wav"},
                    FormatCase{"SoftHyphenAndIsolates", "x\u00ADy\u2066z\u2069", "xyz.wav"},
                    FormatCase{"TagsAndUnicode15", "t\U000E0041\U00013439u", "tu.wav"},
                    FormatCase{"OnlyFormat", "\u200E\u200F", "1.wav"}),
    [](const testing::TestParamInfo<FormatCase>& param_info) { return std::string(param_info.param.what); });

// 120 copies of the crafted file held 64 MB each; now each holds its texts
// and the workers their file. Run under a 1 GB address-space limit.
TEST_F(HostileBatch, CraftedFilesThatShareTheirBlocksFitInLittleMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
#endif
    if (!emulator_words().empty())
        GTEST_SKIP() << "the emulator that runs the program reserves more address space than the limit";
    fs::create_directories(dir.file("crafted"));
    const std::vector<uint8_t> bytes = crafted_file();
    ASSERT_LT(bytes.size(), 64u * 1024);
    for (int i = 0; i < 120; ++i)
        write_file(dir.file("crafted/c" + std::to_string(i) + ".ay"), bytes);
    const RunResult list = shell("ulimit -v 1000000 && " + kBatch + " --list crafted | wc -l");
    EXPECT_EQ(list.output, std::to_string(1 + 120 * 256) + "\n");
    const RunResult convert =
        shell("ulimit -v 1000000 && " + kBatch + " -j 2 --songs main --no-fade -o out crafted >/dev/null 2>&1; echo $?; ls out | wc -l");
    EXPECT_EQ(convert.output, "0\n120\n");
}

}  // namespace

}  // namespace tonecast
