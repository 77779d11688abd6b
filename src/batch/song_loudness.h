#pragma once

#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "collection/gain_tags.h"
#include "collection/loudness_meter.h"

namespace tonecast {

class AlbumLoudness;
class SampleSink;

// The loudness of one song's outputs, measured as the writers receive the
// samples: one meter per output file (all channels of a file together, one
// channel each for a separated mix). It outlives the song, so that the
// album gain of the input file can be measured over every song at once.
class SongLoudness {
public:
    // One meter per file of channels_per_file channels, the file i taking
    // channel i of a separated mix. false when this build or this rate
    // cannot be measured (below 8000 Hz): then the song has no gain.
    bool configure(std::size_t files, int channels_per_file, double sample_rate);

    // The meters, beside the writers.
    std::vector<SampleSink*> sinks();

    // The track's values of one output, the album's left empty.
    GainValues track(std::size_t file) const;
    // Every meter joins the album.
    void add_to(AlbumLoudness& album) const;

private:
    std::vector<std::unique_ptr<LoudnessMeter>> meters;
};

}  // namespace tonecast
