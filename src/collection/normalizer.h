#pragma once

namespace tonecast {

// A gain in decibels and whether the peak, not the target, decided it.
struct NormalizerGain {
    double db = 0.0;
    bool peak_limited = false;

    // The factor that multiplies the samples.
    double factor() const;
};

// The gain that brings a song's measured loudness to a target loudness,
// lowered where it would take the song's peak past a ceiling (linear, 1.0 =
// full scale): a quiet song with loud peaks is raised only as far as its
// peaks allow, and a song whose peak is above the ceiling already is
// lowered to it even when that takes it below the target.
class Normalizer {
public:
    // loudness and target in LUFS, peak linear (1.0 = full scale). A
    // loudness that is not finite (silence) gets no gain; a peak of zero
    // sets no limit; a ceiling that is not positive means full scale.
    static NormalizerGain gain(double loudness, double peak, double target, double ceiling = 1.0);
};

}  // namespace tonecast
