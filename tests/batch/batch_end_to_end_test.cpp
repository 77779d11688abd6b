// tonecast-batch run as a person runs it, over a temporary tree of the test
// players (and the real files, when the build has them): every output is
// compared, byte for byte, with what tonecast writes for the same song and
// settings.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "ayfile/ay_file_reader.h"
#include "batch/batch_process.h"
#include "support/captured_messages.h"
#include "batch/existing_output.h"
#include "batch/name_template.h"
#include "common/utf8_text.h"
#include "machine/asm/test_players.h"
#include "support/ay_builder.h"
#include "support/golden_players.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonecast {

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Tree = std::map<std::string, std::vector<uint8_t>>;

// Fixed when the test is built. When it is empty, the tests that need these files skip themselves
// or go on with the test players alone.
const std::string kRealFiles = TONECAST_AY_DIR;

std::string text_of(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

nlohmann::json read_json(const std::string& path)
{
    // parse throws on text that is not JSON, and gtest reports the exception as a failure, so
    // callers need no check of their own.
    return nlohmann::json::parse(text_of(read_file(path)));
}

// Every regular file below root, by its path relative to root.
Tree files_below(const std::string& root)
{
    // The map is sorted by path and holds whole contents, so two trees can be compared with ==.
    // Folders leave no entry. A root that does not exist makes the iterator throw.
    Tree tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            tree[fs::relative(entry.path(), root).string()] = read_file(entry.path().string());
    return tree;
}

// Files left below root whose names start with a dot: temporaries.
std::vector<std::string> hidden_below(const std::string& root)
{
    std::vector<std::string> names;
    // Unlike files_below this does not ask for regular files, so a folder whose name starts with a
    // dot is listed too.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        if (entry.path().filename().string()[0] == '.')
            names.push_back(entry.path().string());
    return names;
}

// Whether a temporary is being written below root, while the batch renames
// and removes files there: a name that vanishes is no error.
bool temporary_below(const std::string& root)
{
    // The error_code forms of the constructor and of increment end the walk instead of throwing. A
    // root that does not exist yet, or a folder that vanishes midway, thus gives false, and the
    // caller simply asks again.
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string()[0] == '.')
            return true;
    return false;
}

AyFileReader read_ay(const std::string& path)
{
    AyFileReader reader;
    CapturedMessages messages;
    // The sink gathers the reader's messages for the failure text. It is a local that dies here
    // while the reader is returned, so the reader has to let go of it before the return.
    reader.set_message_sink(&messages);
    EXPECT_EQ(reader.load_file(path.c_str()), 0) << path << ": " << messages.text();
    reader.set_message_sink(nullptr);
    return reader;
}

