// File names outside ASCII, given on the command line: read, written,
// compared and printed as the same UTF-8 bytes. On Windows this goes through
// the wide-character API from the command line to every open; a narrow name
// there would pass through the ANSI code page, which has no 音 or 🎵 (and
// in most locales no Ö either), and the run would fail or write elsewhere.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonecast {

namespace {

const std::string latin = "\xC3\x96lfass \xE2\x80\x93 M\xC3\xA9lodie.ay";      // Ölfass – Mélodie.ay
const std::string far = "\xE6\x9B\xB2 \xF0\x9F\x8E\xB5.ay";                     // 曲 🎵.ay (a pair of UTF-16 halves)
const std::string missing = "N\xC3\xB6 such \xE6\x9B\xB2.ay";                   // Nö such 曲.ay

struct NameCase {
    const char* name;
    std::vector<std::string> args;        // after "-d 1"
    int exit_code;
    std::string console_end;              // the last bytes printed
    std::set<std::string> files;          // written or replaced; .wav files must hold the plain run's bytes
    std::string stands_there = "";        // a file with other bytes, there before the run
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class UnicodeNames : public testing::TestWithParam<NameCase> {
protected:
    void SetUp() override
    {
        const std::vector<uint8_t> demo = read_file(std::string(TONECAST_SOURCE_DIR) + "/examples/demo.ay");
        ASSERT_FALSE(demo.empty());
        for (const std::string& name : {latin, far, std::string("plain.ay")})
            write_file(dir.file(name), demo);
        // The same run under a plain name: what every output must hold.
        ASSERT_EQ(run_tonecast(dir.path(), {"-d", "1", "-o", "plain.wav", "plain.ay"}).exit_code, 0);
        plain = read_file(dir.file("plain.wav"));
        ASSERT_GT(plain.size(), 44u);
    }

    std::set<std::string> listing() const { return file_names(dir.path()); }

    TempDir dir;
    std::vector<uint8_t> plain;
};

TEST_P(UnicodeNames, AreReadWrittenAndPrintedAsGiven)
{
    const NameCase& c = GetParam();
    if (!c.stands_there.empty())
        write_file(dir.file(c.stands_there), {'o', 'l', 'd'});
    std::vector<std::string> args{"-d", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = run_tonecast(dir.path(), args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    ASSERT_GE(run.output.size(), c.console_end.size()) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - c.console_end.size()), c.console_end);

    std::set<std::string> expected = c.files;
    expected.insert({latin, far, "plain.ay", "plain.wav"});
    EXPECT_EQ(listing(), expected);
    for (const std::string& name : c.files) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0) {
            EXPECT_EQ(read_file(dir.file(name)), plain) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnicodeNames,
    testing::Values(
        NameCase{"DefaultOutputName", {latin}, 0, "\n", {latin + ".wav"}},
        NameCase{"OutsideTheBasicPlane", {"-o", far + ".wav", far}, 0, "\n", {far + ".wav"}},
        // Written under a temporary name beside it, then renamed over it.
        NameCase{"ReplacesAFileThatStandsThere", {"-o", latin + ".wav", latin}, 0, "\n", {latin + ".wav"},
                 latin + ".wav"},
        NameCase{"OutputIsTheInput", {"-o", far, far}, 255, "Error: output file " + far + " is the input file.\n", {}},
        NameCase{"OutputIsTheInputByAnotherSpelling", {"-o", "./" + latin, latin}, 255,
                 "Error: output file ./" + latin + " is the input file.\n", {}},
        NameCase{"MissingInput", {missing}, 255, "Error: cannot read file \"" + missing + "\".\n", {}}),
    [](const testing::TestParamInfo<NameCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace

}  // namespace tonecast
