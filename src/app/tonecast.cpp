#include "app/tonecast.h"

#include <cstdint>
#include <exception>
#include <new>

#include "app/console_progress.h"
#include "common/stop_signals.h"
#include "files/output_names.h"
#include "files/output_set.h"
#include "writers/wav_writter.h"

namespace tonecast {

struct Tonecast::Run {
    ConversionSettings settings;
    std::string input_filename;
    int song = 0;
    RecordingPlan plan;
    std::unique_ptr<OutputSet> outputs;
};

// The class declares conversion last, so emulator and console are already built when they are
// passed to it; moving it up would break that.
Tonecast::Tonecast() : conversion(emulator, console) {}

Tonecast::~Tonecast() = default;

int Tonecast::run(int argc, char** argv)
{
    const StopSignals stop_signals;
    Run run;
    console = Console();
    reader.set_message_sink(&console);

    const int result = convert_guarded(argc, argv, run);
    report();
    // While the signals are still caught: a console that is a closed pipe
    // fails here, quietly, rather than killing the process at exit.
    console.flush();
    return result;
}

// No exception ends the program: memory or a file-system call that runs
// out fails the run with a line; the output set, released on the way
// out, removes its temporaries.
int Tonecast::convert_guarded(int argc, char** argv, Run& run)
{
    try {
        return convert(argc, argv, run);
    } catch (const std::bad_alloc&) {
        console.print("Error: out of memory.\n");
    } catch (const std::exception& failure) {
        console.print("Error: %s.\n", failure.what());
    }
    run.outputs.reset();
    return -1;
}

int Tonecast::convert(int argc, char** argv, Run& run)
{
    int result = parse(argc, argv, run);
    if (result == 0)
        result = load(run);
    if (result == 0)
        result = choose_song(run);
    if (result == 0)
        result = start(run);
    if (result == 0)
        result = settle_durations(run);
    if (result == 0)
        result = open_outputs(run);
    if (result == 0)
        result = render(run);
    return close_outputs(result, run);
}

int Tonecast::parse(int argc, char** argv, Run& run)
{
    // A refused command line still ends with the (empty) debug report of a
    // machine in its power-on state; an accepted one resets it in prepare.
    if (parameters.parse(argc, argv) != 0) {
        emulator.reset();
        return -1;
    }
    run.settings = parameters.get_settings();
    run.input_filename = parameters.get_input_filename();
    // Needs the settings and input name stored just above, because derived output names depend on
    // both. It comes before the later steps print anything, so that their text does not end up
    // among WAV data on standard output.
    if (writes_to_standard_output(run))
        console.use_standard_error();
    conversion.prepare(run.settings);
    return 0;
}

int Tonecast::load(Run& run)
{
    return reader.load_file(run.input_filename.c_str());
}

int Tonecast::choose_song(Run& run)
{
    // The index is 0-based and negative on refusal; the line printed below adds 1, so index 0 of 3
    // songs shows as 1/3.
    run.song = conversion.choose_song(reader, run.settings);
    if (run.song < 0)
        return -1;
    console.print("Author: %s\n", reader.get_author().c_str());
    console.print("Info: %s\n", reader.get_misc().c_str());
    console.print("Song %d/%d: %s\n", run.song + 1, reader.get_song_count(), reader.get_song_name(run.song).c_str());
    return 0;
}

int Tonecast::start(Run& run)
{
    return conversion.start(reader, run.song, run.settings);
}

int Tonecast::settle_durations(Run& run)
{
    run.plan = SongConversion::plan(reader, run.song, run.settings);
    console.print("Song duration: ");
    if (run.plan.song_length == 0)
        console.print("unknown\n");
    else
        console.print("%.2f seconds\n", run.plan.song_duration);
    // Checked after the song's duration is printed, so the user sees that value even when the plan
    // is refused.
    if (conversion.check_plan(run.plan, run.settings) != 0)
        return -1;
    console.print("Recording duration: %.2f seconds\n", run.plan.recording_duration);
    if (run.plan.skip_time > 0.0)
        console.print("Skipping: %.2f seconds\n", run.plan.skip_time);
    return 0;
}

// One file holding every channel, or one mono file per channel when two or
// three names are given or the mix is separated without names.
std::vector<std::string> Tonecast::output_names(const Run& run) const
{
    const int named = parameters.get_output_filename_count();
    // The number of names does not set the number of files: two names with a three-channel mix
    // still give three files. For song.ay the third is then derived as song.ay.3.wav, while a
    // single unnamed file becomes song.ay.wav. Names beyond the channel count are left out here,
    // and open_outputs refuses them.
    const int file_count = named >= 2 ? Emulator::get_channel_count(run.settings.mix_mode)
                           : named == 0 && run.settings.mix_mode == MixMode::Separated ? 3
                                                                                      : 1;
    std::vector<std::string> names;
    for (int i = 0; i < file_count; ++i) {
        if (i < named) {
            names.push_back(parameters.get_output_filename(i));
        } else {
            std::string name = run.input_filename;
            if (file_count > 1)
                name += "." + std::to_string(i + 1);
            names.push_back(name + ".wav");
        }
    }
    return names;
}

// A name given with -o is the user's: a link there is followed. A name
// made from the input's is the program's: a link planted there is
// replaced, never written through.
std::vector<OutputTarget::Links> Tonecast::link_rules(std::size_t count) const
{
    std::vector<OutputTarget::Links> rules(count, OutputTarget::Links::Replace);
    for (std::size_t i = 0; i < count && i < static_cast<std::size_t>(parameters.get_output_filename_count()); ++i)
        rules[i] = OutputTarget::Links::Follow;
    return rules;
}

int Tonecast::open_outputs(Run& run)
{
    const int channel_count = Emulator::get_channel_count(run.settings.mix_mode);
    if (parameters.get_output_filename_count() > channel_count) {
        console.print("Error: too many specified output files (max %d).\n", channel_count);
        return -1;
    }
    const std::vector<std::string> names = output_names(run);
    run.outputs = std::make_unique<OutputSet>(names, channel_count, console);
    run.outputs->set_links(link_rules(names.size()));
    run.outputs->set_reclaim(true);
    if (run.outputs->check_wav_size(run.plan.record_samples, run.settings.sample_format) != 0)
        return -1;
    if (check_output_names(run.input_filename, names, console) != 0)
        return -1;
    if (StopSignals::requested())
        return report_interrupted();

    const auto make_writer = [this]() {
        auto writer = std::make_unique<WavWritter>();
        writer->set_message_sink(&console);
        writer->set_cancel_flag(&StopSignals::flag());
        return writer;
    };
    if (run.outputs->open(make_writer, run.settings.sample_format, run.settings.sample_freq,
                          run.plan.record_samples) != 0)
        return StopSignals::requested() ? report_interrupted() : -1;
    return 0;
}

int Tonecast::render(Run& run)
{
    ConsoleProgress progress(console);
    const int result =
        conversion.render(run.plan, run.settings, run.outputs->sinks(), progress, &StopSignals::flag());
    if (result != 0 && StopSignals::requested())
        return report_interrupted();
    return result;
}

// Every output is either complete under its own name or not there at all:
// the temporaries are renamed only when every writer has closed cleanly,
// and after any failure they are removed, leaving what stood there before.
int Tonecast::close_outputs(int result, Run& run)
{
    if (!run.outputs)
        return result;
    result = run.outputs->close_files(result);
    if (result == 0 && StopSignals::requested())
        result = report_interrupted();
    return run.outputs->commit(result);
}

void Tonecast::report()
{
    conversion.report_debug();
}

// Every given name counts (also one too many, refused later), and the
// derived names the run will use.
bool Tonecast::writes_to_standard_output(const Run& run) const
{
    for (int i = 0; i < parameters.get_output_filename_count(); ++i)
        if (is_standard_output(parameters.get_output_filename(i)))
            return true;
    for (const std::string& name : output_names(run))
        if (is_standard_output(name))
            return true;
    return false;
}

// Returns -1 so that a step can print the message and fail in one statement.
int Tonecast::report_interrupted()
{
    console.print("Error: interrupted.\n");
    return -1;
}

}  // namespace tonecast
