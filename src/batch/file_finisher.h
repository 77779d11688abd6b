#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "batch/song_result.h"

namespace tonecast {

class BatchPlan;
struct BatchOptions;

// What is done for an input file once every one of its songs has finished:
// the album gain, measured over all its songs' outputs together and set in
// each of them (REPLAYGAIN_ALBUM_* in FLAC files, metaflac-style through
// the padding; R128_ALBUM_GAIN in Opus ones, in the tags' padding), and its
// playlist. The album gain needs every chosen song of the file converted
// in this run, so that all were measured; a file with a song skipped or
// failed keeps track gains only.
class FileFinisher {
public:
    struct Outcome {
        // Songs whose album gain could not be set: their outputs are removed.
        std::vector<std::pair<std::size_t, ConversionError>> failed_songs;
        std::string failure;  // the playlist's, when it could not be written
    };

    FileFinisher(const BatchPlan& plan, const BatchOptions& options);

    // Whether a file's end needs anything done at all.
    bool needed() const;
    // results: the file's jobs' results, in the order of PlannedFile::jobs.
    Outcome finish(std::size_t file, const std::vector<SongResult>& results) const;

    // The playlist of an input file: beside its first output, named after it.
    static std::string playlist_name(const BatchPlan& plan, std::size_t file);

private:
    void set_album_gain(std::size_t file, const std::vector<SongResult>& results, Outcome& outcome) const;
    void write_playlist(std::size_t file, const std::vector<SongResult>& results, Outcome& outcome) const;

    const BatchPlan& plan;
    const BatchOptions& options;
};

}  // namespace tonecast
