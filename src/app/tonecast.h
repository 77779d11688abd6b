#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/parameters.h"
#include "ayfile/ay_file_reader.h"
#include "convert/conversion_settings.h"
#include "convert/recording_plan.h"
#include "convert/song_conversion.h"
#include "files/output_target.h"
#include "machine/emulator.h"

namespace tonecast {

class OutputSet;

// The tonecast command: one conversion from an .AY file to WAV files, with
// its console lines, built on the conversion API.
class Tonecast {
public:
    Tonecast();
    virtual ~Tonecast();

    int run(int argc, char** argv);

private:
    // What one run holds between its steps; released when run returns.
    struct Run;

    int convert_guarded(int argc, char** argv, Run& run);
    int convert(int argc, char** argv, Run& run);
    // The road of one conversion, in order; each returns 0 or -1.
    int parse(int argc, char** argv, Run& run);
    int load(Run& run);
    int choose_song(Run& run);
    int start(Run& run);
    int settle_durations(Run& run);
    int open_outputs(Run& run);
    int render(Run& run);
    int close_outputs(int result, Run& run);
    void report();

    bool writes_to_standard_output(const Run& run) const;
    std::vector<std::string> output_names(const Run& run) const;
    std::vector<OutputTarget::Links> link_rules(std::size_t count) const;
    int report_interrupted();

    AyFileReader reader;
    Emulator emulator;
    Parameters parameters;
    Console console;
    SongConversion conversion;
};

}  // namespace tonecast
