#include "app/tonecast.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/stop_signals.h"
#include "common/channel_buffer.h"
#include "dsp/dc_killer.h"
#include "files/output_names.h"
#include "files/output_target.h"
#include "dsp/speaker_filter.h"
#include "wav/wav_writter.h"

namespace {

constexpr int default_block_length = 16384;
constexpr int dot_interval = 16384;
constexpr int max_channels = 3;

int64_t sample_count(double seconds, double rate)
{
    return static_cast<int64_t>(std::floor(seconds * rate + 0.5));
}

void print_port_list(Console& console, const DebugInfo& debug, bool (DebugInfo::*is_listed)(int) const,
                     uint16_t (DebugInfo::*pc_of)(int) const)
{
    for (int port = 0; port < 256; ++port)
        if ((debug.*is_listed)(port))
            console.print("   #%02X, PC = #%04X\n", port, (debug.*pc_of)(port));
}

} // namespace

Tonecast::Tonecast() = default;

Tonecast::~Tonecast() = default;

void Tonecast::print_debug_report()
{
    const DebugInfo& debug = emulator.get_debug_info();
    if (!debug.is_enabled())
        return;
    if (debug.has_uninit_reads()) {
        console.print("List of addresses read but not initialised:\n");
        for (int address = 0; address < 65536; ++address)
            if (debug.is_uninit_read(address))
                console.print("   #%04X, PC = #%04X\n", address, debug.get_uninit_read_pc(address));
        console.print("End of address list.\n");
    }
    if (debug.has_port_writes()) {
        console.print("List of unexpected written ports:\n");
        print_port_list(console, debug, &DebugInfo::is_port_written, &DebugInfo::get_port_write_pc);
        console.print("End of written port list.\n");
    }
    if (debug.has_port_reads()) {
        console.print("List of read ports:\n");
        print_port_list(console, debug, &DebugInfo::is_port_read, &DebugInfo::get_port_read_pc);
        console.print("End of unexpected read port list.\n");
    }
}

