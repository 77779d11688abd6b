/*
 * Tests the settings one by one and returns an InvalidArgument status naming the first that is out
 * of range. Bounds are inclusive, and real values go through within, which also refuses NaN. Later
 * checks do not run after a failure, so one message comes back at a time.
 */
#include "api/settings_check.h"

#include <string>

namespace tonecast {

namespace {

bool within(double value, double low, double high)
{
    return value >= low && value <= high;  // false for NaN
}

Status out_of_range(const char* what)
{
    return Status(StatusCode::InvalidArgument, std::string(what) + " out of range.");
}

}  // namespace

Status check_settings(const ConversionSettings& s)
{
    using S = ConversionSettings;
    if (!within(s.sample_freq, S::min_sample_freq, S::max_sample_freq))
        return out_of_range("sample rate");
    if (!within(s.interrupt_freq, S::min_interrupt_freq, S::max_interrupt_freq))
        return out_of_range("interrupt rate");
    if (!within(s.duration, S::min_duration, S::max_duration))
        return out_of_range("duration");
    if (!within(s.skip_time, S::min_skip_time, S::max_skip_time))
        return out_of_range("skip time");
    // One bit per channel: 5 is the first and third, 7 all three, 0 none.
    if (s.channel_mask < 0 || s.channel_mask > 7)
        return out_of_range("channel mask");
    // Enums are compared as integers, because a cast can put a value in them that no enumerator
    // has.
    const int mix = static_cast<int>(s.mix_mode);
    const int format = static_cast<int>(s.sample_format);
    const int machine = static_cast<int>(s.machine_type);
    const int speaker = static_cast<int>(s.speaker_mode);
    if (mix < 0 || mix > 2)
        return out_of_range("mix");
    if (format < 0 || format > 3)
        return out_of_range("sample format");
    if (machine < 0 || machine > static_cast<int>(MachineType::Sam))
        return out_of_range("machine");
    if (speaker < -1 || speaker > 2)
        return out_of_range("speaker mode");
    return {};
}

}  // namespace tonecast
