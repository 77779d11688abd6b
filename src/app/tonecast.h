#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/console.h"
#include "app/parameters.h"
#include "ayfile/ay_file_reader.h"
#include "machine/emulator.h"

class OutputTarget;
class WavWritter;

// One conversion from an .AY file to WAV files.
class Tonecast {
public:
    Tonecast();
    virtual ~Tonecast();

    int run(int argc, char** argv);

private:
    int render_song(int channel_count, int64_t skip_samples, int64_t record_samples,
                    const std::vector<std::unique_ptr<WavWritter>>& writers);
    bool writes_to_standard_output() const;
    int report_interrupted();
    int finish_outputs(int result, const std::vector<std::unique_ptr<WavWritter>>& writers,
                       std::vector<OutputTarget>& targets);
    void print_debug_report();

    AyFileReader reader;
    Emulator emulator;
    Parameters parameters;
    Console console;
};
