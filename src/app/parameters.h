#pragma once

#include <string>
#include <vector>

#include "convert/conversion_settings.h"

namespace tonecast {

// The validated settings of one conversion, read from the command line.
class Parameters {
public:
    Parameters();
    virtual ~Parameters();

    // 0 when every setting was accepted; -1 after printing what is wrong and the help text.
    int parse(int argc, const char* const* argv);

    const std::string& get_input_filename() const { return input_filename; }
    int get_output_filename_count() const { return static_cast<int>(output_filenames.size()); }
    const std::string& get_output_filename(int index) const { return output_filenames[static_cast<size_t>(index)]; }
    // Every setting but the file names, as the conversion takes them.
    const ConversionSettings& get_settings() const { return settings; }

    struct OptionSpec {
        int handler;
        const char* text;
        int min_values;
        int max_values;
    };

    // Holds its own copies of the values, so it does not depend on the argument array staying
    // alive.
    struct ParsedOption {
        int handler;
        std::vector<std::string> values;
    };

private:
    using Values = std::vector<std::string>;

    void set_defaults();
    void print_help(const char* program_name) const;
    // Being const, it can only fill parsed; the settings themselves change in the non-const
    // handlers.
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

    ConversionSettings settings;
    std::string input_filename;
    std::vector<std::string> output_filenames;
};

}  // namespace tonecast
