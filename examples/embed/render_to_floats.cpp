// Renders ten seconds of a song into float buffers through the library and
// prints each channel's level: usage render_to_floats FILE.ay [SONG]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ayfile/ay_file_reader.h"
#include "common/message_sink.h"
#include "convert/float_buffer_sink.h"
#include "convert/song_conversion.h"
#include "machine/emulator.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    ConversionSettings settings;  // stereo, 44100 Hz, the file's main song
    settings.song_index = argc > 2 ? std::atoi(argv[2]) - 1 : -1;
    settings.duration_from_file = false;
    settings.duration = 10.0;

    MessageSink& messages = MessageSink::standard_output();
    AyFileReader file;
    auto machine = std::make_unique<Emulator>();  // 64 KB of RAM and more: not on the stack
    SongConversion conversion(*machine, messages);
    conversion.prepare(settings);
    const int song = file.load_file(argv[1]) == 0 ? conversion.choose_song(file, settings) : -1;
    if (song < 0 || conversion.start(file, song, settings) != 0)
        return 1;

    FloatBufferSink sink(Emulator::get_channel_count(settings.mix_mode));
    ProgressListener quiet;
    if (conversion.render(SongConversion::plan(file, song, settings), settings, {&sink}, quiet, nullptr) != 0)
        return 1;
    for (int c = 0; c < sink.channel_count(); ++c) {
        double sum = 0.0;
        for (float sample : sink.channel(c))
            sum += static_cast<double>(sample) * sample;
        std::printf("channel %d: %zu samples, RMS %.1f dBFS\n", c, sink.channel(c).size(),
                    10.0 * std::log10(sum / static_cast<double>(sink.channel(c).size()) / (32768.0 * 32768.0)));
    }
    return 0;
}