std::vector<std::string> split_outputs(const std::string& column)
{
    std::vector<std::string> names;
    // Leaves through the return after the last part: "a|b|c" gives three names, a column without a
    // bar gives one, and an empty column gives one empty name.
    for (std::size_t start = 0;;) {
        const std::size_t bar = column.find('|', start);
        names.push_back(column.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            return names;
        start = bar + 1;
    }
}

// The real .AY files into a new folder of this process's own (the shared
// folder may be read-only, and a copy of it would be too).
void copy_real_files(const std::string& folder)
{
    fs::create_directories(folder);
    // Looks at the folder itself and not at folders inside it.
    for (const fs::directory_entry& entry : fs::directory_iterator(kRealFiles))
        if (entry.path().extension() == ".ay")
            fs::copy_file(entry.path(), fs::path(folder) / entry.path().filename());
}

// 1 when a row of the manifest failed, else 0: the batch's exit status.
int status_of(const nlohmann::json& manifest)
{
    for (const nlohmann::json& row : manifest)
        if (row["status"] == "failed")
            return 1;
    return 0;
}

// The players that start (silent.ay cannot: it is the failing one).
class BatchEndToEnd : public testing::Test {
protected:
    // Several tests count on this tree: five files that hold nine songs between them, with
    // in/players as the folder.
    void SetUp() override
    {
        fs::create_directories(dir.file("in/players"));
        for (const GoldenPlayer& player : golden_players())
            if (player.name != "silent.ay")
                write_file(dir.file("in/players/" + player.name), player.bytes);
    }

    // Without detection, fade and tags, so that every output can be held to tonecast's
    // bytes (finished_tracks_test.cpp tests them).
    BatchRun batch(const Args& args) const
    {
        // The three switches go in front and the caller's arguments keep their order behind them.
        // Paths in args are relative to the temporary folder, which is why the tests pass "in" and
        // "out" and then look at dir.file("out").
        Args plain{"--no-detect", "--no-fade", "--no-tags"};
        plain.insert(plain.end(), args.begin(), args.end());
        return run_batch(dir.path(), plain);
    }

    // What tonecast writes for one song with these options: one file, or
    // the three of a separated mix; empty when it fails.
    std::vector<std::vector<uint8_t>> tonecast_outputs(const std::string& input, int song, Args args,
                                                       std::size_t files, std::string* console = nullptr) const
    {
        // Starts from an empty folder so that a file from an earlier call cannot pass for output
        // of this one. ref lies beside in and out, which keeps it out of the trees the tests
        // count.
        fs::remove_all(dir.file("ref"));
        fs::create_directory(dir.file("ref"));
        // args is a by-value copy, so adding to it leaves the caller's options alone. song counts
        // from 1, as in the manifest. One -o takes all the file names, and the input comes last.
        args.insert(args.begin(), {"-s", std::to_string(song)});
        args.push_back("-o");
        for (std::size_t i = 0; i < files; ++i)
            args.push_back("ref/" + std::to_string(i) + ".wav");
        args.push_back(input);
        const RunResult run = run_tonecast(dir.path(), args);
        // Handed over before the exit code is looked at, because the caller needs the text of a
        // failed run to compare the cause.
        if (console)
            *console = run.output;
        std::vector<std::vector<uint8_t>> outputs;
        if (run.exit_code != 0)
            return outputs;
        for (std::size_t i = 0; i < files; ++i)
            outputs.push_back(read_file(dir.file("ref/" + std::to_string(i) + ".wav")));
        return outputs;
    }

    // Checks each song of the manifest against tonecast with the options
    // (plus -d unstated_length for a song whose file gives no length, when
    // not negative), and that the manifest has every song of every file once.
    void expect_tonecast_bytes(const nlohmann::json& manifest, const Args& tonecast_args, double unstated_length,
                               std::size_t files_per_song) const
    {
        // Collects the songs met per input. A second insert of the same number returns false,
        // which catches a song listed twice; the walk at the end catches songs that are not
        // listed.
        std::map<std::string, std::set<int>> seen;
        for (const nlohmann::json& row : manifest) {
            const std::string input = row["input"];
            // A row for an unreadable file has null here, and converting null to int throws. This
            // check is therefore for trees in which every file can be read.
            const int song = row["song"];
            SCOPED_TRACE(input + " song " + std::to_string(song));
            EXPECT_TRUE(seen[input].insert(song).second);
            Args args = tonecast_args;
            const AyFileReader reader = read_ay(dir.file(input));
            // The manifest counts songs from 1 and the reader from 0. A stored length of 0 means
            // that the file gives none; the batch then uses its own default, and tonecast has to
            // be told the same number with -d.
            if (unstated_length >= 0.0 && reader.get_song_length(song - 1) == 0)
                args.insert(args.end(), {"-d", std::to_string(unstated_length)});
            std::string console;
            const auto expected = tonecast_outputs(input, song, args, files_per_song, &console);
            // No reference output means that tonecast failed on this song. The batch must then
            // fail too, and for the same cause: an error of "cannot start emulation correctly" is
            // looked for on the console as "Error: cannot start emulation correctly."
            if (expected.empty()) {
                EXPECT_EQ(row["status"], "failed");
                // The cause, as tonecast prints it.
                EXPECT_NE(console.find("Error: " + row["error"].get<std::string>() + "."), std::string::npos)
                    << console;
                continue;
            }
            // A fatal failure leaves this function but not the test that called it, so the rows
            // after this one and the walk below are passed over.
            ASSERT_EQ(row["status"], "converted") << row["error"];
            const std::vector<std::string> outputs = split_outputs(row["output"]);
            ASSERT_EQ(outputs.size(), files_per_song);
            // Comparing with == inside EXPECT_TRUE keeps the sample bytes out of the failure
            // message; the file name is enough.
            for (std::size_t i = 0; i < files_per_song; ++i)
                EXPECT_TRUE(read_file(dir.file(outputs[i])) == expected[i]) << outputs[i];
        }
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.file("in"))) {
            if (!entry.is_regular_file() || entry.path().extension() != ".ay")
                continue;
            const std::string input = fs::relative(entry.path(), dir.path()).string();
            // An input the manifest left out gets a new, empty set from seen[input], so its size 0
            // differs from the song count and the check fails.
            EXPECT_EQ(static_cast<int>(seen[input].size()), read_ay(entry.path().string()).get_song_count()) << input;
        }
    }

    TempDir dir;
};

// The same settings in the options of both programs. name becomes part of the test's name, so it
// has to keep to letters, digits and underscores.
struct SettingsRow {
    const char* name;
    Args batch_args;
    Args tonecast_args;
    double unstated_length;  // -d for songs without a length; negative when the row sets one for all
    std::size_t files_per_song;
};

class BatchSettings : public BatchEndToEnd, public testing::WithParamInterface<SettingsRow> {};

