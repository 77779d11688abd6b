#pragma once

#include <string>
#include <vector>

#include "convert/fade_plan.h"
#include "batch/name_template.h"
#include "batch/song_selection.h"
#include "convert/conversion_settings.h"

namespace tonecast {

// Everything the command line of tonecast-batch says, checked.
struct BatchOptions {
    enum class Progress { Automatic, Quiet };
    enum class Format { Wav, Flac, Opus };

    std::vector<std::string> paths;
    bool list = false;  // list the songs instead of converting them
    bool json = false;  // the list as one JSON document
    SongSelection songs;
    std::string out_dir;  // empty: beside each input
    NameTemplate name;
    // The sound settings; duration is the length of songs without one
    // (or of every song when duration_from_file is off).
    ConversionSettings settings;
    Format format = Format::Wav;
    FadeOptions fade;
    // Where songs end: on their silence, after a found loop, with a fade
    // after a hard stated end. Off: every song as its file and the
    // settings plan it. Listings detect only when asked to.
    struct Ending {
        bool detect = true;
        bool in_listing = false;
        double silence_seconds = 5.0;
        int loops = 2;
        double end_fade_seconds = 5.0;
    };
    Ending ending;
    bool tags = true;     // LIST/INFO in WAV files, Vorbis comments in FLAC ones
    int flac_level = 5;   // libFLAC's compression level, 0 to 8
    int jobs = 1;
    bool skip_existing = false;
    bool sync = true;      // each output on the disk before it counts as converted
    std::string manifest;  // empty: none
    Progress progress = Progress::Automatic;

    // Loudness, playlists and Opus.
    bool gain = true;           // ReplayGain / R128 tags in FLAC and Opus files (with tags)
    bool normalize = false;     // each song scaled to normalize_lufs first
    double normalize_lufs = -18.0;
    bool playlist = false;      // an .m3u8 beside each input file's outputs
    int opus_bitrate = 160000;  // bits per second
};

// ".wav", ".flac" or ".opus".
inline const char* output_extension(BatchOptions::Format format)
{
    return format == BatchOptions::Format::Flac ? ".flac" : format == BatchOptions::Format::Opus ? ".opus" : ".wav";
}

}  // namespace tonecast