int Tonecast::run(int argc, char** argv)
{
    int result = 0;
    std::string input_filename;
    std::vector<std::string> output_filenames;
    std::vector<OutputTarget> targets;
    std::vector<std::unique_ptr<WavWritter>> writers;
    const StopSignals stop_signals;

    console = Console();
    reader.set_message_sink(&console);
    emulator.reset();
    if (parameters.parse(argc, argv) != 0)
        result = -1;
    if (result == 0 && writes_to_standard_output())
        console.use_standard_error();

    int song = 0;
    if (result == 0) {
        emulator.set_debug_enabled(parameters.is_debug_enabled());
        emulator.set_port_read_allowed(parameters.is_port_read_allowed());
        input_filename = parameters.get_input_filename();
        result = reader.load_file(input_filename.c_str());
    }
    if (result == 0) {
        song = parameters.get_song_index();
        if (song < 0)
            song = reader.get_main_song();
        if (song < 0 || song >= reader.get_song_count()) {
            console.print("Error: song index out of range [1 ; %d].\n", reader.get_song_count());
            result = -1;
        }
    }
    if (result == 0) {
        console.print("Author: %s\n", reader.get_author().c_str());
        console.print("Info: %s\n", reader.get_misc().c_str());
        console.print("Song %d/%d: %s\n", song + 1, reader.get_song_count(), reader.get_song_name(song).c_str());

        const int block_count = reader.get_block_count(song);
        for (int block = 0; block < block_count; ++block)
            emulator.load_block(reader.get_block_data(song, block), reader.get_block_address(song, block),
                                reader.get_block_length(song, block));

        emulator.set_interrupt_freq(parameters.get_interrupt_freq());
        uint16_t init = reader.get_init_address(song);
        // A song without blocks keeps init 0: there is no first block to fall back on.
        if (init == 0 && block_count > 0)
            init = reader.get_block_address(song, 0);
        if (emulator.start(parameters.get_sample_freq(), parameters.get_mix_mode(), init,
                           reader.get_interrupt_address(song), reader.get_stack_address(song),
                           reader.get_register_value(song), parameters.get_machine_type()) != 0) {
            console.print("Error: cannot start emulation correctly.\n");
            result = -1;
        }
    }

    const double sample_freq = parameters.get_sample_freq();
    const double skip_time = parameters.get_skip_time();
    double recording_duration = parameters.get_duration();
    if (result == 0) {
        const int song_length = reader.get_song_length(song);
        const double song_duration = song_length / parameters.get_interrupt_freq();
        console.print("Song duration: ");
        if (song_length == 0)
            console.print("unknown\n");
        else
            console.print("%.2f seconds\n", song_duration);

        if (parameters.is_duration_from_file() && song_length > 0) {
            recording_duration = song_duration - skip_time;
            if (recording_duration <= 0.0) {
                console.print("Error: skip time is too long, out of the song.\n");
                result = -1;
            }
        }
        if (result == 0) {
            console.print("Recording duration: %.2f seconds\n", recording_duration);
            if (skip_time > 0.0)
                console.print("Skipping: %.2f seconds\n", skip_time);
        }
    }

    const MixMode mix_mode = parameters.get_mix_mode();
    const int channel_count = Emulator::get_channel_count(mix_mode);
    const int64_t skip_samples = sample_count(skip_time, sample_freq);
    const int64_t record_samples = sample_count(recording_duration, sample_freq);
    int file_count = 0;
    if (result == 0) {
        const int named = parameters.get_output_filename_count();
        if (named >= 2) {
            if (named > channel_count) {
                console.print("Error: too many specified output files (max %d).\n", channel_count);
                result = -1;
            }
            file_count = channel_count;
        } else if (named == 0 && mix_mode == MixMode::Separated) {
            file_count = 3;
        } else {
            file_count = 1;
        }
    }
    const SampleFormat format = parameters.get_sample_format();
    if (result == 0) {
        for (int i = 0; i < file_count; ++i) {
            if (i < parameters.get_output_filename_count()) {
                output_filenames.push_back(parameters.get_output_filename(i));
            } else {
                std::string name = input_filename;
                if (file_count > 1)
                    name += "." + std::to_string(i + 1);
                output_filenames.push_back(name + ".wav");
            }
        }
        result = check_output_names(input_filename, output_filenames, console);
    }
    if (result == 0) {
        const int channels_per_file = file_count > 1 ? 1 : channel_count;
        if (record_samples * channels_per_file * WavWritter::get_bytes_per_sample(format) > static_cast<int64_t>(WavWritter::kMaxDataSize)) {
            console.print("Error: recording too long for a WAV file (4 GiB limit).\n");
            result = -1;
        }
    }
    if (result == 0 && StopSignals::requested())
        result = report_interrupted();
    if (result == 0) {
        for (int i = 0; i < file_count; ++i) {
            const std::string& name = output_filenames[static_cast<size_t>(i)];
            targets.emplace_back(name);
            writers.push_back(std::make_unique<WavWritter>());
            WavWritter& writer = *writers.back();
            writer.set_message_sink(&console);
            writer.set_cancel_flag(&StopSignals::flag());
            std::FILE* stream = targets.back().open(console);
            const bool single = file_count == 1;
            if (!stream || writer.open(stream, name.c_str(), single ? channel_count : 1, single ? 0 : i, format,
                                       sample_freq, record_samples) != 0) {
                result = -1;
                break;
            }
        }
        if (result != 0 && StopSignals::requested())
            result = report_interrupted();
    }

    if (result == 0)
        result = render_song(channel_count, skip_samples, record_samples, writers);

    result = finish_outputs(result, writers, targets);
    print_debug_report();
    // While the signals are still caught: a console that is a closed pipe
    // fails here, quietly, rather than killing the process at exit.
    console.flush();
    return result;
}

bool Tonecast::writes_to_standard_output() const
{
    for (int i = 0; i < parameters.get_output_filename_count(); ++i)
        if (is_standard_output(parameters.get_output_filename(i)))
            return true;
    const std::string& input = parameters.get_input_filename();
    for (const char* suffix : {".wav", ".1.wav", ".2.wav", ".3.wav"})
        if (is_standard_output(input + suffix))
            return true;
    return false;
}

int Tonecast::report_interrupted()
{
    console.print("Error: interrupted.\n");
    return -1;
}

