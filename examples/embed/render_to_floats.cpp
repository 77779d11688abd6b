// Renders ten seconds of a song into float buffers through the library and
// prints each channel's level: usage render_to_floats FILE.ay [SONG]
#include <cmath>
#include <cstdio>
#include <cstdlib>

// An embedder's own globals, named as Tonecast's internals are: the public
// headers must not meet them.
const double A = 1.0, C = 3e8, pi = 3.14159;
int PC = 0;

#include <tonecast/tonecast.hpp>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    tonecast::ConversionSettings settings;  // stereo, 44100 Hz, the file's main song
    settings.song_index = argc > 2 ? std::atoi(argv[2]) - 1 : -1;
    settings.duration_from_file = false;
    settings.duration = 10.0;

    tonecast::Converter converter;
    tonecast::BufferSink sink;
    tonecast::Status status = converter.open_file(argv[1]);
    if (status)
        status = converter.render(settings, {&sink});
    if (!status) {
        std::fprintf(stderr, "Error: %s\n", status.message().c_str());
        return 1;
    }
    for (int c = 0; c < sink.channel_count(); ++c) {
        double sum = 0.0;
        for (float sample : sink.channel(c))
            sum += static_cast<double>(sample) * sample;
        std::printf("channel %d: %zu samples, RMS %.1f dBFS\n", c, sink.channel(c).size(),
                    10.0 * std::log10(sum / static_cast<double>(sink.channel(c).size())));
    }
    return A + C + pi + PC > 0 ? 0 : 1;
}
