/*
 * Turns the command line into conversion settings, an input filename and output filenames. parse
 * resets everything to defaults, split groups the arguments into options with their values, and
 * handle sends each group to the method for its option. The methods write straight into the
 * settings and return 0, or -1 to stop the parse, upon which parse prints the help. Words such as
 * mix modes are looked up through setting_value; numbers go through the strtol and strtod helpers.
 */
#include "app/parameters.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "convert/setting_words.h"

namespace tonecast {

namespace {

// Must equal the number of rows: a larger count would leave rows with a null text, which split
// would pass to strcmp. Each row holds the handler index, the option text, and the least and
// greatest number of values. A new option needs a row here and a case in handle.
constexpr int option_count = 12;

// Row position is the handler index.
constexpr Parameters::OptionSpec option_table[option_count] = {
    {0, "-s", 1, 1},  {1, "-o", 1, 3}, {2, "-c", 1, 1},  {3, "-p", 1, 1},
    {4, "-r", 1, 1},  {5, "-f", 1, 1}, {6, "-i", 1, 1},  {7, "-d", 1, 1},
    {8, "-k", 1, 1},  {9, "-b", 1, 1}, {10, "-e", 1, 1}, {11, "-a", 1, 1},
};

// This is a printf format as well as a text: one %s and six %.0f, filled by print_help in this
// order. A new placeholder needs its argument there, and a literal percent sign must be doubled.
const char* const help_text =
    "Tonecast - A .AY to .WAV file converter\n"
    "\n"
    ".AY files are music files from Amstrad CPC and Sinclair Spectrum computers.\n"
    "They contain music data as well as the code required to play it back on the\n"
    "original computer. This program emulates the Zilog Z80 microprocessor and the\n"
    "General Instruments AY-3-8910/8912 (or Yamaha YM2149) Programmable Sound\n"
    "Generator, in order to render an audio sample file in the Wav format.\n"
    "\n"
    "Usage:\n"
    "\n"
    "   %s [options] <ay_filename>\n"
    "\n"
    "Options:\n"
    "\n"
    "   -s <song_number>\n"
    "      Selects the song number, ranging from 1 to N, where N is the number of\n"
    "      songs stored in the .AY file.\n"
    "      Default is the \"main\" song, indicated in the .AY file.\n"
    "\n"
    "   -o <out_filename> [<out_filename2> [<out_filename3>]]\n"
    "      Selects a filename for the output. One can have multiple filenames to\n"
    "      split multichannel streams into mono files.\n"
    "      Default is 1 file based on the input filename, except when rendering\n"
    "      with -c separated, where there are 3 mono files, numbered.\n"
    "\n"
    "   -c mono | stereo | separated\n"
    "      Selects the internal channel mixing for the AY-3-8910.\n"
    "      - mono mixes the ABC channels into one single channel\n"
    "      - stereo sends A to left channel, C to right channel and B is mixed on\n"
    "         the center (half-volume).\n"
    "      - separated doesn't mix anything and dumps the AY-3-8910 outputs\n"
    "         individually.\n"
    "      Default is stereo.\n"
    "\n"
    "   -p [A][B][C]\n"
    "      Selects AY-3-8910 channels to activate; others are muted. This option\n"
    "      does not applies when dumping sound to separated channels.\n"
    "      Default is ABC.\n"
    "\n"
    "   -r 8 | 16 | 24 | 32f\n"
    "      Selects the output resolution: 8, 16 or 24 bits integer, 32f for 32-bit\n"
    "      floating point (scale: 0 dB = +/-1.0).\n"
    "      Default is 16 bits.\n"
    "\n"
    "   -f <sample_rate>\n"
    "      Selects the output sample rate, in Hz. Valid range: [%.0f ; %.0f].\n"
    "      Default is 44100 Hz.\n"
    "\n"
    "   -i <interrupt_rate>\n"
    "      Selects the interrupt rate, in Hz. This affects the speed of the song.\n"
    "      Valid range: [%.0f ; %.0f]\n"
    "      Default is 50 Hz.\n"
    "\n"
    "   -d <duration_s> | ay\n"
    "      Selects the playback duration, in seconds, or read it in the .AY file,\n"
    "      if it is configured. Valid range: [%.0f ; %.0f]\n"
    "      Default is 90 seconds.\n"
    "\n"
    "   -k <duration_s>\n"
    "      Skips the beginning of the song before recording it. The duration is in\n"
    "      seconds. Then it will record sound during a fixed amount of time, except\n"
    "      if the -d option has been selected with parameter \"ay\", whereas the song\n"
    "      always terminates at the same timestamp (thus reducing the recording\n"
    "      duration).\n"
    "      Default is 0 second.\n"
    "\n"
    "   -b off | on | noin\n"
    "      Activate or deactivate the debugging mode. At the end of the processing,\n"
    "      it will list addresses which have been read without being written or\n"
    "      initialised first. It will also list non-AY3 accessed ports. noin mode\n"
    "      prohibits reading of ports, because some AY file players do not support\n"
    "      this feature.\n"
    "      Default is off.\n"
    "\n"
    "   -e auto | zx | cpc | zcpc\n"
    "      Indicates the machine type for the emulation. Because AY files were\n"
    "      originally designed for Spectrum computers only, they haven't any\n"
    "      information about the hardware they were actually designed for or ripped\n"
    "      from. This option can force a specific hardware to be emulated.\n"
    "      - auto performs an automatic detection\n"
    "      - zx forces emulation of a Sinclair Spectrum\n"
    "      - cpc is for an Amstrad CPC\n"
    "      - zcpc is for early musics ripped from Amstrad CPC and patched to use\n"
    "      the Spectrum hardware. However this trick detunes them. This option\n"
    "      fixes this problem.\n"
    "      Default is auto.\n"
    "\n"
    "   -a off | 1 | 2 | 3\n"
    "      Activates or deactivates the Amstrad CPC speaker emulation. 3 sets the\n"
    "      best fidelity.\n"
    "      Default is off.\n"
    "\n";

// strtol rules; false when no number can be read at all.
bool read_integer(const std::string& value, long& result)
{
    // Text after the number is ignored, so "12abc" reads as 12. A number too large for long comes
    // back as the largest long, which the callers' own range tests then deal with.
    const char* start = value.c_str();
    char* end = nullptr;
    result = std::strtol(start, &end, 10);
    return end != start;
}

// strtod rules; false when no number can be read at all.
bool read_real(const std::string& value, double& result)
{
    // strtod also reads "inf" and "nan" as numbers, so a true result still needs the range test.
    const char* start = value.c_str();
    char* end = nullptr;
    result = std::strtod(start, &end);
    return end != start;
}

// Written so that NaN counts as out of range.
bool in_range(double value, double low, double high)
{
    return value >= low && value <= high;
}

// Reads a real number within [low ; high]; prints the range error on a number outside it.
int read_bounded(const std::string& value, double low, double high, const char* message, double& field)
{
    // The field changes only when the number passes both tests, so a refused value leaves the
    // setting as it was. The message must hold two %f conversions, for low and then high. Text
    // without a number fails with no message of its own.
    double number = 0.0;
    if (!read_real(value, number))
        return -1;
    if (!in_range(number, low, high)) {
        std::printf(message, low, high);
        return -1;
    }
    field = number;
    return 0;
}

} // namespace

Parameters::Parameters()
{
    set_defaults();
}

Parameters::~Parameters() = default;

void Parameters::set_defaults()
{
    // Starting afresh keeps options of an earlier parse out of the next one.
    settings = ConversionSettings();
    input_filename.clear();
    output_filenames.clear();
}

void Parameters::print_help(const char* program_name) const
{
    using Limits = ConversionSettings;
    std::printf(help_text, program_name, Limits::min_sample_freq, Limits::max_sample_freq, Limits::min_interrupt_freq,
                Limits::max_interrupt_freq, Limits::min_duration, Limits::max_duration);
}

int Parameters::parse(int argc, const char* const* argv)
{
    // argv[0] may be absent or null, and the help needs some name for its %s.
    const char* program_name = argc > 0 && argv[0] ? argv[0] : "tonecast";
    // This test must come before argv[argc - 1] is read: with the program name alone, that would
    // take it for the input file.
    if (argc < 2) {
        print_help(program_name);
        return -1;
    }
    set_defaults();
    // The last argument is the input file whatever it looks like, and split leaves it out.
    input_filename = argv[argc - 1];

    std::vector<ParsedOption> parsed;
    if (split(argc, argv, parsed) != 0) {
        std::printf("Error: syntax.\n");
        print_help(program_name);
        return -1;
    }
    // Options are applied in command-line order, so the later of two equal options wins: "-f 22050
    // -f 48000" ends at 48000. The first failure stops the loop, and the settings handled before
    // it keep their new values.
    for (const ParsedOption& option : parsed) {
        if (handle(option) != 0) {
            print_help(program_name);
            return -1;
        }
    }
    return 0;
}

// Walks from the last option argument to the first, so that each option owns
// the values standing between it and the next option. Both lists are built
// backwards and turned round once, which keeps the walk linear.
int Parameters::split(int argc, const char* const* argv, std::vector<ParsedOption>& parsed) const
{
    std::vector<std::string> pending;
    // Starts before the input file and stops after the program name. For "tonecast -d 60 -o a.wav
    // b.wav song.ay" it collects b.wav and a.wav, gives them to -o, then collects 60 and gives it
    // to -d.
    for (int i = argc - 2; i >= 1; --i) {
        const OptionSpec* option = nullptr;
        // Only an exact match with the table makes an option; other text is a value, even with a
        // leading dash. A value such as "-5" therefore reaches its handler.
        for (const OptionSpec& row : option_table)
            if (std::strcmp(argv[i], row.text) == 0)
                option = &row;
        if (!option) {
            pending.emplace_back(argv[i]);
            continue;
        }
        const int count = static_cast<int>(pending.size());
        // pending now holds just the values between this option and the next one. Refusing a wrong
        // count here lets the handlers read values[0] without a test of their own.
        if (count < option->min_values || count > option->max_values)
            return -1;
        // The walk met the values last to first; -o needs its filenames in the order typed.
        std::reverse(pending.begin(), pending.end());
        parsed.push_back(ParsedOption{option->handler, std::move(pending)});
        // A moved-from vector is valid but its content is unspecified, so it is emptied before it
        // collects the next option's values.
        pending.clear();
    }
    std::reverse(parsed.begin(), parsed.end());
    return 0;
}

int Parameters::handle(const ParsedOption& option)
{
    const Values& values = option.values;
    // The case numbers are the handler indexes of option_table; the two must change together.
    switch (option.handler) {
    case 0: return handle_song(values);
    case 1: return handle_output(values);
    case 2: return handle_mix(values);
    case 3: return handle_channels(values);
    case 4: return handle_resolution(values);
    case 5: return handle_sample_freq(values);
    case 6: return handle_interrupt_freq(values);
    case 7: return handle_duration(values);
    case 8: return handle_skip_time(values);
    case 9: return handle_debug(values);
    case 10: return handle_machine(values);
    case 11: return handle_speaker(values);
    }
    return -1;
}

int Parameters::handle_song(const Values& values)
{
    long number = 0;
    if (!read_integer(values[0], number))
        return -1;
    // Songs count from 1 on the command line and from 0 in the settings, so "1" is stored as 0.
    // Zero and negative numbers are refused before the subtraction.
    if (number < 1) {
        std::printf("Error: song index cannot be negative or null.\n");
        return -1;
    }
    // Huge numbers stay huge (and out of any file's range) instead of wrapping.
    settings.song_index = number > INT_MAX ? INT_MAX - 1 : static_cast<int>(number - 1);
    return 0;
}

int Parameters::handle_output(const Values& values)
{
    // The whole list is replaced, so a second -o does not add to the first.
    output_filenames = values;
    return 0;
}

int Parameters::handle_mix(const Values& values)
{
    // An empty optional means that the word is unknown; the setting is then left untouched.
    const std::optional<MixMode> mix = setting_value<MixMode>(values[0]);
    if (!mix) {
        std::printf("Error: unknown mix specification.\n");
        return -1;
    }
    settings.mix_mode = *mix;
    return 0;
}

int Parameters::handle_channels(const Values& values)
{
    int& channel_mask = settings.channel_mask;
    // Cleared so that the letters given replace the default mask instead of adding to it.
    channel_mask = 0;
    for (char c : values[0]) {
        // Lower case is folded to upper case first, so "ac" and "AC" mean the same.
        if (c >= 'a' && c <= 'c')
            c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'C') {
            std::printf("Error: allowed channels are A, B and C.\n");
            return -1;
        }
        // A gives 1, B gives 2 and C gives 4, so "AC" makes 5. The order of the letters does not
        // matter, and a repeated letter sets its bit again without effect.
        channel_mask |= 1 << (c - 'A');
    }
    return 0;
}

