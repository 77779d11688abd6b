/*
 * Checks command line parsing by calling Parameters::parse directly and looking at its status, its
 * console text and the settings it leaves behind. The parse helper adds the program name and
 * captures standard output for all the tests. Refused command lines form a table behind
 * ParametersFailure, where each must return -1 and print the help after at most one error line.
 * Accepted ones return 0, and the tests then read the stored fields. Every command line gets a new
 * Parameters object, so the expected values start from the defaults.
 */
#include "app/parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tonecast {

namespace {

struct ParseResult {
    int status;
    std::string output;
};

// Callers leave out the program name: {"song.ay"} reaches the parser as two arguments. The list is
// taken by value so that the name can be inserted in front. It has no closing null pointer, so the
// count alone marks its end.
ParseResult parse(Parameters& parameters, std::vector<const char*> args)
{
    args.insert(args.begin(), "tonecast");
    testing::internal::CaptureStdout();
    // The status is stored first because the capture may only be collected after parsing has
    // finished printing.
    const int status = parameters.parse(static_cast<int>(args.size()), args.data());
    return {status, testing::internal::GetCapturedStdout()};
}

// Keeps the newline. For text without one, find returns npos and adding 1 wraps to 0, so the
// result is empty and cannot match an expected line.
std::string first_line(const std::string& text)
{
    return text.substr(0, text.find('\n') + 1);
}

// Also serves as a marker in the failure table: a case that expects this as its first line expects
// the help with no error before it.
const std::string help_first_line = "Tonecast - A .AY to .WAV file converter\n";

struct FailureCase {
    std::vector<const char*> args;
    std::string first_line;
};

// Names the case by its arguments in test output.
void PrintTo(const FailureCase& c, std::ostream* out)
{
    for (const char* arg : c.args)
        *out << arg << ' ';
}

class ParametersFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ParametersFailure, PrintsOneErrorLineThenTheHelp)
{
    // The position of the help proves that nothing else was printed before it. For "Error:
    // syntax.\n", 15 characters long, the help must start at offset 15; for a case without an
    // error line it must start at 0.
    Parameters parameters;
    const ParseResult result = parse(parameters, GetParam().args);
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(first_line(result.output), GetParam().first_line);
    // Exactly one error line at most, then the help text.
    const size_t help_at = result.output.find(help_first_line);
    ASSERT_NE(help_at, std::string::npos);
    EXPECT_EQ(help_at, GetParam().first_line == help_first_line ? 0u : GetParam().first_line.size());
}

// Values that are no number at all, such as "x" for -s or "fast" for -f, bring up the help alone,
// while numbers outside the range get a message of their own. "nan" is treated as out of range.
// The last argument is taken as the input file, so in {"-s", "song.ay"} the option is left without
// a value. The range cases sit just outside the limits, such as 3999.99 and 300.5; the accepted
// limits themselves are tested further down.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParametersFailure,
    testing::Values(
        FailureCase{{}, help_first_line},
        FailureCase{{"-s", "song.ay"}, "Error: syntax.\n"},
        FailureCase{{"-s", "2", "3", "song.ay"}, "Error: syntax.\n"},
        FailureCase{{"-s", "2", "-x", "song.ay"}, "Error: syntax.\n"},
        FailureCase{{"-o", "a", "b", "c", "d", "song.ay"}, "Error: syntax.\n"},
        FailureCase{{"-s", "-c", "mono", "song.ay"}, "Error: syntax.\n"},
        // A syntax error anywhere stops before any handler speaks.
        FailureCase{{"-s", "0", "-o", "song.ay"}, "Error: syntax.\n"},
        FailureCase{{"-s", "0", "song.ay"}, "Error: song index cannot be negative or null.\n"},
        FailureCase{{"-s", "-4", "song.ay"}, "Error: song index cannot be negative or null.\n"},
        FailureCase{{"-s", "x", "song.ay"}, help_first_line},
        FailureCase{{"-c", "quad", "song.ay"}, "Error: unknown mix specification.\n"},
        FailureCase{{"-p", "AD", "song.ay"}, "Error: allowed channels are A, B and C.\n"},
        FailureCase{{"-r", "32", "song.ay"}, "Error: unknown output resolution.\n"},
        FailureCase{{"-f", "3999.99", "song.ay"},
                    "Error: Sample frequency is out of range [4000.000000 ; 125000.000000].\n"},
        FailureCase{{"-f", "nan", "song.ay"},
                    "Error: Sample frequency is out of range [4000.000000 ; 125000.000000].\n"},
        FailureCase{{"-f", "fast", "song.ay"}, help_first_line},
        FailureCase{{"-i", "300.5", "song.ay"},
                    "Error: Interrupt frequency is out of range [1.000000 ; 300.000000].\n"},
        FailureCase{{"-i", "0", "song.ay"},
                    "Error: Interrupt frequency is out of range [1.000000 ; 300.000000].\n"},
        FailureCase{{"-d", "-1", "song.ay"},
                    "Error: Song duration is out of range [0.000000 ; 36000.000000].\n"},
        FailureCase{{"-d", "long", "song.ay"}, help_first_line},
        FailureCase{{"-k", "36000.1", "song.ay"},
                    "Error: Skip time is out of range [0.000000 ; 36000.000000].\n"},
        FailureCase{{"-b", "yes", "song.ay"}, "Error: unknown debug mode.\n"},
        FailureCase{{"-e", "msx", "song.ay"}, "Error: unknown machine type.\n"},
        FailureCase{{"-e", "sam", "song.ay"}, "Error: unknown machine type.\n"},
        FailureCase{{"-a", "x", "song.ay"}, "Error: unknown speaker emulation mode.\n"},
        FailureCase{{"-a", "4", "song.ay"}, "Error: unknown speaker emulation mode.\n"},
        // Handlers stop at the first failure: only its message is printed.
        FailureCase{{"-c", "quad", "-r", "7", "song.ay"}, "Error: unknown mix specification.\n"}));

