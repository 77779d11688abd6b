/*
 * Replays recorded command runs as a parameterized GoogleTest suite, one test for each table row.
 * Rows go from load_table through parse_row into a GoldenTable that golden_table keeps for the
 * whole process, so the instantiation and the IsReadable test look at the same data. Each test
 * puts its input into its own temporary directory, runs the program there, then hashes what it
 * finds. Nothing is compared until the input's own hash has matched, because the recorded results
 * only hold for that exact input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/golden_players.h"
#include "support/run_binary.h"
#include "support/sha256.h"
#include "support/temp_dir.h"

namespace tonecast {

// The recorded outputs of the tonecast command (tests/app/golden_outputs.tsv,
// written by tools/record_golden.py): each row runs the built program as the
// recording did and must give the same exit status, the same console bytes
// and the same bytes in every file it writes, and no other file.

namespace {

struct GoldenCase {
    std::string name;
    std::string input;  // "ay/NAME", "examples/NAME", "players/NAME" or "-"
    std::string input_sha256;
    std::vector<std::string> args;
    int exit_code = 0;
    std::string console_sha256;
    std::map<std::string, std::string> outputs;  // file name -> sha256
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

struct GoldenTable {
    std::vector<GoldenCase> cases;
    std::string error;  // the first reason the table could not be read
};

// Empty parts are kept, so "a" and "b" with two separators between them give three parts. getline
// reports no empty part after a closing separator, so that one is added by hand: "a," split at the
// comma gives "a" and "". Empty text gives no parts at all.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

// Capital hex digits are refused because hashes are later compared as plain strings.
bool is_sha256(const std::string& text)
{
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'); });
}

// GoogleTest accepts only these characters in the name of a parameterized test, and the row's name
// is used as one. The cast matters because isalnum is undefined for negative char values.
bool is_test_name(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// Reads one row; returns what is wrong with it, empty when nothing.
std::string parse_row(const std::string& line, GoldenCase& c)
{
    const std::vector<std::string> fields = split(line, '\t');
    if (fields.size() != 7)
        return "7 tab-separated fields expected";
    c.name = fields[0];
    c.input = fields[1];
    c.input_sha256 = fields[2];
    if (!is_test_name(c.name))
        return "the name holds other characters than letters, digits and _";
    // A row without input must carry "-" as its hash too; a row with an input needs a real hash.
    if (c.input == "-" ? c.input_sha256 != "-" : !is_sha256(c.input_sha256))
        return "bad input sha256";
    // Arguments are separated by single spaces, so none can contain a space. An empty one is
    // written as two single quotes: -p '' x.ay becomes "-p", "" and "x.ay". An empty field means
    // the program runs without arguments.
    for (const std::string& arg : split(fields[3], ' '))
        c.args.push_back(arg == "''" ? std::string() : arg);
    // Digits only, so a negative status cannot be recorded; stoi below never meets a sign or an
    // empty string.
    if (fields[4].empty() || fields[4].find_first_not_of("0123456789") != std::string::npos)
        return "bad exit status";
    c.exit_code = std::stoi(fields[4]);
    c.console_sha256 = fields[5];
    if (!is_sha256(c.console_sha256))
        return "bad console sha256";
    // A "-" says that the run writes no files, which leaves the map empty.
    if (fields[6] != "-") {
        for (const std::string& output : split(fields[6], ' ')) {
            const std::size_t equals = output.find('=');
            // Each entry has the form name=hash, cut at the first equals sign. emplace returns
            // false in second for a name already present, so a file listed twice is an error and
            // does not silently keep one of its hashes.
            if (equals == std::string::npos || !is_sha256(output.substr(equals + 1)) ||
                !c.outputs.emplace(output.substr(0, equals), output.substr(equals + 1)).second)
                return "bad output " + output;
        }
    }
    return "";
}

// Reading stops at the first bad row. Rows accepted before it stay in cases next to the error
// text.
GoldenTable load_table()
{
    GoldenTable table;
    const std::string path = std::string(TONECAST_SOURCE_DIR) + "/tests/app/golden_outputs.tsv";
    std::ifstream in(path);
    if (!in) {
        table.error = "cannot read " + path;
        return table;
    }
    std::set<std::string> names;
    std::string line;
    // The number also counts blank and comment lines, so the error message points at the real line
    // of the table.
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        GoldenCase c;
        std::string problem = parse_row(line, c);
        // GoogleTest needs unique test names within a suite. The name is recorded only once the
        // row has parsed.
        if (problem.empty() && !names.insert(c.name).second)
            problem = "a second row named " + c.name;
        if (!problem.empty()) {
            table.error = path + ":" + std::to_string(number) + ": " + problem;
            return table;
        }
        table.cases.push_back(c);
    }
    return table;
}

const GoldenTable& golden_table()
{
    // Initialized on the first call, so the file is read once however many callers there are.
    static const GoldenTable table = load_table();
    return table;
}

// A bad table instantiates no case: this says why.
TEST(GoldenOutputTable, IsReadable)
{
    EXPECT_EQ(golden_table().error, "");
    // A table with nothing but comments gives no error text, yet would test nothing.
    EXPECT_FALSE(golden_table().cases.empty());
}

class GoldenOutputTest : public ::testing::TestWithParam<GoldenCase> {
protected:
    // The input's bytes, or an empty list when there is no such input.
    static std::vector<uint8_t> input_bytes(const std::string& input)
    {
        // The name is everything after the first slash and may hold further ones:
        // "examples/sub/x.ay" is read from examples/sub/x.ay.
        const std::size_t slash = input.find('/');
        const std::string kind = input.substr(0, slash);
        const std::string name = input.substr(slash + 1);
        if (kind == "ay")
            return read_file(std::string(TONECAST_AY_DIR) + "/" + name);
        if (kind == "examples")
            return read_file(std::string(TONECAST_SOURCE_DIR) + "/examples/" + name);
        if (kind == "players") {
            for (const GoldenPlayer& player : golden_players())
                if (player.name == name)
                    return player.bytes;
        }
        return {};
    }

    TempDir dir;
};

TEST_P(GoldenOutputTest, SameStatusConsoleAndFiles)
{
    const GoldenCase& c = GetParam();
    std::string input_name;
    if (c.input != "-") {
        // Only rows that need the optional collection are skipped; the others run everywhere.
        if (c.input.rfind("ay/", 0) == 0 && std::string(TONECAST_AY_DIR).empty())
            GTEST_SKIP() << "TONECAST_AY_DIR is empty: no real .AY files configured";
        const std::vector<uint8_t> bytes = input_bytes(c.input);
        ASSERT_FALSE(bytes.empty()) << "no input " << c.input;
        // Another input would change every output: say so first.
        ASSERT_EQ(sha256_hex(bytes), c.input_sha256) << c.input << " is not the file the table was recorded with";
        // Only the part after the last slash is used, so the input lies directly in the run's
        // directory.
        input_name = c.input.substr(c.input.rfind('/') + 1);
        write_file(dir.file(input_name), bytes);
    }

    const RunResult run = run_tonecast_as_installed(dir.path(), c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_EQ(sha256_hex(run.output), c.console_sha256) << "console text:\n" << run.output;

    std::map<std::string, std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        const std::string name = std::filesystem::relative(entry.path(), dir.path()).string();
        // The input was put there by the test, so it is not an output. For a row without input the
        // name is empty and excludes nothing.
        if (entry.is_regular_file() && name != input_name)
            written[name] = sha256_hex(read_file(entry.path().string()));
    }
    // The two loops look in opposite directions: this one finds missing or changed files, the next
    // one finds extra ones. Neither stops at a failure, so one run shows every difference.
    for (const auto& [name, sha] : c.outputs) {
        const auto found = written.find(name);
        if (found == written.end())
            ADD_FAILURE() << name << " was not written";
        else
            EXPECT_EQ(found->second, sha) << name << " differs";
    }
    for (const auto& [name, sha] : written)
        EXPECT_TRUE(c.outputs.count(name)) << name << " was written, and was not in the recording";
}

INSTANTIATE_TEST_SUITE_P(Table, GoldenOutputTest, ::testing::ValuesIn(golden_table().cases),
                         [](const ::testing::TestParamInfo<GoldenCase>& param_info) { return param_info.param.name; });
// Keeps GoogleTest from adding its own failure when the table yields no case; IsReadable reports
// that with the reason.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GoldenOutputTest);

} // namespace

}  // namespace tonecast