TEST_P(BatchSettings, EverySongHoldsTonecastsBytes)
{
    const SettingsRow& row = GetParam();
    // The manifest is written into out itself, which is why the file count at the end expects one
    // more than the outputs.
    Args args{"-o", "out", "--manifest", "out/manifest.json", "-q", "-j", "4"};
    args.insert(args.end(), row.batch_args.begin(), row.batch_args.end());
    args.push_back("in");
    const BatchRun run = batch(args);
    const nlohmann::json manifest = read_json(dir.file("out/manifest.json"));
    // Some rows have songs that fail, so the expected exit code is taken from the manifest instead
    // of being a fixed 0.
    EXPECT_EQ(run.exit_code, status_of(manifest)) << run.err;
    EXPECT_EQ(run.err, "");
    expect_tonecast_bytes(manifest, row.tonecast_args, row.unstated_length, row.files_per_song);

    // Nothing but the manifest and one output per song, below the root.
    std::size_t outputs = 0;
    // A converted song counts for one file, or three when the mix is separated; a failed one must
    // have left none.
    for (const nlohmann::json& line : manifest)
        outputs += line["status"] == "converted" ? row.files_per_song : 0;
    EXPECT_EQ(files_below(dir.file("out")).size(), outputs + 1);
}

// --length speaks for songs that give no length, so its value returns as unstated_length:
// "--length 2" pairs with 2.0, and the defaults row with 180. --duration speaks for all songs, so
// that row has -d among its tonecast options and -1.0 to keep a second -d away. MONO in capitals
// shows that the batch takes the mix name in either case.
INSTANTIATE_TEST_SUITE_P(
    Rows, BatchSettings,
    testing::Values(
        SettingsRow{"defaults", {}, {}, 180.0, 1},
        SettingsRow{"separated_float", {"--mix", "separated", "--bits", "32f", "--length", "2"}, {"-c", "separated", "-r", "32f"}, 2.0, 3},
        SettingsRow{"mono_8bit_speaker",
                    {"--mix", "MONO", "--bits", "8", "--speaker", "3", "--rate", "22050", "--length", "1"},
                    {"-c", "mono", "-r", "8", "-a", "3", "-f", "22050"}, 1.0, 1},
        // Some songs are shorter than the skip: they fail, as in tonecast.
        SettingsRow{"skip", {"--skip", "1.5", "--length", "2"}, {"-k", "1.5"}, 2.0, 1},
        SettingsRow{"duration_for_all",
                    {"--duration", "1.5", "--channels", "ac", "--machine", "zx", "--interrupt-rate", "60", "--bits",
                     "24"},
                    {"-d", "1.5", "-p", "ac", "-e", "zx", "-i", "60", "-r", "24"}, -1.0, 1}),
    [](const testing::TestParamInfo<SettingsRow>& row) { return std::string(row.param.name); });

TEST_F(BatchEndToEnd, EightJobsWriteWhatOneJobWrites)
{
    // Eight copies, so that eight workers have songs enough to share.
    for (int copy = 0; copy < 8; ++copy)
        fs::copy(dir.file("in/players"), dir.file("in/copy" + std::to_string(copy)));
    if (!kRealFiles.empty())
        copy_real_files(dir.file("in/real"));
    Args args{"--duration", "2", "--speaker", "3", "--mix", "separated", "-o", "out", "--manifest", "out/m.json",
              "-q", "-j", "1", "in"};
    const BatchRun one = batch(args);
    // A real song that cannot start fails in both runs.
    EXPECT_EQ(one.exit_code, status_of(read_json(dir.file("out/m.json")))) << one.out;
    // Held in memory, because the second run writes to the same folder names and out is removed in
    // between. Equal paths are needed for the two manifests to match byte for byte.
    const Tree one_tree = files_below(dir.file("out"));
    fs::remove_all(dir.file("out"));
    // Index 12 is the value behind "-j". Adding an argument in front of it in the list above would
    // shift it.
    args[12] = "8";
    const BatchRun eight = batch(args);
    EXPECT_EQ(eight.exit_code, one.exit_code) << eight.out;
    const Tree eight_tree = files_below(dir.file("out"));
    // Nine songs, three files each, eight copies make 216. The original folder and the manifest
    // come on top, 244 without the real files, so the bound holds if the copies were really
    // converted.
    EXPECT_GT(one_tree.size(), 9u * 3u * 8u);
    ASSERT_EQ(one_tree.size(), eight_tree.size());
    // Equal sizes and every name of one tree found in the other mean that both hold the same set
    // of files.
    for (const auto& [name, bytes] : one_tree) {
        const auto other = eight_tree.find(name);
        ASSERT_NE(other, eight_tree.end()) << name;
        // The manifest too: it lists the songs in the order of the scan, not of their ends.
        EXPECT_TRUE(other->second == bytes) << name;
    }
}