// Duration and skip time share the range 0 to 36000, so three searches cover the six bounds. The
// help shows them without decimals, unlike the six decimals of the error messages.
TEST(ParametersHelp, FillsProgramNameAndTheSixBounds)
{
    Parameters parameters;
    const ParseResult result = parse(parameters, {});
    EXPECT_NE(result.output.find("   tonecast [options] <ay_filename>\n"), std::string::npos);
    EXPECT_NE(result.output.find("Valid range: [4000 ; 125000].\n"), std::string::npos);
    EXPECT_NE(result.output.find("Valid range: [1 ; 300]\n"), std::string::npos);
    EXPECT_NE(result.output.find("Valid range: [0 ; 36000]\n"), std::string::npos);
    const std::string ending = "      Default is off.\n\n";
    // Compares the tail of the text, so anything printed after the last option would fail here.
    EXPECT_EQ(result.output.substr(result.output.size() - ending.size()), ending);
}

TEST(ParametersDefaults, SingleArgumentUsesEveryDefault)
{
    Parameters parameters;
    const ParseResult result = parse(parameters, {"song.ay"});
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(parameters.get_input_filename(), "song.ay");
    EXPECT_FALSE(parameters.get_settings().debug_enabled);
    EXPECT_TRUE(parameters.get_settings().port_read_allowed);
    // Stands for no song chosen; chosen songs are stored counting from 0, so -1 cannot clash with
    // one.
    EXPECT_EQ(parameters.get_settings().song_index, -1);
    EXPECT_EQ(parameters.get_output_filename_count(), 0);
    EXPECT_EQ(parameters.get_settings().mix_mode, MixMode::Stereo);
    // One bit for each of the three channels, all of them set.
    EXPECT_EQ(parameters.get_settings().channel_mask, 7);
    EXPECT_EQ(parameters.get_settings().sample_format, SampleFormat::Int16);
    EXPECT_EQ(parameters.get_settings().sample_freq, 44100.0);
    EXPECT_EQ(parameters.get_settings().interrupt_freq, 50.0);
    EXPECT_TRUE(parameters.get_settings().duration_from_file);
    // 90 seconds is stored even though duration_from_file is set.
    EXPECT_EQ(parameters.get_settings().duration, 90.0);
    EXPECT_EQ(parameters.get_settings().skip_time, 0.0);
    EXPECT_EQ(parameters.get_settings().machine_type, MachineType::Auto);
    EXPECT_EQ(parameters.get_settings().speaker_mode, SpeakerMode::Off);
}

