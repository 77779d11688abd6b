#include "batch_app/batch_cli.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

#include <CLI/CLI.hpp>

#include "batch/manifest_writer.h"
#include "convert/conversion_settings.h"

namespace tonecast {

namespace {

constexpr int kMostJobs = 1024;
#ifdef TONECAST_HAVE_FLAC
constexpr bool kHaveFlac = true;
#else
constexpr bool kHaveFlac = false;
#endif
constexpr double kDefaultLength = 180.0;

const char* const kDescription =
    "Converts every song of a collection of .AY files (ZX Spectrum and Amstrad CPC chip music) to WAV or FLAC "
    "files, on all processors, faded out and tagged with the file's names. With --no-fade --no-tags each WAV "
    "output holds the bytes that tonecast -s N writes with the same settings.";

const char* const kFooter =
    "PATH: .AY files, and folders searched recursively for files ending in .ay (in any case).\n"
    "Name fields: {stem} {file} {song} {song:02} {songs} {title} {author}; {{ and }} for braces.\n"
    "Exit status: 0 when every song converted, 1 when some failed, 2 for a usage error,\n"
    "128 + the signal (130 for Ctrl-C) when stopped by a signal.\n";

// The words of the sound options, as tonecast takes them (in any case).
template <typename Value>
using Words = std::vector<std::pair<const char*, Value>>;

const Words<SampleFormat> kBits{
    {"8", SampleFormat::Int8}, {"16", SampleFormat::Int16}, {"24", SampleFormat::Int24}, {"32f", SampleFormat::Float32}};
const Words<MixMode> kMixes{{"mono", MixMode::Mono}, {"stereo", MixMode::Stereo}, {"separated", MixMode::Separated}};
const Words<MachineType> kMachines{
    {"auto", MachineType::Auto}, {"zx", MachineType::Zx}, {"cpc", MachineType::Cpc}, {"zcpc", MachineType::Zcpc}};
const Words<SpeakerMode> kSpeakers{{"off", SpeakerMode::Off},
                                   {"1", SpeakerMode::Level1},
                                   {"2", SpeakerMode::Level2},
                                   {"3", SpeakerMode::Level3}};

template <typename Value>
std::vector<std::string> words_of(const Words<Value>& words)
{
    std::vector<std::string> list;
    for (const auto& word : words)
        list.emplace_back(word.first);
    return list;
}

// The value of a word that the option's check has accepted.
template <typename Value>
Value value_of(const Words<Value>& words, const std::string& text)
{
    std::string word = text;
    for (char& c : word)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& entry : words)
        if (word == entry.first)
            return entry.second;
    return words.front().second;
}

// A validator from a parse function of the batch's own types.
template <typename Type>
CLI::Validator parsed_by(const char* name, bool (*parse)(const std::string&, Type&, std::string&))
{
    return CLI::Validator(
        [parse](std::string& text) {
            Type unused;
            std::string error;
            return parse(text, unused, error) ? std::string() : error;
        },
        name);
}

}  // namespace

int BatchCli::default_jobs()
{
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
#endif
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(count) : 1;
}

