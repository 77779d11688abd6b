#pragma once

// The settings of one song's conversion, as a value.

namespace tonecast {

enum class MixMode : int { Mono = 0, Stereo = 1, Separated = 2 };

enum class SampleFormat : int { Int8 = 0, Int16 = 1, Int24 = 2, Float32 = 3 };

// Sam: the SAM Coupé and its SAA1099 (tonecast-batch and the library; the
// command line of tonecast keeps its four words).
enum class MachineType : int { Auto = 0, Zx = 1, Cpc = 2, Zcpc = 3, Sam = 4 };

// Off, or one of the three CPC speaker responses (Level3 the most faithful).
enum class SpeakerMode : int { Off = -1, Level1 = 0, Level2 = 1, Level3 = 2 };

// Every setting of one song's conversion: what the command line of either
// program comes down to. The defaults are those of `tonecast` without options.
struct ConversionSettings {
    // The accepted ranges, the same for every front end.
    static constexpr double min_sample_freq = 4000.0;
    static constexpr double max_sample_freq = 125000.0;
    static constexpr double min_interrupt_freq = 1.0;
    static constexpr double max_interrupt_freq = 300.0;
    static constexpr double min_duration = 0.0;
    static constexpr double max_duration = 36000.0;
    static constexpr double min_skip_time = min_duration;
    static constexpr double max_skip_time = max_duration;

    int song_index = -1;  // 0-based; below 0: the file's main song
    MixMode mix_mode = MixMode::Stereo;
    int channel_mask = 7;  // bit 0 = A, 1 = B, 2 = C
    SampleFormat sample_format = SampleFormat::Int16;
    double sample_freq = 44100.0;
    double interrupt_freq = 50.0;
    bool duration_from_file = true;  // the song's own length when it has one
    double duration = 90.0;          // seconds, when the length is not used
    double skip_time = 0.0;          // seconds rendered before recording
    bool debug_enabled = false;
    bool port_read_allowed = true;
    MachineType machine_type = MachineType::Auto;
    SpeakerMode speaker_mode = SpeakerMode::Off;
    // With MixMode::Separated: one output per chip channel (six on a SAM
    // Coupé or a TurboSound Spectrum) rather than tonecast's three, which
    // hold channels k and k + 3 together there.
    bool split_channels = false;
};

// Output channels of a mix: 1, 2 or 3 for mono, stereo, separated.
inline int channel_count(MixMode mix)
{
    return mix == MixMode::Mono ? 1 : mix == MixMode::Stereo ? 2 : 3;
}

}  // namespace tonecast