// Also pins down how lenient parsing is. The stray "junk" is skipped without a message, "MONO" and
// "NoIn" show that case does not matter, " 60" may start with a space, and "2abc" is read as 2.
// Song 2 is stored as 1 because the field counts from 0. The frequency and the skip time sit
// exactly on their upper limits, which are allowed.
TEST(ParametersAccepted, EachOptionSetsItsField)
{
    Parameters p;
    ParseResult r = parse(p, {"junk", "-c", "MONO", "-s", "2abc", "-p", "CA", "-r", "32F", "-f", "125000",
                              "-i", " 60", "-d", "120", "-k", "36000", "-b", "NoIn", "-e", "zcpc", "-a", "3",
                              "in.ay"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(p.get_settings().mix_mode, MixMode::Mono);
    EXPECT_EQ(p.get_settings().song_index, 1);
    // Channels A and C without B: 7 for all three, less 2 for B.
    EXPECT_EQ(p.get_settings().channel_mask, 5);
    EXPECT_EQ(p.get_settings().sample_format, SampleFormat::Float32);
    EXPECT_EQ(p.get_settings().sample_freq, 125000.0);
    EXPECT_EQ(p.get_settings().interrupt_freq, 60.0);
    EXPECT_FALSE(p.get_settings().duration_from_file);
    EXPECT_EQ(p.get_settings().duration, 120.0);
    EXPECT_EQ(p.get_settings().skip_time, 36000.0);
    EXPECT_TRUE(p.get_settings().debug_enabled);
    // "NoIn" does two things: it turns the debug mode on and forbids port reads.
    EXPECT_FALSE(p.get_settings().port_read_allowed);
    EXPECT_EQ(p.get_settings().machine_type, MachineType::Zcpc);
    EXPECT_EQ(p.get_settings().speaker_mode, SpeakerMode::Level3);
}

// A second -o starts a new list, so a, b and c are gone and only x and y remain. The value "AY"
// after "-d 5" brings back both the flag and the 90 seconds, and does not leave the 5 behind.
TEST(ParametersAccepted, LaterOptionWinsAndOutputListIsReplaced)
{
    Parameters p;
    ASSERT_EQ(parse(p, {"-c", "mono", "-c", "separated", "-o", "a", "b", "c", "-o", "x", "y", "-d", "5", "-d",
                        "AY", "s.ay"})
                  .status,
              0);
    EXPECT_EQ(p.get_settings().mix_mode, MixMode::Separated);
    ASSERT_EQ(p.get_output_filename_count(), 2);
    EXPECT_EQ(p.get_output_filename(0), "x");
    EXPECT_EQ(p.get_output_filename(1), "y");
    EXPECT_TRUE(p.get_settings().duration_from_file);
    EXPECT_EQ(p.get_settings().duration, 90.0);
}

TEST(ParametersAccepted, BoundsAndSpecialValues)
{
    // Columns that a row does not aim at hold the defaults, so each row also checks that its
    // option leaves the other fields alone.
    struct Case {
        std::vector<const char*> args;
        int channel_mask;
        SpeakerMode speaker;
        double sample_freq;
        double duration;
    };
    // An empty channel list is valid and gives mask 0, and repeated letters set the same bits
    // again. Speaker levels of zero or below mean off, although 4 is refused as too high. "8e3Hz"
    // is read as 8000, with the exponent used and the unit ignored.
    const Case cases[] = {
        {{"-p", "", "s.ay"}, 0, SpeakerMode::Off, 44100.0, 90.0},
        {{"-p", "abcabc", "s.ay"}, 7, SpeakerMode::Off, 44100.0, 90.0},
        {{"-a", "0", "s.ay"}, 7, SpeakerMode::Off, 44100.0, 90.0},
        {{"-a", "-2", "s.ay"}, 7, SpeakerMode::Off, 44100.0, 90.0},
        {{"-a", "1", "s.ay"}, 7, SpeakerMode::Level1, 44100.0, 90.0},
        {{"-a", "OFF", "s.ay"}, 7, SpeakerMode::Off, 44100.0, 90.0},
        {{"-f", "4000", "-d", "0", "s.ay"}, 7, SpeakerMode::Off, 4000.0, 0.0},
        {{"-f", "8e3Hz", "-d", "36000", "s.ay"}, 7, SpeakerMode::Off, 8000.0, 36000.0},
    };
    for (const Case& c : cases) {
        Parameters p;
        const ParseResult r = parse(p, c.args);
        // The messages use the first two arguments, so each row needs at least two.
        ASSERT_EQ(r.status, 0) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(p.get_settings().channel_mask, c.channel_mask) << c.args[1];
        EXPECT_EQ(p.get_settings().speaker_mode, c.speaker) << c.args[1];
        EXPECT_EQ(p.get_settings().sample_freq, c.sample_freq) << c.args[1];
        EXPECT_EQ(p.get_settings().duration, c.duration) << c.args[1];
    }
}

TEST(ParametersAccepted, LastArgumentIsTheInputWhateverItLooksLike)
{
    Parameters p;
    // "-c" comes last, so it is the file name and not an option that lacks its value.
    ASSERT_EQ(parse(p, {"-s", "1", "-c"}).status, 0);
    EXPECT_EQ(p.get_input_filename(), "-c");
}

} // namespace

}  // namespace tonecast