// Every output is either complete under its own name or not there at all:
// the temporaries are renamed only when every writer has closed cleanly,
// and after any failure they are removed, leaving what stood there before.
int Tonecast::finish_outputs(int result, const std::vector<std::unique_ptr<WavWritter>>& writers,
                             std::vector<OutputTarget>& targets)
{
    for (const std::unique_ptr<WavWritter>& writer : writers) {
        if (result != 0)
            writer->abandon();
        else if (writer->is_open() && writer->close() != 0)
            result = -1;
    }
    if (result == 0 && StopSignals::requested())
        result = report_interrupted();
    for (OutputTarget& target : targets) {
        if (result == 0)
            result = target.commit(console);
        else
            target.discard();
    }
    return result;
}

int Tonecast::render_song(int channel_count, int64_t skip_samples, int64_t record_samples,
                          const std::vector<std::unique_ptr<WavWritter>>& writers)
{
    const int speaker_mode = static_cast<int>(parameters.get_speaker_mode());
    const bool speaker_on = speaker_mode >= 0;
    const float sample_freq = static_cast<float>(parameters.get_sample_freq());

    std::unique_ptr<SpeakerFilter[]> speakers(new SpeakerFilter[max_channels]);
    std::unique_ptr<DcKiller[]> dc_killers(new DcKiller[static_cast<size_t>(channel_count)]);
    std::unique_ptr<ChannelBuffer[]> buffers(new ChannelBuffer[static_cast<size_t>(channel_count)]);
    float* outputs[max_channels] = {nullptr, nullptr, nullptr};

    int block_length = default_block_length;
    // The speaker's blocks are short (129 to 2049 samples); the channel
    // buffers gather as many of them as fit in the usual block so that the
    // files are written in pieces of about 16384 samples either way.
    int batch_length = default_block_length;
    for (int c = 0; c < channel_count; ++c) {
        if (speaker_on) {
            speakers[c].set_mode(speaker_mode);
            block_length = speakers[c].get_block_size();
            batch_length = block_length * std::max(1, default_block_length / block_length);
            buffers[c].resize(batch_length);
            outputs[c] = speakers[c].get_input_buffer();
        } else {
            buffers[c].resize(block_length);
            outputs[c] = buffers[c].data();
        }
        dc_killers[c].set_sample_freq(sample_freq);
        dc_killers[c].set_cutoff_freq(10.0f);
    }

    emulator.set_channel_mask(parameters.get_channel_mask());

    if (skip_samples > 0) {
        console.print("Skipping");
        for (int64_t position = 0; position < skip_samples;) {
            const int count = static_cast<int>(std::min<int64_t>(block_length, skip_samples - position));
            if (StopSignals::requested()) {
                console.end_line();
                return report_interrupted();
            }
            emulator.render(outputs, count);
            position += count;
            console.dot();
        }
        console.end_line();
    }

    int result = 0;
    console.print("Generating");
    int64_t position = 0;
    int64_t next_dot = dot_interval;
    int gathered = 0;  // filtered samples in the channel buffers, not yet written
    do {
        const int count = static_cast<int>(std::min<int64_t>(block_length, record_samples - position));
        emulator.render(outputs, count);
        for (int c = 0; c < channel_count; c += 2) {
            if (c + 1 < channel_count)
                DcKiller::process_pair(dc_killers[c], outputs[c], dc_killers[c + 1], outputs[c + 1], count);
            else
                dc_killers[c].process(outputs[c], count);
        }
        for (int c = 0; c < channel_count; ++c) {
            if (speaker_on && count > 0) {
                SpeakerFilter::saturate(outputs[c], count);
                speakers[c].process(count);
                const float* filtered = speakers[c].get_output_buffer();
                std::copy(filtered, filtered + count, buffers[c].data() + gathered);
            }
        }
        gathered += count;
        position += count;
        if (position >= record_samples || gathered + block_length > batch_length) {
            for (const std::unique_ptr<WavWritter>& writer : writers) {
                if (writer->write(buffers.get(), gathered) != 0) {
                    result = -1;
                    break;
                }
            }
            gathered = 0;
        }
        while (result == 0 && position >= next_dot) {
            console.dot();
            next_dot += dot_interval;
        }
        if (result == 0 && position < record_samples && StopSignals::requested())
            result = -1;
    } while (result == 0 && position < record_samples);
    console.end_line();
    if (result != 0 && StopSignals::requested())
        return report_interrupted();
    return result;
}
