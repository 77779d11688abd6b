#pragma once

// The conversion API. How the pieces meet:
// - an AyFileReader (ayfile/) reads a file and holds its songs;
// - a SongConversion puts one of them into an Emulator (machine/), which
//   runs the player and produces the mixed, resampled channels;
// - the RecordingPlan settles how much is skipped and recorded;
// - a SongRenderer passes the blocks through the DC and speaker filters
//   (dsp/) into SampleSinks: a WavWritter or FlacWriter (writers/), a
//   FloatBufferSink, or any other;
// - a ProgressListener hears of each block, a cancel flag is checked between
//   blocks, and every message goes to the MessageSink given at construction.
// A front end (app/ for tonecast) parses its options into
// ConversionSettings and prints its own console lines around these steps.

#include <atomic>
#include <string>
#include <vector>

#include "common/conversion_error.h"
#include "convert/conversion_settings.h"
#include "convert/recording_plan.h"
#include "convert/song_renderer.h"

namespace tonecast {

class AyFileReader;
class Emulator;
class MessageSink;
class ProgressListener;
class SampleSink;

class SongConversion {
public:
    SongConversion(Emulator& emulator, MessageSink& messages);

    // Resets the machine and passes the debug flags on.
    void prepare(const ConversionSettings& settings);
    // The song the settings choose (0-based), or -1 after the range error.
    int choose_song(const AyFileReader& file, const ConversionSettings& settings);
    // Loads the song's blocks and starts the machine: 0, or -1 after
    // "cannot start emulation correctly".
    int start(const AyFileReader& file, int song, const ConversionSettings& settings);
    // The times of the recording; check_plan reports a skip past the song's end.
    static RecordingPlan plan(const AyFileReader& file, int song, const ConversionSettings& settings);
    int check_plan(const RecordingPlan& plan, const ConversionSettings& settings);
    // Renders the plan into every sink; 0, or -1 when a sink failed or the
    // cancel flag was set.
    int render(const RecordingPlan& plan, const ConversionSettings& settings, const std::vector<SampleSink*>& sinks,
               ProgressListener& progress, const std::atomic<bool>* cancel);
    // The debug report, when the settings asked for one.
    void report_debug();
    // Why the last failing step failed (choose_song, start, check_plan);
    // prepare clears it. A failed render is its sinks' failure.
    const ConversionError& last_error() const { return error; }

private:
    int fail(ErrorCode code, std::string message);

    Emulator& emulator;
    MessageSink& messages;
    SongRenderer renderer;
    ConversionError error;
};

}  // namespace tonecast