bool BatchCli::parse(int argc, char** argv, BatchOptions& options, int& exit_status)
{
    CLI::App app(kDescription, "tonecast-batch");
    app.footer(kFooter);
    app.get_formatter()->column_width(34);
    app.set_version_flag("--version", std::string("tonecast-batch ") + TONECAST_VERSION);

    std::string songs = "all";
    std::string name = NameTemplate::default_text;
    std::string channels = "ABC";
    std::string bits = "16";
    std::string mix = "stereo";
    std::string machine = "auto";
    std::string speaker = "off";
    double length = kDefaultLength;
    double duration = 0.0;
    bool quiet = false;
    std::string file_format = "wav";
    double fade = 0.0;
    bool no_fade = false;
    bool no_tags = false;
    ConversionSettings& settings = options.settings;
    options.jobs = default_jobs();

    app.add_option("PATH", options.paths, "Files and folders to convert")->required()->type_name("");

    const char* listing = "Listing";
    app.add_flag("--list", options.list, "Print each file's songs (file, song, name, author, length, fade) "
                                         "as a table instead of converting them")
        ->group(listing);
    app.add_flag("--json", options.json, "The same list as one JSON document")->group(listing);

    const char* output = "Songs and outputs";
    app.add_option("--songs", songs, "Songs of each file: all, main, or a LIST such as 1,3-5")
        ->check(parsed_by<SongSelection>("", &SongSelection::parse))
        ->capture_default_str()
        ->type_name("all|main|LIST")
        ->group(output);
    app.add_option("-o,--out-dir", options.out_dir,
                   "Output root; the input folders are mirrored under it (default: beside each input)")
        ->type_name("DIR")
        ->group(output);
    app.add_option("--name", name, "Output name without .wav; fields are made safe for any file system")
        ->check(parsed_by<NameTemplate>("", &NameTemplate::parse))
        ->capture_default_str()
        ->type_name("TEMPLATE")
        ->group(output);
    app.add_option("--format", file_format, "Output files: wav, or flac (16 or 24 bits)")
        ->check(CLI::IsMember({"wav", "flac"}, CLI::ignore_case).description(""))
        ->capture_default_str()
        ->type_name("wav|flac")
        ->group(output);
    app.add_option("--flac-level", options.flac_level, "FLAC compression level, 0 (fastest) to 8 (smallest)")
        ->check(CLI::Range(0, 8).description(""))
        ->capture_default_str()
        ->type_name("N")
        ->group(output);
    app.add_flag("--no-tags", no_tags,
                 "No names in the outputs (by default: WAV LIST/INFO chunk, FLAC Vorbis comments)")
        ->group(output);
    app.add_flag("--skip-existing", options.skip_existing,
                 "Leave songs whose outputs already exist complete and valid (resume a batch)")
        ->group(output);
    app.add_option("--manifest", options.manifest,
                   "Write one row per song (input, song, title, author, seconds, output, status, error)")
        ->check(CLI::Validator(
            [](std::string& text) {
                ManifestWriter::Format format;
                return ManifestWriter::format_for(text, format) ? std::string()
                                                                : std::string("the manifest must end in .csv or .json");
            },
            ""))
        ->type_name("FILE.csv|FILE.json")
        ->group(output);

    const char* sound = "Sound (as tonecast)";
    app.add_option("--rate", settings.sample_freq, "Output sample rate, 4000 to 125000 Hz")
        ->check(CLI::Range(ConversionSettings::min_sample_freq, ConversionSettings::max_sample_freq).description(""))
        ->capture_default_str()
        ->type_name("HZ")
        ->group(sound);
    app.add_option("--bits", bits, "Sample format: 8, 16, 24 bits or 32f (float)")
        ->check(CLI::IsMember(words_of(kBits), CLI::ignore_case).description(""))
        ->capture_default_str()
        ->type_name("8|16|24|32f")
        ->group(sound);
    app.add_option("--mix", mix, "stereo: A left, C right, B centre; separated: a file per channel")
        ->check(CLI::IsMember(words_of(kMixes), CLI::ignore_case).description(""))
        ->capture_default_str()
        ->type_name("mono|stereo|separated")
        ->group(sound);
    app.add_option("--channels", channels, "Chip channels to keep, any of A, B and C")
        ->check(CLI::Validator(
            [](std::string& text) {
                return text.find_first_not_of("ABCabc") == std::string::npos
                           ? std::string()
                           : std::string("allowed channels are A, B and C");
            },
            ""))
        ->capture_default_str()
        ->type_name("[A][B][C]")
        ->group(sound);
    app.add_option("--interrupt-rate", settings.interrupt_freq, "Interrupt rate, 1 to 300 Hz (the songs' speed)")
        ->check(CLI::Range(ConversionSettings::min_interrupt_freq, ConversionSettings::max_interrupt_freq).description(""))
        ->capture_default_str()
        ->type_name("HZ")
        ->group(sound);
    app.add_option("--machine", machine, "Machine to emulate")
        ->check(CLI::IsMember(words_of(kMachines), CLI::ignore_case).description(""))
        ->capture_default_str()
        ->type_name("auto|zx|cpc|zcpc")
        ->group(sound);
    app.add_option("--speaker", speaker, "Amstrad CPC speaker emulation (3 is the most faithful)")
        ->check(CLI::IsMember(words_of(kSpeakers), CLI::ignore_case).description(""))
        ->capture_default_str()
        ->type_name("off|1|2|3")
        ->group(sound);
    CLI::Option* length_option =
        app.add_option("--length", length, "Seconds recorded of a song whose file gives no length, 0 to 36000")
            ->check(CLI::Range(ConversionSettings::min_duration, ConversionSettings::max_duration).description(""))
            ->capture_default_str()
            ->type_name("S")
            ->group(sound);
    app.add_option("--duration", duration, "Seconds recorded of every song, whatever length its file gives")
        ->check(CLI::Range(ConversionSettings::min_duration, ConversionSettings::max_duration).description(""))
        ->excludes(length_option)
        ->type_name("S")
        ->group(sound);
    CLI::Option* fade_option =
        app.add_option("--fade", fade, "Seconds of fade-out of every song (default: the file's own fade after "
                                       "its length; 10 s after --length for songs without one)")
            ->check(CLI::Range(ConversionSettings::min_duration, ConversionSettings::max_duration).description(""))
            ->type_name("S")
            ->group(sound);
    app.add_flag("--no-fade", no_fade, "No fade: record the song's length (or --length) alone, as tonecast does")
        ->excludes(fade_option)
        ->group(sound);
    app.add_option("--skip", settings.skip_time, "Seconds skipped first; a stated length still ends the song")
        ->check(CLI::Range(ConversionSettings::min_skip_time, ConversionSettings::max_skip_time).description(""))
        ->capture_default_str()
        ->type_name("S")
        ->group(sound);

    const char* run = "Run";
    app.add_option("-j,--jobs", options.jobs, "Songs converted at once, each on its own thread")
        ->check(CLI::Range(1, kMostJobs).description(""))
        ->capture_default_str()
        ->type_name("N")
        ->group(run);
    app.add_flag("-q,--quiet", quiet, "No progress on standard error")->group(run);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        exit_status = code == 0 ? 0 : 2;
        return false;
    }

    for (char& c : file_format)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    options.format = file_format == "flac" ? BatchOptions::Format::Flac : BatchOptions::Format::Wav;
    const SampleFormat sample_format = value_of(kBits, bits);
    if (options.format == BatchOptions::Format::Flac &&
        (!kHaveFlac || (sample_format != SampleFormat::Int16 && sample_format != SampleFormat::Int24))) {
        std::fprintf(stderr, "%s\nRun with --help for more information.\n",
                     kHaveFlac ? "--format flac: --bits must be 16 or 24"
                                             : "--format flac: this build of tonecast-batch has no FLAC encoder");
        exit_status = 2;
        return false;
    }
    if (no_fade)
        options.fade.mode = FadeOptions::Mode::Off;
    else if (app.count("--fade") > 0)
        options.fade = FadeOptions{FadeOptions::Mode::Fixed, fade};
    options.tags = !no_tags;

    std::string unused;
    SongSelection::parse(songs, options.songs, unused);
    NameTemplate::parse(name, options.name, unused);
    settings.sample_format = value_of(kBits, bits);
    settings.mix_mode = value_of(kMixes, mix);
    settings.machine_type = value_of(kMachines, machine);
    settings.speaker_mode = value_of(kSpeakers, speaker);
    settings.channel_mask = 0;
    for (const char c : channels)
        settings.channel_mask |= 1 << ((c | 0x20) - 'a');
    if (app.count("--duration") > 0) {
        settings.duration_from_file = false;
        settings.duration = duration;
    } else {
        settings.duration_from_file = true;
        settings.duration = length;
    }
    options.progress = quiet ? BatchOptions::Progress::Quiet : BatchOptions::Progress::Automatic;
    return true;
}

}  // namespace tonecast
