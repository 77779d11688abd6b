/*
 * Measures the loudness and peak of one song with libebur128. configure() opens a state for a run
 * of one to three channels, write() interleaves each block and feeds it in, and the getters ask
 * the state for results so far. The codec pointer tells whether the meter has started: while it is
 * null, write() fails, the loudness is absent and the peak is 0. Without libebur128, configure()
 * always fails and the getters give those same empty results.
 */
#include "collection/loudness_meter.h"

#include <algorithm>
#include <cmath>

#include "collection/interleaved_frames.h"
#include "collection/loudness_meter_codec.h"
#include "common/message_sink.h"
#include "convert/song_renderer.h"

namespace tonecast {

#ifndef TONECAST_HAVE_EBUR128
struct LoudnessMeter::Codec {};
#endif

LoudnessMeter::LoudnessMeter() = default;

LoudnessMeter::~LoudnessMeter()
{
    release();
}

bool LoudnessMeter::available()
{
#ifdef TONECAST_HAVE_EBUR128
    return true;
#else
    return false;
#endif
}

std::optional<double> LoudnessMeter::replaygain_track_gain() const
{
    const std::optional<double> loudness = integrated_loudness();
    if (!loudness)
        return std::nullopt;
    return kReplayGainReference - *loudness;
}

#ifdef TONECAST_HAVE_EBUR128

int LoudnessMeter::configure(int channels, int first, double sample_rate, Peak peak)
{
    // Dropping any earlier state lets a meter be configured again for another song without mixing
    // in its blocks.
    release();
    // Each failure leaves the codec null, so a later write() returns -1 instead of using a
    // half-made state.
    const auto fail = [&](const char* why) {
        if (messages)
            messages->print("Error: cannot measure the loudness: %s\n", why);
        release();
        return -1;
    };
    if (channels < 1 || channels > 3)
        return fail("the meter takes one to three channels");
    // Below 8 kHz BS.1770's weighting filter is not defined.
    if (!(sample_rate >= 8000.0 && sample_rate <= 768000.0))
        return fail("the sample rate is outside 8000 to 768000 Hz");
    channel_count = channels;
    first_channel = first;
    peak_kind = peak;
    // The peak mode is fixed here for the life of the state, and peak() must ask for the same
    // kind, hence peak_kind.
    const int mode = EBUR128_MODE_I | (peak == Peak::True ? EBUR128_MODE_TRUE_PEAK : EBUR128_MODE_SAMPLE_PEAK);
    codec = new Codec;
    codec->state = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(std::lround(sample_rate)), mode);
    if (!codec->state)
        return fail("out of memory");
    // A mono song is counted as if played from both front speakers, which reads about 3 LU higher
    // than a single channel and matches the same signal in stereo.
    if (channels == 1) {
        ebur128_set_channel(codec->state, 0, EBUR128_DUAL_MONO);
    } else {
        // Left, right and, for the third, a front channel of the same weight.
        const int map[3] = {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER};
        for (int c = 0; c < channels; ++c)
            ebur128_set_channel(codec->state, static_cast<unsigned>(c), map[c]);
    }
    // Sized ahead for the renderer's default block, so that write() need not allocate unless a
    // longer block comes.
    interleaved.resize(static_cast<std::size_t>(SongRenderer::default_block_length) * static_cast<std::size_t>(channels));
    return 0;
}

int LoudnessMeter::write(const ChannelBuffer* channels, int count)
{
    if (!codec || count < 0)
        return -1;
    // Samples are not clamped, so a peak above full scale is measured as it is: 40960 becomes
    // 1.25.
    interleave_frames(channels, first_channel, channel_count, count, false, interleaved);
    if (count > 0 && ebur128_add_frames_float(codec->state, interleaved.data(), static_cast<std::size_t>(count)) !=
                         EBUR128_SUCCESS) {
        if (messages)
            messages->print("Error: cannot measure the loudness: out of memory\n");
        return -1;
    }
    return 0;
}

std::optional<double> LoudnessMeter::integrated_loudness() const
{
    double loudness = 0.0;
    // When no block passes the gate, as in silence, libebur128 reports minus infinity, which
    // becomes an absent value here.
    if (!codec || ebur128_loudness_global(codec->state, &loudness) != EBUR128_SUCCESS || !std::isfinite(loudness))
        return std::nullopt;
    return loudness;
}

double LoudnessMeter::peak() const
{
    double largest = 0.0;
    // The loudest channel decides. Without a codec the loop does not run and the peak stays 0.
    for (int c = 0; codec && c < channel_count; ++c) {
        double value = 0.0;
        const int status = peak_kind == Peak::True ? ebur128_true_peak(codec->state, static_cast<unsigned>(c), &value)
                                                   : ebur128_sample_peak(codec->state, static_cast<unsigned>(c), &value);
        if (status == EBUR128_SUCCESS)
            largest = std::max(largest, value);
    }
    return largest;
}

// Can be called repeatedly, and also after a failed ebur128_init, when the codec exists but its
// state is null.
void LoudnessMeter::release()
{
    if (!codec)
        return;
    if (codec->state)
        ebur128_destroy(&codec->state);
    delete codec;
    codec = nullptr;
}

#else

int LoudnessMeter::configure(int, int, double, Peak)
{
    if (messages)
        messages->print("Error: cannot measure the loudness: this build has no loudness meter\n");
    return -1;
}

int LoudnessMeter::write(const ChannelBuffer*, int)
{
    return -1;
}

std::optional<double> LoudnessMeter::integrated_loudness() const
{
    return std::nullopt;
}

double LoudnessMeter::peak() const
{
    return 0.0;
}

void LoudnessMeter::release() {}

#endif

}  // namespace tonecast