TEST_F(BatchEndToEnd, RealFilesHoldTonecastsBytes)
{
    if (kRealFiles.empty())
        GTEST_SKIP() << "no TONECAST_AY_DIR";
    // Removes the test players, so that the manifest and the walk over in cover the real files
    // alone.
    fs::remove_all(dir.file("in/players"));
    copy_real_files(dir.file("in/real"));
    const BatchRun run = batch({"-o", "out", "--manifest", "out/m.json", "-q", "--duration", "2", "in"});
    const nlohmann::json manifest = read_json(dir.file("out/m.json"));
    EXPECT_EQ(run.exit_code, status_of(manifest)) << run.out;  // a song that cannot start fails in tonecast too
    // Guards against a folder that is nearly empty, with which the byte comparison would prove
    // little.
    EXPECT_GT(manifest.size(), 200u);
    // --duration 2 already covers songs without a length, so -d 2 goes to tonecast for all of them
    // and -1.0 adds nothing.
    expect_tonecast_bytes(manifest, {"-d", "2"}, -1.0, 1);

    // One file whole, every song to the length its file gives.
    fs::remove_all(dir.file("in/real"));
    fs::remove_all(dir.file("out"));
    fs::create_directory(dir.file("in/real"));
    fs::copy(kRealFiles + "/APB.ay", dir.file("in/real/APB.ay"));
    const BatchRun whole = batch({"-o", "out", "--manifest", "out/m.json", "-q", "in"});
    const nlohmann::json whole_manifest = read_json(dir.file("out/m.json"));
    EXPECT_EQ(whole.exit_code, status_of(whole_manifest)) << whole.out;
    EXPECT_EQ(whole_manifest.size(), 6u);
    expect_tonecast_bytes(whole_manifest, {}, 180.0, 1);
}

TEST_F(BatchEndToEnd, BrokenAndUnstartableFilesFailAlone)
{
    fs::create_directory(dir.file("in/bad"));
    write_file(dir.file("in/bad/broken.ay"), {'n', 'o', 't', ' ', 'a', 'y'});
    for (const GoldenPlayer& player : golden_players())
        if (player.name == "silent.ay")
            write_file(dir.file("in/bad/silent.ay"), player.bytes);
    const BatchRun run = batch({"-o", "out", "--manifest", "m.json", "--length", "1", "-j", "3", "in", "in/missing.ay"});
    EXPECT_EQ(run.exit_code, 1);

    const nlohmann::json manifest = read_json(dir.file("m.json"));
    // Takes the rows that failed, keyed by input. One key per file is enough because each of the
    // three bad inputs has a single row.
    std::map<std::string, nlohmann::json> by_input;
    std::size_t converted = 0;
    for (const nlohmann::json& row : manifest) {
        if (row["status"] == "converted") {
            ++converted;
            EXPECT_TRUE(fs::exists(dir.file(row["output"].get<std::string>())));
        } else {
            by_input[row["input"]] = row;
        }
    }
    EXPECT_EQ(converted, 9u);  // every song of the good files
    ASSERT_EQ(by_input.size(), 3u) << manifest.dump(1);
    const nlohmann::json& broken = by_input["in/bad/broken.ay"];
    // A file that cannot be read has no songs to number, so its row speaks for the file. The
    // silent player is read well and fails at its song, so that row has a number and a title.
    EXPECT_TRUE(broken["song"].is_null());
    EXPECT_EQ(broken["error"], "this is not a valid .AY file");
    const nlohmann::json& silent = by_input["in/bad/silent.ay"];
    EXPECT_EQ(silent["song"], 1);
    EXPECT_EQ(silent["title"], "Silent");
    EXPECT_EQ(silent["error"], "cannot start emulation correctly");
    EXPECT_TRUE(silent["seconds"].is_null());
    EXPECT_EQ(silent["output"], "");
    EXPECT_EQ(by_input["in/missing.ay"]["error"], "no such file or folder");
    for (const auto& entry : by_input)
        EXPECT_EQ(entry.second["status"], "failed");

    // The summary names each failure; the failed song left no file.
    EXPECT_NE(run.out.find("10 songs: 9 converted, 0 skipped, 1 failed; 2 files failed."), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("  in/bad/broken.ay: this is not a valid .AY file\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  in/bad/silent.ay song 1: cannot start emulation correctly\n"), std::string::npos);
    EXPECT_NE(run.out.find("  in/missing.ay: no such file or folder\n"), std::string::npos);
    // Even the folder that would have mirrored in/bad is absent, because no output was finished
    // for it.
    EXPECT_FALSE(fs::exists(dir.file("out/bad")));
    EXPECT_TRUE(hidden_below(dir.path()).empty());
}

// An .AY file of the tone player whose songs have these titles.
std::vector<uint8_t> titled(const std::string& author, const std::vector<std::string>& titles)
{
    namespace tp = test_players;
    AyFile file;
    file.author = author;
    // The songs differ in their titles alone: each has the same block, a copy of the whole player
    // image at its origin, and the same init and interrupt addresses.
    for (const std::string& title : titles) {
        AySong song;
        song.name = title;
        song.length = 5;  // a tenth of a second
        song.stack = 0xF000;
        song.init = tp::tone::zx_tone_init;
        song.interrupt = tp::tone::zx_tone_play;
        song.blocks = {AyBlock{tp::tone::origin,
                               std::vector<uint8_t>(std::begin(tp::tone::image), std::end(tp::tone::image)), -1}};
        file.songs.push_back(song);
    }
    return build_ay(file);
}

