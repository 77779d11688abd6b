/*
 * Turns the command line into BatchOptions with CLI11, or into an exit status when there is
 * nothing to convert. The add_ functions register the options: some write straight into
 * BatchOptions, while those that need translating land in OptionTexts first. After CLI11 has
 * parsed and checked them, apply_texts translates the texts, choose_format settles the container
 * and, for Opus, the sample rate, and apply_collection_texts comes last because its test reads
 * that rate. Several choices depend on whether an option was given at all, so they ask app.count()
 * and not the value.
 */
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
#include "collection/opus_writer.h"
#include "convert/conversion_settings.h"
#include "convert/setting_words.h"

namespace tonecast {

namespace {

// Bounds a --jobs given by the user; the default from default_jobs() is stored without passing
// through this check.
constexpr int kMostJobs = 1024;
#ifdef TONECAST_HAVE_FLAC
// As a constant, this lets choose_format test for the encoder in ordinary code that compiles in
// both builds.
constexpr bool kHaveFlac = true;
#else
constexpr bool kHaveFlac = false;
#endif
// Three minutes, recorded of a song whose file states no length, unless --length or --duration
// says otherwise.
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

// The value of a word that the option's check has accepted.
template <typename Value>
Value accepted(const std::string& text)
{
    // The fallback, the table's first entry, is taken for a word that the table lacks. Defaults in
    // OptionTexts are not run through the option's check, so a misspelt default would silently
    // become that entry.
    return setting_value<Value>(text).value_or(setting_words<Value>().front().value);
}

// One of the words of the table, in any case, as tonecast takes them.
template <typename Value>
CLI::Validator one_of_the_words()
{
    // The empty description keeps CLI11 from adding its own list of members to the help, where
    // type_name already shows the choices.
    return CLI::IsMember(setting_word_list<Value>(), CLI::ignore_case).description("");
}

// A validator from a parse function of the batch's own types.
template <typename Type>
CLI::Validator parsed_by(const char* name, bool (*parse)(const std::string&, Type&, std::string&))
{
    return CLI::Validator(
        [parse](std::string& text) {
            // Only the verdict counts here: CLI11 takes an empty string as accepted and any other
            // as the error to print. The parsed value is dropped, and apply_texts parses the same
            // text again to keep it.
            Type unused;
            std::string error;
            return parse(text, unused, error) ? std::string() : error;
        },
        name);
}

// What the command line gives as text or as flags before it becomes
// BatchOptions; every field starts at its default.
struct OptionTexts {
    // The texts that stand for a choice must be ones their parser or word table accepts, as
    // apply_texts does not look at failures.
    std::string songs = "all";
    std::string name = NameTemplate::default_text;
    std::string channels = "ABC";
    std::string bits = "16";
    std::string mix = "stereo";
    std::string machine = "auto";
    std::string speaker = "off";
    // Used when --duration is absent, and then only as the length for songs whose file gives none.
    double length = kDefaultLength;
    // This 0 is never taken as a length: apply_texts reads the field only when --duration was
    // given, so an explicit --duration 0 stays distinct from none.
    double duration = 0.0;
    bool quiet = false;
    std::string file_format = "wav";
    // Read only when --fade was given, like duration.
    double fade = 0.0;
    bool no_fade = false;
    bool no_tags = false;
    // In kb/s, as the user types it; apply_collection_texts multiplies it by 1000 for the
    // encoder's bits per second.
    int opus_kbps = OpusWriter::kDefaultBitrate / 1000;
    bool no_gain = false;
};

void add_listing_options(CLI::App& app, BatchOptions& options)
{
    const char* listing = "Listing";
    app.add_flag("--list", options.list, "Print each file's songs (file, song, name, author, length, fade) "
                                         "as a table instead of converting them")
        ->group(listing);
    app.add_flag("--json", options.json, "The same list as one JSON document")->group(listing);
}

CLI::Validator manifest_name()
{
    return CLI::Validator(
        [](std::string& text) {
            // The format found is dropped; only the file name's ending is judged here, so a wrong
            // one is refused as a usage error before any song is converted.
            ManifestWriter::Format format;
            return ManifestWriter::format_for(text, format) ? std::string()
                                                            : std::string("the manifest must end in .csv or .json");
        },
        "");
}

// Each output reaches the disk before it counts as converted, unless the
// user trades that for speed.
void add_sync_flag(CLI::App& app, BatchOptions& options, const char* group)
{
    // The flag clears a field, so it needs a callback instead of a bound variable. The callback
    // holds a reference to options, which must outlive the parsing.
    app.add_flag_callback("--no-sync", [&options]() { options.sync = false; },
                          "Do not wait for each output to reach the disk (faster; a power cut may leave empty files)")
        ->group(group);
}

// Opus's bitrate, the gains, normalisation and playlists.
void add_collection_options(CLI::App& app, BatchOptions& options, OptionTexts& texts)
{
    const char* output = "Songs and outputs";
    // The writer's limits are in bits per second and are divided to match the unit of the option.
    app.add_option("--opus-bitrate", texts.opus_kbps, "Opus bitrate in kb/s, 6 to 512")
        ->check(CLI::Range(OpusWriter::kMinBitrate / 1000, OpusWriter::kMaxBitrate / 1000).description(""))
        ->capture_default_str()
        ->type_name("KBPS")
        ->group(output);
    // Stored in the negative and inverted by apply_collection_texts.
    app.add_flag("--no-gain", texts.no_gain,
                 "No loudness measured, no ReplayGain (FLAC) or R128 (Opus) gain tags")
        ->group(output);
    // The value alone cannot tell whether normalisation is wanted, since 0 LUFS is an accepted
    // target; apply_collection_texts sets options.normalize from the option's presence.
    app.add_option("--normalize", options.normalize_lufs,
                   "Scale each song to this loudness (LUFS, -70 to 0) before writing it, never past full scale")
        ->check(CLI::Range(-70.0, 0.0).description(""))
        ->type_name("LUFS")
        ->group(output);
    app.add_flag("--playlist", options.playlist, "Write an .m3u8 playlist beside each input file's outputs")
        ->group(output);
}

void add_output_options(CLI::App& app, BatchOptions& options, OptionTexts& texts)
{
    const char* output = "Songs and outputs";
    // The check reports a malformed list during parsing, with the parser's own message, so that
    // apply_texts can parse it again without handling errors.
    app.add_option("--songs", texts.songs, "Songs of each file: all, main, or a LIST such as 1,3-5")
        ->check(parsed_by<SongSelection>("", &SongSelection::parse))
        ->capture_default_str()
        ->type_name("all|main|LIST")
        ->group(output);
    app.add_option("-o,--out-dir", options.out_dir,
                   "Output root; the input folders are mirrored under it (default: beside each input)")
        ->type_name("DIR")
        ->group(output);
    app.add_option("--name", texts.name, "Output name without .wav; fields are made safe for any file system")
        ->check(parsed_by<NameTemplate>("", &NameTemplate::parse))
        ->capture_default_str()
        ->type_name("TEMPLATE")
        ->group(output);
    // The check ignores case but, being a check and not a transform, leaves the text as typed;
    // choose_format lowers it before comparing.
    app.add_option("--format", texts.file_format, "Output files: wav, flac (16 or 24 bits) or opus (48 kHz)")
        ->check(CLI::IsMember({"wav", "flac", "opus"}, CLI::ignore_case).description(""))
        ->capture_default_str()
        ->type_name("wav|flac|opus")
        ->group(output);
    app.add_option("--flac-level", options.flac_level, "FLAC compression level, 0 (fastest) to 8 (smallest)")
        ->check(CLI::Range(0, 8).description(""))
        ->capture_default_str()
        ->type_name("N")
        ->group(output);
    app.add_flag("--no-tags", texts.no_tags,
                 "No names in the outputs (by default: WAV LIST/INFO chunk, FLAC Vorbis comments)")
        ->group(output);
    app.add_flag("--skip-existing", options.skip_existing,
                 "Leave songs whose outputs already exist complete and valid (resume a batch)")
        ->group(output);
    add_sync_flag(app, options, output);
    app.add_option("--manifest", options.manifest,
                   "Write one row per song (input, song, title, author, seconds, length_source, output, status, error)")
        ->check(manifest_name())
        ->type_name("FILE.csv|FILE.json")
        ->group(output);
}

CLI::Validator channel_letters()
{
    return CLI::Validator(
        [](std::string& text) {
            // Letters may come in any order, in either case and more than once: the mask built
            // from them in apply_texts is the same for "CA", "ac" and "AAC".
            return text.find_first_not_of("ABCabc") == std::string::npos ? std::string()
                                                                         : std::string("allowed channels are A, B and C");
        },
        "");
}

// Rate, format, mix and the machine: the settings of the sound itself.
void add_sound_options(CLI::App& app, ConversionSettings& settings, OptionTexts& texts, const char* sound)
{
    // Written straight into the settings. For Opus, choose_opus later replaces the value with the
    // codec's rate.
    app.add_option("--rate", settings.sample_freq, "Output sample rate, 4000 to 125000 Hz")
        ->check(CLI::Range(ConversionSettings::min_sample_freq, ConversionSettings::max_sample_freq).description(""))
        ->capture_default_str()
        ->type_name("HZ")
        ->group(sound);
    app.add_option("--bits", texts.bits, "Sample format: 8, 16, 24 bits or 32f (float)")
        ->check(one_of_the_words<SampleFormat>())
        ->capture_default_str()
        ->type_name("8|16|24|32f")
        ->group(sound);
    app.add_option("--mix", texts.mix, "stereo: A left, C right, B centre; separated: a file per channel")
        ->check(one_of_the_words<MixMode>())
        ->capture_default_str()
        ->type_name("mono|stereo|separated")
        ->group(sound);
    app.add_option("--channels", texts.channels, "Chip channels to keep, any of A, B and C")
        ->check(channel_letters())
        ->capture_default_str()
        ->type_name("[A][B][C]")
        ->group(sound);
    app.add_option("--interrupt-rate", settings.interrupt_freq, "Interrupt rate, 1 to 300 Hz (the songs' speed)")
        ->check(CLI::Range(ConversionSettings::min_interrupt_freq, ConversionSettings::max_interrupt_freq).description(""))
        ->capture_default_str()
        ->type_name("HZ")
        ->group(sound);
    app.add_option("--machine", texts.machine, "Machine to emulate")
        ->check(one_of_the_words<MachineType>())
        ->capture_default_str()
        ->type_name("auto|zx|cpc|zcpc|sam")
        ->group(sound);
    app.add_option("--speaker", texts.speaker, "Amstrad CPC speaker emulation (3 is the most faithful)")
        ->check(one_of_the_words<SpeakerMode>())
        ->capture_default_str()
        ->type_name("off|1|2|3")
        ->group(sound);
}

// The length, the fade and the skip, in the same group after the sound's.
void add_timing_options(CLI::App& app, ConversionSettings& settings, OptionTexts& texts, const char* sound)
{
    // One range serves --length, --duration and --fade, so the three share their limits.
    const CLI::Range seconds(ConversionSettings::min_duration, ConversionSettings::max_duration);
    // The pointer is kept so that --duration can exclude this option; giving both is a usage
    // error, not a matter of which one wins.
    CLI::Option* length_option =
        app.add_option("--length", texts.length, "Seconds recorded of a song whose file gives no length, 0 to 36000")
            ->check(CLI::Range(seconds).description(""))
            ->capture_default_str()
            ->type_name("S")
            ->group(sound);
    app.add_option("--duration", texts.duration, "Seconds recorded of every song, whatever length its file gives")
        ->check(CLI::Range(seconds).description(""))
        ->excludes(length_option)
        ->type_name("S")
        ->group(sound);
    // Kept for --no-fade, which excludes it.
    CLI::Option* fade_option =
        app.add_option("--fade", texts.fade, "Seconds of fade-out of every song (default: the file's own fade after "
                                             "its length; 10 s after --length for songs without one)")
            ->check(CLI::Range(seconds).description(""))
            ->type_name("S")
            ->group(sound);
    app.add_flag("--no-fade", texts.no_fade, "No fade: record the song's length (or --length) alone, as tonecast does")
        ->excludes(fade_option)
        ->group(sound);
    // Bound directly to the settings, with limits of its own.
    app.add_option("--skip", settings.skip_time, "Seconds skipped first; a stated length still ends the song")
        ->check(CLI::Range(ConversionSettings::min_skip_time, ConversionSettings::max_skip_time).description(""))
        ->capture_default_str()
        ->type_name("S")
        ->group(sound);
}

// Where songs end, in the group of the timing.
void add_ending_options(CLI::App& app, BatchOptions::Ending& ending, const char* sound)
{
    // Registered first because the other options of this group name it in excludes(). It is bound
    // to no variable: apply_texts looks at its count to set ending.detect.
    CLI::Option* no_detect =
        app.add_flag("--no-detect", "Plan every song as its file and the options say: no ending on silence, no "
                                    "loop search, no end fade")
            ->group(sound);
    // The fields of ending already hold their defaults here, and capture_default_str() copies them
    // into the help at this moment.
    app.add_option("--silence", ending.silence_seconds,
                   "End a song one second after its last sound once this much silence follows (0: never)")
        ->check(CLI::Range(0.0, 3600.0).description(""))
        ->capture_default_str()
        ->excludes(no_detect)
        ->type_name("S")
        ->group(sound);
    app.add_option("--loops", ending.loops,
                   "Times a song without a stated length plays the loop found in its sound, after its intro")
        ->check(CLI::Range(1, 100).description(""))
        ->capture_default_str()
        ->excludes(no_detect)
        ->type_name("N")
        ->group(sound);
    app.add_option("--end-fade", ending.end_fade_seconds,
                   "Fade after a stated length whose file gives no fade, while the music still sounds (0: cut)")
        ->check(CLI::Range(0.0, 600.0).description(""))
        ->capture_default_str()
        ->excludes(no_detect)
        ->type_name("S")
        ->group(sound);
    // This asks for detection in a listing, while ending.detect says whether detection is allowed
    // at all; hence the exclusion of --no-detect.
    app.add_flag("--detect", ending.in_listing, "With --list or --json: find each song's end and its cause")
        ->excludes(no_detect)
        ->group(sound);
}

void add_run_options(CLI::App& app, BatchOptions& options, OptionTexts& texts)
{
    const char* run = "Run";
    // The help shows the value that options.jobs has at this call, so parse() must store
    // default_jobs() before it.
    app.add_option("-j,--jobs", options.jobs, "Songs converted at once, each on its own thread")
        ->check(CLI::Range(1, kMostJobs).description(""))
        ->capture_default_str()
        ->type_name("N")
        ->group(run);
    app.add_flag("-q,--quiet", texts.quiet, "No progress on standard error")->group(run);
}

// A usage error's line, and the status 2.
bool usage_error(const char* message, int& exit_status)
{
    // Returns false in every case, so that a caller can print the line, set the status and report
    // failure in one return statement.
    std::fprintf(stderr, "%s\nRun with --help for more information.\n", message);
    exit_status = 2;
    return false;
}

// Opus is rendered at its own 48 kHz, from floats: another --rate or a
// --bits is refused rather than ignored.
bool choose_opus(const CLI::App& app, BatchOptions& options, int& exit_status)
{
    if (!OpusWriter::available())
        return usage_error("--format opus: this build of tonecast-batch has no Opus encoder", exit_status);
    // A --rate equal to Opus's own passes; only a different one is refused. Without --rate the
    // default may differ, and the assignment below replaces it.
    if (app.count("--rate") > 0 && options.settings.sample_freq != OpusWriter::kSampleRate)
        return usage_error("--format opus: the rate is 48000 Hz, Opus's own (leave out --rate)", exit_status);
    // Presence decides, so even --bits 16, the same as the default, is refused here.
    if (app.count("--bits") > 0)
        return usage_error("--format opus: --bits does not apply (Opus encodes the float samples)", exit_status);
    options.settings.sample_freq = OpusWriter::kSampleRate;
    return true;
}

// The container; false after the usage error of a FLAC or Opus run that cannot be.
bool choose_format(const CLI::App& app, const OptionTexts& texts, BatchOptions& options, int& exit_status)
{
    std::string file_format = texts.file_format;
    // The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
    // which a plain char can hold.
    for (char& c : file_format)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    options.format = file_format == "flac"   ? BatchOptions::Format::Flac
                     : file_format == "opus" ? BatchOptions::Format::Opus
                                             : BatchOptions::Format::Wav;
    // Opus leaves before the test of the sample format, because that test is about integer samples
    // and --bits has no part in an Opus run.
    if (options.format == BatchOptions::Format::Opus)
        return choose_opus(app, options, exit_status);
    const SampleFormat sample_format = accepted<SampleFormat>(texts.bits);
    // Without an encoder any FLAC run fails, whatever its bits. With one, 8 and 32f are refused:
    // the default of 16 passes, so --format flac works alone.
    if (options.format == BatchOptions::Format::Flac &&
        (!kHaveFlac || (sample_format != SampleFormat::Int16 && sample_format != SampleFormat::Int24)))
        return usage_error(kHaveFlac ? "--format flac: --bits must be 16 or 24"
                                     : "--format flac: this build of tonecast-batch has no FLAC encoder",
                           exit_status);
    return true;
}

// The gains and normalisation, once the rate is settled.
bool apply_collection_texts(const CLI::App& app, const OptionTexts& texts, BatchOptions& options, int& exit_status)
{
    // From kb/s to bits per second: 128 becomes 128000.
    options.opus_bitrate = texts.opus_kbps * 1000;
    options.gain = !texts.no_gain;
    options.normalize = app.count("--normalize") > 0;
    // The option accepts rates from 4000 Hz, so 4000 up to just below 8000 is refused here, and
    // only with --normalize. An Opus run has its 48000 Hz by now and passes.
    if (options.normalize && options.settings.sample_freq < 8000.0)
        return usage_error("--normalize: loudness is measured at 8000 Hz and above", exit_status);
    return true;
}

// Everything else that the texts and flags say, once they are checked.
void apply_texts(const CLI::App& app, const OptionTexts& texts, BatchOptions& options)
{
    // With neither option, options.fade keeps the default it came with. --fade 0 still counts as
    // given and selects the Fixed mode with 0 seconds.
    if (texts.no_fade)
        options.fade.mode = FadeOptions::Mode::Off;
    else if (app.count("--fade") > 0)
        options.fade = FadeOptions{FadeOptions::Mode::Fixed, texts.fade};
    options.tags = !texts.no_tags;

    std::string unused;
    // The results and messages of both parses are ignored: a text from the user passed the same
    // function during app.parse, and otherwise the text is the default.
    SongSelection::parse(texts.songs, options.songs, unused);
    NameTemplate::parse(texts.name, options.name, unused);
    ConversionSettings& settings = options.settings;
    settings.sample_format = accepted<SampleFormat>(texts.bits);
    settings.mix_mode = accepted<MixMode>(texts.mix);
    settings.machine_type = accepted<MachineType>(texts.machine);
    settings.speaker_mode = accepted<SpeakerMode>(texts.speaker);
    // Cleared first, since the loop only adds bits and could not drop a channel that the default
    // mask holds.
    settings.channel_mask = 0;
    // A is bit 0, B bit 1 and C bit 2; c | 0x20 makes an ASCII letter lower case. "AC" gives 1 | 4
    // = 5, and the default "ABC" gives 7. A repeated letter sets the same bit again.
    for (const char c : texts.channels)
        settings.channel_mask |= 1 << ((c | 0x20) - 'a');
    // The same field carries two meanings, told apart by duration_from_file: when false it is the
    // length of every song, when true it is the fallback for songs whose file gives none.
    if (app.count("--duration") > 0) {
        settings.duration_from_file = false;
        settings.duration = texts.duration;
    } else {
        settings.duration_from_file = true;
        settings.duration = texts.length;
    }
    options.progress = texts.quiet ? BatchOptions::Progress::Quiet : BatchOptions::Progress::Automatic;
    options.ending.detect = app.count("--no-detect") == 0;
}

}  // namespace

int BatchCli::default_jobs()
{
#ifdef __linux__
    // Counts the processors this process may run on, not those of the machine: bound to 4 of 16,
    // it gets 4 jobs. When the call fails, as it can where the kernel's mask is larger than
    // cpu_set_t, the count below is used.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
#endif
    // The standard allows 0 here for an unknown count; 1 then keeps the result usable as a number
    // of threads.
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(count) : 1;
}

// Returns true when the batch should run, leaving exit_status untouched. On false exit_status is
// set and the message is already printed; options may then be partly filled and should not be
// used.
bool BatchCli::parse(int argc, char** argv, BatchOptions& options, int& exit_status)
{
    CLI::App app(kDescription, "tonecast-batch");
    app.footer(kFooter);
    app.get_formatter()->column_width(34);
    app.set_version_flag("--version", std::string("tonecast-batch ") + TONECAST_VERSION);

    // The options registered below keep references to these texts and to options, so both must
    // stay alive and in place until app.parse has returned.
    OptionTexts texts;
    options.jobs = default_jobs();
    app.add_option("PATH", options.paths, "Files and folders to convert")->required()->type_name("");
    add_listing_options(app, options);
    add_output_options(app, options, texts);
    add_collection_options(app, options, texts);
    // Passed to two functions so that their options appear under one heading of the help.
    const char* sound = "Sound (as tonecast)";
    add_sound_options(app, options.settings, texts, sound);
    add_timing_options(app, options.settings, texts, sound);
    add_ending_options(app, options.ending, "Song ends");
    add_run_options(app, options, texts);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 also throws for --help and --version; exit() prints their text and returns 0. Its
        // various codes for real errors are all reduced to 2, the status the help promises for
        // usage errors.
        const int code = app.exit(error);
        exit_status = code == 0 ? 0 : 2;
        return false;
    }
    apply_texts(app, texts, options);
    // The && stops at the first usage error, so only one message is printed, and it keeps the rate
    // test of --normalize behind the choice of the format.
    return choose_format(app, texts, options, exit_status) && apply_collection_texts(app, texts, options, exit_status);
}

}  // namespace tonecast