int Parameters::handle_resolution(const Values& values)
{
    const std::optional<SampleFormat> format = setting_value<SampleFormat>(values[0]);
    if (!format) {
        std::printf("Error: unknown output resolution.\n");
        return -1;
    }
    settings.sample_format = *format;
    return 0;
}

int Parameters::handle_sample_freq(const Values& values)
{
    return read_bounded(values[0], ConversionSettings::min_sample_freq, ConversionSettings::max_sample_freq,
                        "Error: Sample frequency is out of range [%f ; %f].\n", settings.sample_freq);
}

int Parameters::handle_interrupt_freq(const Values& values)
{
    return read_bounded(values[0], ConversionSettings::min_interrupt_freq, ConversionSettings::max_interrupt_freq,
                        "Error: Interrupt frequency is out of range [%f ; %f].\n", settings.interrupt_freq);
}

int Parameters::handle_duration(const Values& values)
{
    if (is_setting_word(values[0], "ay")) {
        settings.duration_from_file = true;
        // Goes back to the default length, so that "-d 60 -d ay" does not keep the 60 beside the
        // flag.
        settings.duration = ConversionSettings().duration;
        return 0;
    }
    double number = 0.0;
    if (!read_real(values[0], number))
        return -1;
    // Undoes an earlier "-d ay": with "-d ay -d 60" the flag ends false and the duration is 60.
    // Clearing it before the range test does no harm to a good command line, as a number out of
    // range ends the parse.
    settings.duration_from_file = false;
    if (!in_range(number, ConversionSettings::min_duration, ConversionSettings::max_duration)) {
        std::printf("Error: Song duration is out of range [%f ; %f].\n", ConversionSettings::min_duration,
                    ConversionSettings::max_duration);
        return -1;
    }
    settings.duration = number;
    return 0;
}

