/*
 * Turns measured loudness and peaks into tag text for two conventions. Both take the gain as
 * reference minus loudness, ReplayGain as decimal text and R128 as a Q7.8 integer, and both leave
 * out a scope whose loudness is absent or not finite.
 */
#include "collection/gain_tags.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace tonecast {

namespace {

// A value with a fixed number of decimals, the sign given when asked for.
std::string fixed_text(double value, int decimals, bool signed_always)
{
    // Only 2 and 6 decimals fit this choice of scale. With 2, -4.2 becomes -420 units, whole 4 and
    // fraction "20", giving "-4.20".
    const long long scale = decimals == 2 ? 100 : 1000000;
    const long long units = std::llround(value * static_cast<double>(scale));
    const long long whole = std::llabs(units) / scale;
    std::string fraction = std::to_string(std::llabs(units) % scale);
    // Restores leading zeros: 5 units of a hundredth give "5", padded to "05".
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
    // The sign comes from the rounded units, so -0.001 at two decimals reads "+0.00", not "-0.00".
    const char* sign = units < 0 ? "-" : signed_always ? "+" : "";
    return sign + std::to_string(whole) + "." + fraction;
}

void add_replaygain(GainTags::Comments& comments, const char* scope, const std::optional<double>& loudness, double peak)
{
    // The peak is dropped along with the gain, so a scope has both tags or neither.
    if (!loudness || !std::isfinite(*loudness))
        return;
    comments.emplace_back(std::string("REPLAYGAIN_") + scope + "_GAIN",
                          fixed_text(GainTags::kReplayGainReference - *loudness, 2, true) + " dB");
    comments.emplace_back(std::string("REPLAYGAIN_") + scope + "_PEAK", fixed_text(peak, 6, false));
}

void add_r128(GainTags::Comments& comments, const char* field, const std::optional<double>& loudness)
{
    if (loudness && std::isfinite(*loudness))
        comments.emplace_back(field, std::to_string(GainTags::q78(GainTags::kR128Reference - *loudness)));
}

// Only text is folded, so prefix must be given in upper case.
bool starts_with_folded(const std::string& text, const char* prefix)
{
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i)
        if (i >= text.size() || std::toupper(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

}  // namespace

GainTags::Comments GainTags::replaygain(const GainValues& values)
{
    Comments comments;
    add_replaygain(comments, "TRACK", values.track_loudness, values.track_peak);
    add_replaygain(comments, "ALBUM", values.album_loudness, values.album_peak);
    return comments;
}

GainTags::Comments GainTags::r128(const GainValues& values)
{
    Comments comments;
    add_r128(comments, "R128_TRACK_GAIN", values.track_loudness);
    add_r128(comments, "R128_ALBUM_GAIN", values.album_loudness);
    return comments;
}

int GainTags::q78(double db)
{
    const double q = std::round(db * 256.0);
    // NaN would pass through the clamp, and casting it to int is undefined. An ordinary gain of
    // -9.2 dB gives -2355.2, rounded to -2355.
    if (std::isnan(q))
        return 0;
    return static_cast<int>(std::clamp(q, -32768.0, 32767.0));
}

bool GainTags::is_replaygain_field(const std::string& field)
{
    return starts_with_folded(field, "REPLAYGAIN_");
}

bool GainTags::is_r128_field(const std::string& field)
{
    return starts_with_folded(field, "R128_");
}

}  // namespace tonecast
