#pragma once

#include <string>
#include <vector>

#include "common/enums.h"
#include "convert/conversion_settings.h"

namespace tonecast {

// The validated settings of one conversion, read from the command line.
class Parameters {
public:
    static constexpr double min_sample_freq = ConversionSettings::min_sample_freq;
    static constexpr double max_sample_freq = ConversionSettings::max_sample_freq;
    static constexpr double min_interrupt_freq = ConversionSettings::min_interrupt_freq;
    static constexpr double max_interrupt_freq = ConversionSettings::max_interrupt_freq;
    static constexpr double min_duration = ConversionSettings::min_duration;
    static constexpr double max_duration = ConversionSettings::max_duration;
    static constexpr double min_skip_time = ConversionSettings::min_skip_time;
    static constexpr double max_skip_time = ConversionSettings::max_skip_time;

    Parameters();
    virtual ~Parameters();

    // 0 when every setting was accepted; -1 after printing what is wrong and the help text.
    int parse(int argc, const char* const* argv);

    bool is_debug_enabled() const { return debug_enabled; }
    bool is_port_read_allowed() const { return port_read_allowed; }
    const std::string& get_input_filename() const { return input_filename; }
    int get_song_index() const { return song_index; }
    int get_output_filename_count() const { return static_cast<int>(output_filenames.size()); }
    const std::string& get_output_filename(int index) const { return output_filenames[static_cast<size_t>(index)]; }
    MixMode get_mix_mode() const { return mix_mode; }
    int get_channel_mask() const { return channel_mask; }
    SampleFormat get_sample_format() const { return sample_format; }
    double get_sample_freq() const { return sample_freq; }
    double get_interrupt_freq() const { return interrupt_freq; }
    bool is_duration_from_file() const { return duration_from_file; }
    double get_duration() const { return duration; }
    double get_skip_time() const { return skip_time; }
    MachineType get_machine_type() const { return machine_type; }
    SpeakerMode get_speaker_mode() const { return speaker_mode; }
    // Every setting but the file names, as the conversion takes them.
    ConversionSettings get_settings() const;

    struct OptionSpec {
        int handler;
        const char* text;
        int min_values;
        int max_values;
    };

    struct ParsedOption {
        int handler;
        std::vector<std::string> values;
    };

private:
    using Values = std::vector<std::string>;

    void set_defaults();
    void print_help(const char* program_name) const;
    int split(int argc, const char* const* argv, std::vector<ParsedOption>& parsed) const;
    int handle(const ParsedOption& option);

    int handle_song(const Values& values);
    int handle_output(const Values& values);
    int handle_mix(const Values& values);
    int handle_channels(const Values& values);
    int handle_resolution(const Values& values);
    int handle_sample_freq(const Values& values);
    int handle_interrupt_freq(const Values& values);
    int handle_duration(const Values& values);
    int handle_skip_time(const Values& values);
    int handle_debug(const Values& values);
    int handle_machine(const Values& values);
    int handle_speaker(const Values& values);

    bool debug_enabled;
    bool port_read_allowed;
    std::string input_filename;
    int song_index;
    std::vector<std::string> output_filenames;
    MixMode mix_mode;
    int channel_mask;
    SampleFormat sample_format;
    double sample_freq;
    double interrupt_freq;
    bool duration_from_file;
    double duration;
    double skip_time;
    MachineType machine_type;
    SpeakerMode speaker_mode;
};

}  // namespace tonecast
