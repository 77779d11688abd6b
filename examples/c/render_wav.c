/* Renders one song of an .AY file to a WAV file through the C API:
 *     render_wav IN.ay SONG SECONDS OUT.wav
 * writes the bytes that `tonecast -s SONG -d SECONDS -o OUT.wav IN.ay` writes. */
#include <stdio.h>
#include <stdlib.h>

#include <tonecast/tonecast.h>

static int fail(tonecast_converter* converter, tonecast_settings* settings, int status)
{
    const char* message = converter ? tonecast_last_message(converter) : "";
    fprintf(stderr, "Error: %s\n", message[0] ? message : tonecast_status_text(status));
    tonecast_settings_free(settings);
    tonecast_free(converter);
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: render_wav IN.ay SONG SECONDS OUT.wav\n");
        return 2;
    }
    tonecast_converter* converter = tonecast_new();
    tonecast_settings* settings = tonecast_settings_new();
    if (!converter || !settings)
        return fail(converter, settings, TONECAST_E_NO_MEMORY);

    int status = tonecast_open_file(converter, argv[1]);
    if (status == TONECAST_OK)
        status = tonecast_settings_set_song(settings, atoi(argv[2]) - 1);
    if (status == TONECAST_OK)
        status = tonecast_settings_set_duration(settings, atof(argv[3]));
    if (status != TONECAST_OK)
        return fail(converter, settings, status);

    printf("%s by %s: song %d of %d, \"%s\"\n", argv[1], tonecast_author(converter), atoi(argv[2]),
           tonecast_song_count(converter), tonecast_song_title(converter, atoi(argv[2]) - 1));
    status = tonecast_render_wav(converter, settings, argv[4]);
    if (status != TONECAST_OK)
        return fail(converter, settings, status);
    tonecast_settings_free(settings);
    tonecast_free(converter);
    return 0;
}
