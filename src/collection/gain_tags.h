#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tonecast {

// A song's and its album's measured loudness (LUFS) and peak (linear,
// 1.0 = full scale). An absent loudness (silence) writes no gain tag.
struct GainValues {
    std::optional<double> track_loudness;
    double track_peak = 0.0;
    std::optional<double> album_loudness;
    double album_peak = 0.0;
};

// The tags that carry those values, in the two conventions: ReplayGain 2.0
// comments for FLAC (and WAV players that read Vorbis-style names), and the
// R128 gains of Ogg Opus, which players apply on top of the header's gain.
class GainTags {
public:
    using Comments = std::vector<std::pair<std::string, std::string>>;

    // The loudness that ReplayGain 2.0 players bring a song to, and the one
    // that R128 gains in Ogg Opus are relative to.
    static constexpr double kReplayGainReference = -18.0;
    static constexpr double kR128Reference = -23.0;

    // REPLAYGAIN_TRACK_GAIN ("-4.20 dB", always signed), REPLAYGAIN_TRACK_PEAK
    // ("0.998871"), then the same for the album when it is measured. Written
    // without the C locale's help, so that a decimal comma never appears.
    static Comments replaygain(const GainValues& values);
    // R128_TRACK_GAIN and R128_ALBUM_GAIN: the gain to -23 LUFS in Q7.8
    // (1/256 dB), as a base-10 integer. Ogg Opus has no peak tags.
    static Comments r128(const GainValues& values);

    // A gain in dB as a Q7.8 number, rounded and held within 16 bits.
    static int q78(double db);
    // Whether a comment field belongs to one convention: REPLAYGAIN_* or
    // R128_*, in any case (Vorbis comment names ignore case).
    static bool is_replaygain_field(const std::string& field);
    static bool is_r128_field(const std::string& field);
};

}  // namespace tonecast
