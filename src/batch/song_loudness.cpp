/*
 * Holds the meters for a song's output files: configure makes them, the rendering feeds them
 * through sinks(), and track and add_to read them after that.
 */
#include "batch/song_loudness.h"

#include "collection/album_loudness.h"

namespace tonecast {

bool SongLoudness::configure(std::size_t files, int channels_per_file, double sample_rate)
{
    meters.clear();
    for (std::size_t i = 0; i < files; ++i) {
        auto meter = std::make_unique<LoudnessMeter>();
        // Three files take channels 0, 1 and 2 of the block; a single file starts at channel 0.
        const int first = files > 1 ? static_cast<int>(i) : 0;
        if (meter->configure(channels_per_file, first, sample_rate, LoudnessMeter::Peak::Sample) != 0) {
            // All or none: one failure also drops the meters already made.
            meters.clear();
            return false;
        }
        meters.push_back(std::move(meter));
    }
    return true;
}

std::vector<SampleSink*> SongLoudness::sinks()
{
    // The pointers stay owned here and end with the next configure.
    std::vector<SampleSink*> list;
    for (const std::unique_ptr<LoudnessMeter>& meter : meters)
        list.push_back(meter.get());
    return list;
}

GainValues SongLoudness::track(std::size_t file) const
{
    GainValues values;
    if (file < meters.size()) {
        values.track_loudness = meters[file]->integrated_loudness();
        values.track_peak = meters[file]->peak();
    }
    return values;
}

void SongLoudness::add_to(AlbumLoudness& album) const
{
    for (const std::unique_ptr<LoudnessMeter>& meter : meters)
        album.add(*meter);
}

}  // namespace tonecast
