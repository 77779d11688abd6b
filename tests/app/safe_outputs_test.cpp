// A run never loses data: it refuses to write over its input or to write two
// outputs into one file, a failed or interrupted run leaves every file as it
// was and no temporary behind, and a WAV sent down a pipe is a whole file.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/run_binary.h"
#include "support/spawn_attributes.h"
#include "support/temp_dir.h"

namespace tonecast {

namespace {

namespace fs = std::filesystem;

const std::vector<uint8_t> keep_bytes = {'k', 'e', 'e', 'p', '\n'};

// The demo tune as x.ay, and keep.wav standing where an output may go.
class SafeOutputs : public testing::Test {
protected:
    void SetUp() override
    {
        input = read_file(std::string(TONECAST_SOURCE_DIR) + "/examples/demo.ay");
        ASSERT_FALSE(input.empty());
        write_file(dir.file("x.ay"), input);
        write_file(dir.file("keep.wav"), keep_bytes);
    }

    // Names in the folder that start with a dot: temporaries left behind.
    std::vector<std::string> hidden_files() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string()[0] == '.')
                names.push_back(entry.path().filename().string());
        return names;
    }

    void expect_untouched() const
    {
        EXPECT_EQ(read_file(dir.file("x.ay")), input);
        EXPECT_EQ(read_file(dir.file("keep.wav")), keep_bytes);
        EXPECT_TRUE(hidden_files().empty()) << hidden_files()[0];
    }

    TempDir dir;
    std::vector<uint8_t> input;
};

bool is_whole_wav(const std::vector<uint8_t>& bytes)
{
    return bytes.size() > 44 && read_le32(bytes, 4) == bytes.size() - 8 && read_le32(bytes, 40) == bytes.size() - 44;
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

struct RefusedCase {
    const char* name;
    const char* script;   // run with $TONECAST in the test folder
    const char* message;  // the one error line, which starts a line of its own
    std::vector<const char*> absent;
};

class RefusedRun : public SafeOutputs, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRun, LeavesEveryFileAsItWas)
{
    const RefusedCase& c = GetParam();
    const RunResult result = run_shell(dir.path(), c.script);
    EXPECT_EQ(result.exit_code, 255) << result.output;
    EXPECT_EQ(occurrences(result.output, "Error: "), 1u) << result.output;
    EXPECT_EQ(occurrences("\n" + result.output, std::string("\n") + c.message), 1u) << result.output;
    expect_untouched();
    for (const char* name : c.absent)
        EXPECT_FALSE(file_exists(dir.file(name))) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedRun,
    testing::Values(
        RefusedCase{"OutputIsTheInput", "$TONECAST -d 1 -o x.ay x.ay", "Error: output file x.ay is the input file.\n", {}},
        RefusedCase{"OutputIsTheInputSpelledOtherwise", "$TONECAST -d 1 -o ./x.ay x.ay",
                    "Error: output file ./x.ay is the input file.\n", {}},
        RefusedCase{"OutputIsASymbolicLinkToTheInput", "ln -s x.ay sym.ay && $TONECAST -d 1 -o sym.ay x.ay",
                    "Error: output file sym.ay is the input file.\n", {}},
        RefusedCase{"OutputIsAHardLinkToTheInput", "ln x.ay hard.ay && $TONECAST -d 1 -o hard.ay x.ay",
                    "Error: output file hard.ay is the input file.\n", {}},
        RefusedCase{"SecondOutputIsTheInput", "$TONECAST -d 1 -c separated -o a.wav x.ay x.ay",
                    "Error: output file x.ay is the input file.\n", {"a.wav"}},
        RefusedCase{"NameGivenThreeTimes", "$TONECAST -d 1 -c separated -o a.wav a.wav a.wav x.ay",
                    "Error: output file a.wav is given twice.\n", {"a.wav"}},
        RefusedCase{"ExistingNameGivenTwiceInStereo", "$TONECAST -d 1 -o keep.wav ./keep.wav x.ay",
                    "Error: output file ./keep.wav is given twice.\n", {}},
        RefusedCase{"NewNameGivenTwiceSpelledOtherwise", "mkdir sub && $TONECAST -d 1 -o new.wav sub/../new.wav x.ay",
                    "Error: output file sub/../new.wav is given twice.\n", {"new.wav"}},
        RefusedCase{"GivenNameEqualsADerivedOne", "$TONECAST -d 1 -c separated -o x.ay.3.wav b.wav x.ay",
                    "Error: output file x.ay.3.wav is given twice.\n", {"x.ay.3.wav", "b.wav"}},
        RefusedCase{"LaterOutputCannotBeOpened", "$TONECAST -d 1 -c separated -o keep.wav no/dir/b.wav c.wav x.ay",
                    "Error: cannot open file no/dir/b.wav\n", {"c.wav"}},
        RefusedCase{"HeaderCannotBeWritten", "$TONECAST -d 1 -o /dev/full x.ay", "Error: cannot write header \n", {}},
        // The limit lets the header and a few blocks through; SIGXFSZ is
        // ignored by the program itself, so the write fails like a full disk.
        RefusedCase{"FileSizeLimitMidRun", "ulimit -f 200 && $TONECAST -d 30 -o keep.wav x.ay",
                    "Error: failed to write sample data into file.\n", {}},
        RefusedCase{"FifoInputReturnsAtOnce", "mkfifo f.ay && timeout 10 $TONECAST -d 1 f.ay",
                    "Error: cannot read file \"f.ay\".\n", {"f.ay.wav"}},
        RefusedCase{"DirectoryInput", "mkdir d.ay && $TONECAST -d 1 d.ay", "Error: cannot read file \"d.ay\".\n",
                    {"d.ay.wav"}}),
    [](const testing::TestParamInfo<RefusedCase>& param_info) { return std::string(param_info.param.name); });

