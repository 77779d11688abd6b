// Windows' own ways of naming an output, which the POSIX tests of safe
// outputs (left out there) cannot reach: the NUL device, which no folder
// lists, and names that differ only in case, which the file system takes
// for the same file, whether it exists already or not.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonecast {


namespace {

struct WindowsCase {
    const char* name;
    std::vector<std::string> args;  // after "-d 1"
    int exit_code;
    std::string console_end;
    std::set<std::string> files;  // the folder afterwards
};

void PrintTo(const WindowsCase& c, std::ostream* os) { *os << c.name; }

class WindowsOutputs : public testing::TestWithParam<WindowsCase> {
protected:
    void SetUp() override
    {
        demo = read_file(std::string(TONECAST_SOURCE_DIR) + "/examples/demo.ay");
        ASSERT_FALSE(demo.empty());
        write_file(dir.file("demo.ay"), demo);
    }

    std::set<std::string> listing() const { return file_names(dir.path()); }

    TempDir dir;
    std::vector<uint8_t> demo;
};

TEST_P(WindowsOutputs, AreWrittenOrRefusedAsTheSystemNamesThem)
{
    const WindowsCase& c = GetParam();
    std::vector<std::string> args{"-d", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = run_tonecast(dir.path(), args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    ASSERT_GE(run.output.size(), c.console_end.size()) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - c.console_end.size()), c.console_end);
    EXPECT_EQ(listing(), c.files);
    EXPECT_EQ(read_file(dir.file("demo.ay")), demo);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsOutputs,
    testing::Values(
        // Written in place: a rename onto NUL would fail after the whole run.
        WindowsCase{"NulDevice", {"-o", "NUL", "demo.ay"}, 0, ".\n", {"demo.ay"}},
        WindowsCase{"InputInOtherCase", {"-o", "DEMO.AY", "demo.ay"}, 255,
                    "Error: output file DEMO.AY is the input file.\n", {"demo.ay"}},
        WindowsCase{"InputWithBackslashes", {"-o", ".\\demo.ay", "demo.ay"}, 255,
                    "Error: output file .\\demo.ay is the input file.\n", {"demo.ay"}},
        // Two new names for one file: the right channel would replace the left.
        WindowsCase{"NewNameTwiceInOtherCase", {"-o", "left.wav", "LEFT.WAV", "demo.ay"}, 255,
                    "Error: output file LEFT.WAV is given twice.\n", {"demo.ay"}},
        WindowsCase{"NewNameTwiceInOtherCaseOutsideAscii", {"-o", "\xC3\xA9t\xC3\xA9.wav", "\xC3\x89T\xC3\x89.wav", "demo.ay"}, 255,
                    "Error: output file \xC3\x89T\xC3\x89.wav is given twice.\n", {"demo.ay"}}),
    [](const testing::TestParamInfo<WindowsCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace

}  // namespace tonecast

#endif