TEST_F(BatchEndToEnd, HostileTitlesStayInsideTheOutputRoot)
{
    // The titles bring in path separators, control bytes, an empty name, leading dots, a reserved
    // device name, and lengths beyond what a file name can take. "../../x" comes twice, and same
    // and SAME differ in case alone, so the names must also be kept apart.
    const std::vector<std::string> titles{"../../x", "a/b", "\x01\x1b[31mred\x7f", std::string(300, 't'),
                                          std::string(150, '\xe9'), "", ".hidden", "..", "CON",
                                          "a\\b:c*?\"<>|", "../../x", "same", "SAME"};
    fs::remove_all(dir.file("in/players"));
    fs::create_directories(dir.file("in/deep/er"));
    write_file(dir.file("in/deep/er/hostile.ay"), titled("../../evil", titles));
    for (const char* name : {NameTemplate::default_text, "{author} - {title}", "{title}"}) {
        SCOPED_TRACE(name);
        // Outputs of the template before would otherwise be counted with those of this one.
        fs::remove_all(dir.file("out"));
        const BatchRun run = batch({"-o", "out", "--name", name, "in"});
        EXPECT_EQ(run.exit_code, 0) << run.out;
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
        // Every file written is below out/deep/er, each song in its own file.
        std::set<std::string> names;
        // Walks the whole temporary folder and not just out, so that a file written beside out is
        // found as well.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.path())) {
            if (!entry.is_regular_file() || entry.path().extension() != ".wav")
                continue;
            const fs::path relative = fs::relative(entry.path(), dir.file("out/deep/er"));
            // A file directly in out/deep/er has a relative path without a parent. One level up it
            // would be "../name.wav", whose parent is "..".
            EXPECT_EQ(relative.parent_path(), fs::path()) << entry.path();
            const std::string file_name = entry.path().filename().string();
            // size counts bytes, not characters: 150 accented letters take 300 bytes in UTF-8, so
            // that title has to be shortened as well.
            EXPECT_LE(file_name.size(), 240u) << file_name;
            EXPECT_EQ(utf8::from_file_text(file_name), file_name);
            EXPECT_EQ(file_name.find_first_of("/\\<>:\"|?*\x01\x1b\x7f"), std::string::npos) << file_name;
            EXPECT_NE(file_name[0], '.') << file_name;
            EXPECT_NE(file_name[0], ' ') << file_name;
            names.insert(file_name);
        }
        // The set drops equal names, so 13 entries for 13 titles mean that no song overwrote
        // another.
        EXPECT_EQ(names.size(), titles.size());
    }
}

TEST_F(BatchEndToEnd, NoOutputIsEverAnInput)
{
    // An .AY file named tune.wav, whose output would take its name.
    const std::vector<uint8_t> bytes = titled("A", {"Tune"});
    write_file(dir.file("in/tune.wav"), bytes);
    // Without -o the output goes beside the input, and {stem} gives tune, so the first choice of
    // name is the input itself. The batch has to move on to "tune (2).wav".
    const BatchRun run = batch({"--name", "{stem}", "-q", "in/tune.wav"});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(read_file(dir.file("in/tune.wav")), bytes);
    EXPECT_TRUE(fs::exists(dir.file("in/tune (2).wav")));
}

TEST_F(BatchEndToEnd, SkipExistingConvertsOnlyWhatIsMissingOrIncomplete)
{
    // The manifest lies outside out here, so files_below(out) counts outputs alone: nine.
    const Args common{"-o", "out", "--manifest", "m.json", "--length", "1", "-q"};
    Args first = common;
    first.push_back("in");
    ASSERT_EQ(batch(first).exit_code, 0);
    const Tree converted = files_below(dir.file("out"));
    ASSERT_EQ(converted.size(), 9u);
    // The inode is the file's identity. A file replaced through a temporary and a rename gets
    // another one even if its bytes are equal, so this tells "left alone" from "written again with
    // the same content".
    std::map<std::string, ino_t> inodes;
    for (const auto& entry : converted) {
        struct stat info {};
        stat(dir.file("out/" + entry.first).c_str(), &info);
        inodes[entry.first] = info.st_ino;
    }

    Args again = common;
    again.insert(again.end(), {"--skip-existing", "in"});
    const BatchRun second = batch(again);
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_NE(second.out.find("9 songs: 0 converted, 9 skipped, 0 failed."), std::string::npos) << second.out;
    // A skipped song still reports its length, although nothing was rendered for it in this run.
    for (const nlohmann::json& row : read_json(dir.file("m.json"))) {
        EXPECT_EQ(row["status"], "skipped");
        EXPECT_GT(row["seconds"].get<double>(), 0.0);
    }
    for (const auto& entry : converted) {
        struct stat info {};
        stat(dir.file("out/" + entry.first).c_str(), &info);
        EXPECT_EQ(info.st_ino, inodes[entry.first]) << entry.first;  // not even rewritten
    }

    // An output cut short, as by a crash of another program, is converted again.
    const std::string& victim = converted.begin()->first;
    // Shortens the file in place to half its size. The name and the start of the file stay, so its
    // mere existence must not be enough for a skip.
    fs::resize_file(dir.file("out/" + victim), converted.begin()->second.size() / 2);
    const BatchRun third = batch(again);
    EXPECT_EQ(third.exit_code, 0);
    EXPECT_NE(third.out.find("9 songs: 1 converted, 8 skipped, 0 failed."), std::string::npos) << third.out;
    EXPECT_TRUE(files_below(dir.file("out")) == converted);

    // Other settings make other files: all converted again.
    Args other = again;
    // The names stay the same, but the files there were made with another sample size, so none of
    // them may be taken as finished.
    other.insert(other.begin(), {"--bits", "8"});
    EXPECT_NE(batch(other).out.find("9 songs: 9 converted, 0 skipped, 0 failed."), std::string::npos);
}

