/* The C API as a C99 program sees it; compiled as C, called by c_api_test.cpp.
 * Each check returns NULL when it holds, else what went wrong. */
#include "api/c_api_check.h"

#include <stdlib.h>
#include <string.h>

#include <tonecast/tonecast.h>

/* Runs the C API through three checks that each build their own converter and settings, then walk
   an else-if chain in which the first failing step sets the failure text and skips the rest. Both
   handles are freed on the one way out. The two callbacks reach their check's locals through
   user_data: count_blocks adds up frames, last_progress keeps the latest pair. */
static int count_blocks(const float* const* channels, int channel_count, int frame_count, void* user_data)
{
    long long* frames = (long long*)user_data;
    (void)channels;
    /* Three is the channel count of the separated mix the caller sets. On another count the block
       is left out of the total, so the comparison with the plan fails even if the render goes on. */
    if (channel_count != 3)
        return 1;
    *frames += frame_count;
    return 0;
}

static void last_progress(long long done, long long total, void* user_data)
{
    long long* seen = (long long*)user_data;
    seen[0] = done;
    seen[1] = total;
}

/* song counts from 1 like the command's -s, while the settings take an index from 0: song 1 is
   passed on as 0. */
const char* c_check_render_wav(const char* ay_path, int song, double seconds, const char* wav_path)
{
    const char* failure = NULL;
    tonecast_converter* converter = tonecast_new();
    tonecast_settings* settings = tonecast_settings_new();
    /* If the callback never ran, these equal zeros would pass the first comparison below; the
       second, against the rounded frame count, catches that. For 2.5 s at 44100 Hz it expects
       110250.0 + 0.5 cut to 110250. */
    long long progress[2] = {0, 0};
    if (!converter || !settings)
        failure = "out of memory";
    else if (tonecast_open_file(converter, ay_path) != TONECAST_OK)
        failure = "the file did not open";
    else if (tonecast_settings_set_song(settings, song - 1) != TONECAST_OK ||
             tonecast_settings_set_duration(settings, seconds) != TONECAST_OK)
        failure = "a setting was refused";
    else {
        tonecast_set_progress(converter, last_progress, progress);
        if (tonecast_render_wav(converter, settings, wav_path) != TONECAST_OK)
            failure = tonecast_last_message(converter);
        else if (progress[0] != progress[1] || progress[1] != (long long)(seconds * 44100.0 + 0.5))
            failure = "the progress did not reach the recording's length";
    }
    tonecast_settings_free(settings);
    tonecast_free(converter);
    return failure;
}

const char* c_check_memory_and_floats(const char* ay_path, const unsigned char** wav, size_t* wav_size)
{
    /* Static because the caller reads the bytes after this function has returned. They stay valid
       until the next call, which releases them. */
    static unsigned char* kept = NULL;
    const char* failure = NULL;
    tonecast_converter* converter = tonecast_new();
    tonecast_settings* settings = tonecast_settings_new();
    long long frames = 0;
    long long planned = 0;
    double planned_seconds = 0.0;
    tonecast_release(kept);
    /* Cleared so that a chain that stops early gives the caller NULL, not the buffer just
       released. */
    kept = NULL;
    /* The plan is taken before the float render because the frames of that render are held against
       it: 1.5 s at 44100 Hz is 66150. 1.5 is exact in binary, so the seconds can be compared with
       !=. */
    if (!converter || !settings)
        failure = "out of memory";
    else if (tonecast_open_file(converter, ay_path) != TONECAST_OK)
        failure = "the file did not open";
    else if (tonecast_settings_set_duration(settings, 1.5) != TONECAST_OK ||
             tonecast_settings_set_mix(settings, TONECAST_MIX_SEPARATED) != TONECAST_OK ||
             tonecast_settings_set_format(settings, TONECAST_FORMAT_INT24) != TONECAST_OK)
        failure = "a setting was refused";
    else if (tonecast_channel_count(settings) != 3)
        failure = "separated is not three channels";
    else if (tonecast_plan(converter, settings, &planned, &planned_seconds) != TONECAST_OK || planned != 66150 ||
             planned_seconds != 1.5)
        failure = "the plan is not 1.5 s";
    else if (tonecast_machine(converter, settings) == NULL || strcmp(tonecast_machine(converter, settings), "zx") != 0)
        failure = "the demo's machine is not a Spectrum";
    else if (tonecast_render_floats(converter, settings, count_blocks, &frames) != TONECAST_OK)
        failure = tonecast_last_message(converter);
    else if (frames != planned)
        failure = "the blocks did not add up to the plan";
    else if (tonecast_render_wav_memory(converter, settings, &kept, wav_size) != TONECAST_OK)
        failure = tonecast_last_message(converter);
    *wav = kept;
    tonecast_settings_free(settings);
    tonecast_free(converter);
    return failure;
}

const char* c_check_failures(const char* missing_path)
{
    const char* failure = NULL;
    tonecast_converter* converter = tonecast_new();
    tonecast_settings* settings = tonecast_settings_new();
    /* Four characters with no terminator, so sizeof gives 4: the start of a ZXAYEMUL tag and
       nothing after it. */
    const unsigned char junk[4] = {'Z', 'X', 'A', 'Y'};
    /* The render has to come first, while the converter has no file. Each message is read straight
       after the open that failed, before another call can replace it. */
    if (!converter || !settings)
        failure = "out of memory";
    else if (tonecast_render_wav(converter, settings, "never.wav") != TONECAST_E_NO_FILE)
        failure = "a render before any file did not say so";
    else if (tonecast_open_file(converter, missing_path) != TONECAST_E_CANNOT_OPEN_FILE ||
             strstr(tonecast_last_message(converter), "cannot read file") == NULL)
        failure = "a missing file did not give its code and message";
    else if (tonecast_open_memory(converter, junk, sizeof junk) != TONECAST_E_INVALID_FILE ||
             strcmp(tonecast_last_message(converter), "this is not a valid .AY file.") != 0)
        failure = "bytes that are no .AY file did not give their code and message";
    else if (tonecast_settings_set_sample_rate(settings, 3999.0) != TONECAST_E_INVALID_ARGUMENT ||
             tonecast_settings_set_mix(settings, 3) != TONECAST_E_INVALID_ARGUMENT ||
             tonecast_settings_set_speaker(settings, 3) != TONECAST_E_INVALID_ARGUMENT ||
             tonecast_settings_set_duration(settings, 36001.0) != TONECAST_E_INVALID_ARGUMENT)
        failure = "a setting out of range was taken";
    else if (strcmp(tonecast_status_text(TONECAST_E_CANCELLED), "interrupted") != 0 ||
             strcmp(tonecast_status_text(99), "unknown error") != 0)
        failure = "the status texts are wrong";
    else if (tonecast_open_file(NULL, missing_path) != TONECAST_E_INVALID_ARGUMENT ||
             tonecast_song_count(NULL) != 0 || strcmp(tonecast_song_title(converter, 7), "") != 0)
        failure = "a null or missing handle was not refused";
    tonecast_settings_free(settings);
    tonecast_free(converter);
    return failure;
}
