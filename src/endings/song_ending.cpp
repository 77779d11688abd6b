#include "endings/song_ending.h"

#include <algorithm>
#include <cmath>

#include "common/numeric.h"
#include "convert/fade_sink.h"

namespace tonecast {

namespace {

// The renderer's blocks are at most this long.
constexpr int piece_length = 16384;

}  // namespace

SongEnding::SongEnding(const EndingSetup& song, std::vector<SampleSink*> targets)
    : setup(song), sinks(std::move(targets)),
      silence(song.sample_rate, static_cast<double>(song.silence_samples) / song.sample_rate)
{
    end_source = setup.stated ? EndSource::File : EndSource::Default;
    fade_start = setup.play_samples;
    const bool end_fade = setup.stated && setup.fade_samples == 0;
    end_samples = setup.play_samples + (end_fade ? setup.end_fade_samples : setup.fade_samples);
    longest_samples = end_samples;
    if (!setup.stated && setup.loop_search_frames > 0 && !setup.known_loop) {
        const int min_period = std::max(1, static_cast<int>(std::lround(setup.interrupt_freq)));
        finder.reset(new LoopFinder(min_period, setup.loop_search_frames));
        // s + 2p stays within the search, so s + n * p within n / 2 of it.
        const double most_frames = setup.loop_search_frames * std::max(2, setup.loops) / 2.0;
        longest_samples = std::max(longest_samples, samples_of(most_frames / setup.interrupt_freq, setup.sample_rate) -
                                                        setup.skip_samples + setup.loop_fade_samples);
    }
    if (setup.known_loop)
        plan_loop(*setup.known_loop);
    longest_samples = std::max(longest_samples, end_samples);

    // Enough held back for the silence that ends a song and for the block
    // that passes a stated length before its fade is settled.
    hold_back = std::max<int64_t>(setup.silence_samples, 2 * piece_length);
    const std::size_t capacity = static_cast<std::size_t>(hold_back + 2 * piece_length);
    ring.assign(static_cast<std::size_t>(setup.channel_count), std::vector<float>(capacity));
    planes.assign(static_cast<std::size_t>(setup.channel_count), nullptr);
    out.reset(new ChannelBuffer[static_cast<std::size_t>(setup.channel_count)]);
    for (int c = 0; c < setup.channel_count; ++c)
        out[c].resize(piece_length);
}

void SongEnding::frame(uint64_t sound_state)
{
    if (finder && !finder->loop() && finder->feed(sound_state))
        plan_loop(*finder->loop());
}

void SongEnding::plan_loop(const Loop& loop)
{
    const int64_t play = samples_of(static_cast<double>(loop.planned_frames(setup.loops)) / setup.interrupt_freq,
                                    setup.sample_rate) - setup.skip_samples;
    if (end_source == EndSource::Silence && end_samples <= play)
        return;  // the music ended before the loop would
    if (play < written) {
        second_pass = true;
        return;
    }
    end_source = EndSource::Loop;
    fade_start = play;
    end_samples = play + setup.loop_fade_samples;
}

// A stated length without a fade: the end fade only where the music still
// sounds there, else today's cut.
void SongEnding::decide_at_stated_end()
{
    stated_end_decided = true;
    if (setup.fade_samples > 0 || setup.end_fade_samples == 0)
        return;
    if (!sounds_at(silence.result(), static_cast<double>(setup.play_samples) / setup.sample_rate))
        end_samples = setup.play_samples;
}

// The tracker's end is final once it lies before what was rendered (until
// then it is the rendering's end, and grows).
void SongEnding::apply_silence()
{
    if (end_source == EndSource::Silence || !silence.silence_reached())
        return;
    const std::optional<int64_t> cut = silence.end();
    if (!cut || *cut >= received || *cut >= end_samples)
        return;
    end_source = EndSource::Silence;
    end_samples = *cut;
    fade_start = *cut;
}

int SongEnding::write(const ChannelBuffer* channels, int count)
{
    const std::size_t capacity = ring.empty() ? 0 : ring[0].size();
    for (int done = 0; done < count;) {
        if (second_pass)
            return 1;
        const int piece = std::min(piece_length, count - done);
        for (int c = 0; c < setup.channel_count; ++c)
            planes[static_cast<std::size_t>(c)] = channels[c].data() + done;
        silence.feed(planes.data(), setup.channel_count, piece, received);
        store(piece, capacity);
        received += piece;
        done += piece;
        if (setup.stated && !stated_end_decided && received >= setup.play_samples)
            decide_at_stated_end();
        apply_silence();
        const int64_t final_samples = received >= end_samples ? end_samples : received - hold_back;
        if (forward(std::min(final_samples, end_samples)) != 0)
            return -1;
        if (written >= end_samples)
            return 1;
    }
    return second_pass ? 1 : 0;
}

// Copies a piece into the rings, in at most two runs.
void SongEnding::store(int piece, std::size_t capacity)
{
    const std::size_t at = static_cast<std::size_t>(received) % capacity;
    const std::size_t first = std::min(capacity - at, static_cast<std::size_t>(piece));
    for (int c = 0; c < setup.channel_count; ++c) {
        const float* in = planes[static_cast<std::size_t>(c)];
        float* to = ring[static_cast<std::size_t>(c)].data();
        std::copy(in, in + first, to + at);
        std::copy(in + first, in + piece, to);
    }
}

int SongEnding::finish()
{
    return forward(std::min(received, end_samples));
}

bool SongEnding::silent() const
{
    return !silence.first_sound() || *silence.first_sound() >= end_samples;
}

int SongEnding::forward(int64_t until)
{
    const int64_t capacity = static_cast<int64_t>(ring.empty() ? 0 : ring[0].size());
    while (written < until) {
        const int64_t offset = written % capacity;
        const int piece = static_cast<int>(std::min<int64_t>({until - written, piece_length, capacity - offset}));
        if (forward_piece(offset, piece) != 0)
            return -1;
        written += piece;
    }
    return 0;
}

// Copies the ring's samples from offset to the writers, faded from fade_start on.
int SongEnding::forward_piece(int64_t offset, int count)
{
    const int64_t fade_length = end_samples - fade_start;
    for (int c = 0; c < setup.channel_count; ++c) {
        const float* in = ring[static_cast<std::size_t>(c)].data() + offset;
        float* to = out[c].data();
        // Before the fade the samples pass as they are.
        const int plain = static_cast<int>(std::clamp<int64_t>(fade_start - written, 0, count));
        std::copy(in, in + (fade_length > 0 ? plain : count), to);
        for (int i = fade_length > 0 ? plain : count; i < count; ++i)
            to[i] = static_cast<float>(in[i] * FadeSink::gain(written + i - fade_start, fade_length));
    }
    for (SampleSink* sink : sinks)
        if (sink->write(out.get(), count) != 0)
            return -1;
    return 0;
}

}  // namespace tonecast