// A closed console pipe stops the run (SIGPIPE) with status -1; the
// message is lost with the pipe, the output is never made.
TEST_F(SafeOutputs, ClosedConsolePipeEndsTheRun)
{
    const RunResult result =
        run_shell(dir.path(), "( $TONECAST -d 600 x.ay; echo $? > rc ) | head -c 1 > /dev/null; exit $(cat rc)");
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_FALSE(file_exists(dir.file("x.ay.wav")));
    expect_untouched();
}

TEST_F(SafeOutputs, ErrorMidRunEndsTheProgressLineFirst)
{
    const RunResult result = run_shell(dir.path(), "ulimit -f 200 && $TONECAST -d 30 x.ay");
    EXPECT_EQ(result.exit_code, 255);
    const std::size_t error = result.output.find("Error: ");
    ASSERT_NE(error, std::string::npos);
    EXPECT_EQ(result.output.substr(error - 2, 2), ".\n") << result.output;
    EXPECT_EQ(result.output.substr(error), "Error: failed to write sample data into file.\n");
}

TEST_F(SafeOutputs, SuccessReplacesAnExistingFileKeepingItsPermissions)
{
    ASSERT_EQ(chmod(dir.file("keep.wav").c_str(), 0640), 0);
    const RunResult result = run_shell(dir.path(), "$TONECAST -d 1 -o keep.wav x.ay");
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_TRUE(is_whole_wav(read_file(dir.file("keep.wav"))));
    struct stat info {};
    ASSERT_EQ(stat(dir.file("keep.wav").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_TRUE(hidden_files().empty());
}

// Through a link the file it leads to is replaced; the link stays a link.
TEST_F(SafeOutputs, OutputThroughALinkReplacesItsTarget)
{
    const RunResult result = run_shell(dir.path(), "ln -s keep.wav link.wav && $TONECAST -d 1 -o link.wav x.ay");
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_TRUE(fs::is_symlink(dir.file("link.wav")));
    EXPECT_TRUE(is_whole_wav(read_file(dir.file("keep.wav"))));
}

TEST_F(SafeOutputs, DevicesAreWrittenInPlace)
{
    const RunResult result = run_shell(dir.path(), "$TONECAST -d 1 -o /dev/null x.ay");
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// The WAV goes to standard output, the console lines to standard error, and
// the bytes are those of the same conversion into a file.
TEST_F(SafeOutputs, StandardOutputCarriesOnlyTheWav)
{
    ASSERT_EQ(run_shell(dir.path(), "$TONECAST -d 2 -o normal.wav x.ay").exit_code, 0);
    const std::vector<uint8_t> normal = read_file(dir.file("normal.wav"));
    ASSERT_TRUE(is_whole_wav(normal));

    const RunResult piped = run_shell(dir.path(), "$TONECAST -d 2 -o /dev/stdout x.ay 2> err.txt | cat > piped.wav");
    EXPECT_EQ(piped.exit_code, 0);
    EXPECT_EQ(read_file(dir.file("piped.wav")), normal);

    const RunResult redirected = run_shell(dir.path(), "$TONECAST -d 2 -o /dev/stdout x.ay > out.wav 2> err.txt");
    EXPECT_EQ(redirected.exit_code, 0);
    EXPECT_EQ(read_file(dir.file("out.wav")), normal);
    const std::vector<uint8_t> console = read_file(dir.file("err.txt"));
    EXPECT_NE(std::string(console.begin(), console.end()).find("Generating"), std::string::npos);
    EXPECT_TRUE(hidden_files().empty());
}

// Signals sent to a long run, started with default signal dispositions
// (a shell would start a background job with SIGINT ignored).
class SpawnedRun : public SafeOutputs {
protected:
    // Starts the run, waits until it is writing samples, sends the signal and
    // returns the wait status.
    int run_and_signal(int signal_number)
    {
        const std::string log = dir.file("log.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const DefaultSignalsSpawn attributes;
        std::vector<std::string> args = program_words();
        const std::string program = args[0];
        args.insert(args.end(), {"-c", "mono", "-r", "8", "-d", "36000", "-o", dir.file("out.wav"), dir.file("x.ay")});
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, attributes.get(), argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return -1;
        for (int i = 0; i < 1000; ++i) {
            const std::vector<uint8_t> text = read_file(log);
            if (std::string(text.begin(), text.end()).find("Generating.") != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, signal_number);
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
};

class SignalledRun : public SpawnedRun, public testing::WithParamInterface<int> {};

TEST_P(SignalledRun, RemovesItsTemporaryAndReports)
{
    const int status = run_and_signal(GetParam());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 255);
    const std::vector<uint8_t> text = read_file(dir.file("log.txt"));
    const std::string console(text.begin(), text.end());
    const std::string ending = ".\nError: interrupted.\n";
    ASSERT_GE(console.size(), ending.size());
    EXPECT_EQ(console.substr(console.size() - ending.size()), ending) << console;
    EXPECT_FALSE(file_exists(dir.file("out.wav")));
    expect_untouched();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledRun, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& param_info) {
                             return std::string(param_info.param == SIGINT ? "Int" : param_info.param == SIGTERM ? "Term" : "Hup");
                         });

// Nothing can run after SIGKILL: only a temporary may stay, never a broken
// file under the output's name.
TEST_F(SpawnedRun, KilledRunLeavesNoFileUnderTheOutputName)
{
    const int status = run_and_signal(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(file_exists(dir.file("out.wav")));
    const std::vector<std::string> left = hidden_files();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".out.wav.tmp-", 0), 0u) << left[0];
}

}  // namespace

}  // namespace tonecast
