#pragma once

#include <optional>
#include <vector>

#include "common/channel_buffer.h"
#include "convert/sample_sink.h"

namespace tonecast {

class MessageSink;

// Measures a song as the writers receive it, through libebur128: the
// integrated loudness of ITU-R BS.1770 with its gates (LUFS) and the peak,
// true (oversampled) or of the samples. One channel counts as dual mono,
// as it is heard from two speakers, so a mono song measures as its stereo
// copy does; two are left and right; three separated channels are measured
// as given, each with the weight of a front channel. In a build without
// libebur128, configure fails.
class LoudnessMeter final : public SampleSink {
public:
    enum class Peak { Sample, True };

    // The loudness that ReplayGain 2.0 brings songs to.
    static constexpr double kReplayGainReference = -18.0;

    LoudnessMeter();
    ~LoudnessMeter() override;
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // Whether this build can measure at all.
    static bool available();

    void set_message_sink(MessageSink* sink) { messages = sink; }

    // Starts a measurement of 1 to 3 channels from buffers[first_channel]
    // (floats on the 16-bit scale): 0, or -1 after a message.
    int configure(int channel_count, int first_channel, double sample_rate, Peak peak = Peak::True);
    int write(const ChannelBuffer* channels, int count) override;

    // Nothing while no 400 ms block rose above the gates (silence, or a song
    // shorter than one block).
    std::optional<double> integrated_loudness() const;
    // The largest magnitude of any channel, linear (1.0 = full scale).
    double peak() const;
    // -18 - LUFS, in dB.
    std::optional<double> replaygain_track_gain() const;

private:
    friend class AlbumLoudness;
    void release();

    // libebur128's state, kept out of this header.
    struct Codec;
    Codec* codec = nullptr;
    int channel_count = 0;
    int first_channel = 0;
    Peak peak_kind = Peak::True;
    std::vector<float> interleaved;
    MessageSink* messages = nullptr;
};

}  // namespace tonecast
