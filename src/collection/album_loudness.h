#pragma once

#include <optional>
#include <vector>

namespace tonecast {

class LoudnessMeter;

// The loudness of several songs taken together, as ReplayGain's album gain
// wants it: the gates applied to all their blocks at once (not an average
// of the songs' values), and the largest of their peaks. It refers to the
// meters, which must outlive it; a meter that never started counts as silence.
class AlbumLoudness {
public:
    void add(const LoudnessMeter& meter) { meters.push_back(&meter); }
    std::size_t size() const { return meters.size(); }

    std::optional<double> integrated_loudness() const;
    double peak() const;
    // -18 - LUFS, in dB.
    std::optional<double> replaygain_album_gain() const;

private:
    std::vector<const LoudnessMeter*> meters;
};

}  // namespace tonecast