int Parameters::handle_skip_time(const Values& values)
{
    return read_bounded(values[0], ConversionSettings::min_skip_time, ConversionSettings::max_skip_time,
                        "Error: Skip time is out of range [%f ; %f].\n", settings.skip_time);
}

int Parameters::handle_debug(const Values& values)
{
    // Each word sets both flags, so the last -b decides alone: after "-b noin -b on", port reads
    // are allowed again.
    if (is_setting_word(values[0], "off")) {
        settings.debug_enabled = false;
        settings.port_read_allowed = true;
    } else if (is_setting_word(values[0], "on")) {
        settings.debug_enabled = true;
        settings.port_read_allowed = true;
    } else if (is_setting_word(values[0], "noin")) {
        // Also turns debugging on; what sets noin apart from on is that port reads are prohibited.
        settings.debug_enabled = true;
        settings.port_read_allowed = false;
    } else {
        std::printf("Error: unknown debug mode.\n");
        return -1;
    }
    return 0;
}

int Parameters::handle_machine(const Values& values)
{
    // The SAM Coupé is the library's and the batch's: tonecast keeps its four machines.
    const std::optional<MachineType> machine = setting_value<MachineType>(values[0]);
    // setting_value can return Sam as a valid machine, so it needs a refusal of its own here, with
    // the same message as an unknown word.
    if (!machine || *machine == MachineType::Sam) {
        std::printf("Error: unknown machine type.\n");
        return -1;
    }
    settings.machine_type = *machine;
    return 0;
}

int Parameters::handle_speaker(const Values& values)
{
    // The table's words, then tonecast's own leniency: any number that
    // strtol reads, below 1 being off.
    if (const std::optional<SpeakerMode> mode = setting_value<SpeakerMode>(values[0])) {
        settings.speaker_mode = *mode;
        return 0;
    }
    long number = 0;
    // The speaker filter has three modes only; a larger number must not reach it.
    if (!read_integer(values[0], number) || number > 3) {
        std::printf("Error: unknown speaker emulation mode.\n");
        return -1;
    }
    // Numbers 1 to 3 become the enum values 0 to 2, while 0 and -5 both give Off. The test above
    // keeps the cast from going past 2, the greatest speaker value that check_settings accepts.
    settings.speaker_mode = number < 1 ? SpeakerMode::Off : static_cast<SpeakerMode>(number - 1);
    return 0;
}

}  // namespace tonecast