TEST_F(BatchEndToEnd, InterruptLeavesNoTemporaryAndAManifestOfWhatFinished)
{
    // Four copies and the original hold 5 * 9 = 45 songs, the number the manifest must stay below
    // after the interrupt.
    for (int copy = 0; copy < 4; ++copy)
        fs::copy(dir.file("in/players"), dir.file("in/copy" + std::to_string(copy)));
    // Long songs in small files: seconds of work, little disk.
    BatchProcess process(dir.path(), {"-o", "out", "--manifest", "m.json", "--duration", "3600", "--rate", "4000",
                                      "--bits", "8", "--mix", "mono", "-j", "2", "in"});
    // Waits for a line on standard error, where progress goes; that is why the run is started
    // without -q.
    ASSERT_TRUE(process.wait_for_error_line());  // a song has finished
    // and the next ones are being written.
    bool writing = false;
    // Looks up to 2000 times, 5 ms apart, about ten seconds in all. The signal has to arrive while
    // a temporary exists, or the check for leftovers would have nothing to prove.
    for (int wait = 0; wait < 2000 && !(writing = temporary_below(dir.file("out"))); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(writing);
    process.send(SIGINT);
    const BatchRun run = process.finish();
    // 130 is 128 + 2, the shell's customary status for a program ended by SIGINT.
    EXPECT_EQ(run.exit_code, 130) << run.err;
    EXPECT_NE(run.out.find("Interrupted: "), std::string::npos) << run.out;
    // The part after << is evaluated on failure alone, so [0] is not reached when the list is
    // empty.
    EXPECT_TRUE(hidden_below(dir.path()).empty()) << hidden_below(dir.path())[0];

    const nlohmann::json manifest = read_json(dir.file("m.json"));
    ASSERT_GE(manifest.size(), 1u);
    EXPECT_LT(manifest.size(), 45u);
    std::set<std::string> listed;
    for (const nlohmann::json& row : manifest) {
        ASSERT_EQ(row["status"], "converted");
        const std::string output = row["output"];
        // The manifest gives paths from the working folder, files_below from out, so "out/x.wav"
        // becomes "x.wav" before the two are compared.
        listed.insert(fs::relative(dir.file(output), dir.file("out")).string());
        // 3600 seconds at 4000 Hz are 14,400,000 samples of one channel. A file cut short by the
        // interrupt would not have them.
        EXPECT_TRUE(ExistingOutput::is_complete(dir.file(output), ExistingOutput::Container::TaggedWav, 1, SampleFormat::Int8, 4000.0, 3600 * 4000))
            << output;
    }
    // Every file there is a finished song of the manifest.
    for (const auto& entry : files_below(dir.file("out")))
        EXPECT_EQ(listed.count(entry.first), 1u) << entry.first;
}

TEST_F(BatchEndToEnd, JsonListingMatchesTheFiles)
{
    write_file(dir.file("in/broken.ay"), {'x'});
    const BatchRun run = batch({"--json", "in"});
    // Listing too ends with 1 when a file cannot be read, while the other files are still listed.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "");
    // The whole of standard output has to be one JSON text; a stray message in it would make parse
    // throw.
    const nlohmann::json listing = nlohmann::json::parse(run.out);
    std::size_t songs = 0;
    for (const nlohmann::json& file : listing["files"]) {
        const std::string path = file["file"];
        SCOPED_TRACE(path);
        if (path == "in/broken.ay") {
            EXPECT_EQ(file["error"], "this is not a valid .AY file");
            continue;
        }
        const AyFileReader reader = read_ay(dir.file(path));
        EXPECT_EQ(file["author"], reader.get_author());
        EXPECT_EQ(file["misc"], reader.get_misc());
        EXPECT_EQ(file["song_count"], reader.get_song_count());
        // Song numbers are shown from 1, the main song included, while the reader counts from 0.
        EXPECT_EQ(file["main_song"], reader.get_main_song() + 1);
        ASSERT_EQ(file["songs"].size(), static_cast<std::size_t>(reader.get_song_count()));
        for (int s = 0; s < reader.get_song_count(); ++s) {
            const nlohmann::json& song = file["songs"][static_cast<std::size_t>(s)];
            EXPECT_EQ(song["song"], s + 1);
            EXPECT_EQ(song["name"], reader.get_song_name(s));
            // A stored 0 means unknown and becomes null. Other lengths are in fiftieths of a
            // second, so 5 would be listed as 0.1.
            if (reader.get_song_length(s) == 0)
                EXPECT_TRUE(song["length"].is_null());
            else
                EXPECT_DOUBLE_EQ(song["length"].get<double>(), reader.get_song_length(s) / 50.0);
            EXPECT_TRUE(song["fade"].is_null());  // the players give none
            EXPECT_TRUE(song["machine"].is_string()) << "every test player is found a machine";
            ++songs;
        }
    }
    EXPECT_EQ(songs, 9u);
    // The five players and broken.ay, which has an entry of its own with an error instead of
    // songs.
    EXPECT_EQ(listing["files"].size(), 6u);
    EXPECT_FALSE(fs::exists(dir.file("in/players/song.ay.wav")));  // listed, not converted

    // The table: a header and a line per chosen song, lengths at the given rate.
    const BatchRun table = batch({"--list", "--songs", "2", "--interrupt-rate", "100", "in/players/tones.ay"});
    // The length follows the given rate: 1.00 at 100 interrupts a second stands for 100 in the
    // file, which would be 2.00 at 50. Columns are padded to their widest text, so the header
    // depends on this file's path.
    EXPECT_EQ(table.exit_code, 0);
    EXPECT_EQ(table.out,
              "file                 song  name   author          length     fade  machine\n"
              "in/players/tones.ay     2  Blink  Tonecast tests    1.00  unknown  zx\n");
}

TEST_F(BatchEndToEnd, ListingShowsLengthsAndFades)
{
    if (kRealFiles.empty())
        GTEST_SKIP() << "no TONECAST_AY_DIR";
    const BatchRun run = batch({"--json", kRealFiles + "/Alf_Theme[CPC].ay"});
    EXPECT_EQ(run.exit_code, 0);
    const nlohmann::json song = nlohmann::json::parse(run.out)["files"][0]["songs"][0];
    EXPECT_EQ(song["name"], "Alf Theme");
    const AyFileReader reader = read_ay(kRealFiles + "/Alf_Theme[CPC].ay");
    // Makes sure that the file really gives a fade; for 0 the comparison below would not fit.
    EXPECT_GT(reader.get_fade_length(0), 0);
    EXPECT_DOUBLE_EQ(song["fade"].get<double>(), reader.get_fade_length(0) / 50.0);
}

TEST_F(BatchEndToEnd, SongsChooseWhatIsConverted)
{
    EXPECT_EQ(batch({"-o", "out", "--songs", "2,3", "--length", "1", "-q", "in/players/tones.ay"}).exit_code, 0);
    // tones.ay has three songs, so two files mean that the list was followed and song 1 left out.
    EXPECT_EQ(files_below(dir.file("out")).size(), 2u);
    EXPECT_TRUE(fs::exists(dir.file("out/tones - 02 - Blink.wav")));
    EXPECT_TRUE(fs::exists(dir.file("out/tones - 03 - CPC tone.wav")));
    fs::remove_all(dir.file("out"));
    EXPECT_EQ(batch({"-o", "out", "--songs", "main", "--length", "1", "-q", "in"}).exit_code, 0);
    EXPECT_EQ(files_below(dir.file("out")).size(), 5u);  // one song of each file
    EXPECT_TRUE(fs::exists(dir.file("out/players/song - 01 - Glide.wav")));
}

TEST_F(BatchEndToEnd, OutputsGoBesideTheInputsOrMirroredUnderTheRoot)
{
    fs::create_directories(dir.file("in/players/sub"));
    // The capital extension checks that a folder scan takes .AY as well as .ay, and that it is cut
    // from the output name in the same way.
    fs::copy(dir.file("in/players/levels.ay"), dir.file("in/players/sub/LEVELS.AY"));
    EXPECT_EQ(batch({"--songs", "1", "-q", "in"}).exit_code, 0);
    EXPECT_TRUE(fs::exists(dir.file("in/players/levels - 01 - Steps.wav")));
    EXPECT_TRUE(fs::exists(dir.file("in/players/sub/LEVELS - 01 - Steps.wav")));
    // LEVELS.AY is reached twice, through the folder and by its own path. The folder comes first
    // and decides the place: out/sub, the path below in/players.
    EXPECT_EQ(batch({"--songs", "1", "-q", "-o", "out", "in/players", "in/players/sub/LEVELS.AY"}).exit_code, 0);
    EXPECT_TRUE(fs::exists(dir.file("out/levels - 01 - Steps.wav")));
    EXPECT_TRUE(fs::exists(dir.file("out/sub/LEVELS - 01 - Steps.wav")));  // found in the folder first
}

TEST_F(BatchEndToEnd, ProgressGoesToStandardErrorAndTheSummaryToStandardOutput)
{
    const BatchRun lines = batch({"-o", "out", "--length", "1", "-j", "2", "in/players/tones.ay"});
    EXPECT_EQ(lines.exit_code, 0);
    std::set<std::string> seen;
    std::size_t count = 0;
    // Cuts the text at its newlines; anything after the last one is left out.
    for (std::size_t start = 0, end; (end = lines.err.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = lines.err.substr(start, end - start);
        // rfind with position 0 tests for a prefix. With two jobs the songs may end in any order,
        // so the running number is checked but the song number is not; the outputs are gathered in
        // a set for the same reason.
        EXPECT_EQ(line.rfind("[" + std::to_string(++count) + "/3] converted: in/players/tones.ay song ", 0), 0u)
            << line;
        seen.insert(line.substr(line.find(" -> ")));
    }
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(seen.count(" -> out/tones - 02 - Blink.wav"), 1u);
    EXPECT_EQ(lines.out.rfind("3 songs: 3 converted, 0 skipped, 0 failed.\n", 0), 0u) << lines.out;

    // -q silences the progress and leaves the summary on standard output.
    const BatchRun quiet = batch({"-o", "out", "--length", "1", "-q", "in/players/tones.ay"});
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out.rfind("3 songs: 3 converted", 0), 0u);

    // On a terminal: one line, redrawn in place, ended once.
    BatchProcess terminal(dir.path(), {"-o", "out", "--length", "1", "in/players/tones.ay"}, true);
    // The last argument, true, gives the process a terminal. The line per song is then replaced by
    // one status line that starts with a carriage return, so the single newline counted below is
    // the one that ends it.
    const BatchRun live = terminal.finish();
    EXPECT_EQ(live.exit_code, 0);
    EXPECT_EQ(live.err.find("converted:"), std::string::npos) << live.err;
    EXPECT_NE(live.err.find("\r3/3 songs, "), std::string::npos) << live.err;
    EXPECT_NE(live.err.find("x real time, elapsed "), std::string::npos) << live.err;
    EXPECT_EQ(std::count(live.err.begin(), live.err.end(), '\n'), 1) << live.err;
}

TEST_F(BatchEndToEnd, UsageErrorsExitWithTwoAndWriteNothing)
{
    // Each row is wrong in one way: the first has no path, others have a value out of range, an
    // unknown word, a reversed range, two options that exclude each other, or letters after a
    // number.
    const Args bad[] = {
        {},
        {"--bits", "12", "in"},
        {"--mix", "surround", "in"},
        {"--songs", "0", "in"},
        {"--songs", "3-1", "in"},
        {"--name", "{nope}", "in"},
        {"--name", "a/{title}", "in"},
        {"--manifest", "m.txt", "in"},
        {"--rate", "100", "in"},
        {"--interrupt-rate", "0", "in"},
        {"--skip", "-1", "in"},
        {"--length", "1", "--duration", "2", "in"},
        {"--jobs", "0", "in"},
        {"--channels", "ABD", "in"},
        {"--speaker", "4", "in"},
        {"--no-such-option", "in"},
        {"--rate", "44100x", "in"},
    };
    for (const Args& args : bad) {
        std::string line;
        for (const std::string& arg : args)
            line += arg + " ";
        SCOPED_TRACE(line);
        const BatchRun run = batch(args);
        // 2 sets a wrong command line apart from 1, a run in which something failed.
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Run with --help"), std::string::npos) << run.err;
    }
    // The five players are still the only files in the input folder, so no output was put beside
    // them.
    EXPECT_EQ(files_below(dir.file("in")).size(), 5u);  // nothing written
    EXPECT_FALSE(fs::exists(dir.file("m.txt")));
}

TEST_F(BatchEndToEnd, HelpAndVersion)
{
    const BatchRun help = batch({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    // Looks for section titles and a few options instead of the full text, so that wording can
    // change without touching this test.
    for (const char* part : {"Usage: tonecast-batch [OPTIONS] PATH...", "Listing:", "Songs and outputs:",
                             "Sound (as tonecast):", "Run:", "--skip-existing", "--interrupt-rate", "-j,--jobs"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    const BatchRun version = batch({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    // Checks the prefix alone, which leaves the version number free to change.
    EXPECT_EQ(version.out.rfind("tonecast-batch ", 0), 0u);
}

}  // namespace

}  // namespace tonecast
